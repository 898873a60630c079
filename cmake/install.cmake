# Install rules and the Debian package: the programs, the menu entry, the
# icon, the AppStream metadata, the manual pages and the documentation, at the
# places GNUInstallDirs names. The version everywhere is PROJECT_VERSION.
include(GNUInstallDirs)

# The reverse-DNS id names the desktop entry, the icon and the metainfo file
# alike, which is how software centres tie them together.
set(ORVO_APP_ID "org.orvo.orvo" CACHE STRING "Reverse-DNS id of the desktop entry, icon and AppStream metadata")
# The project has no public home page yet, so the metadata and the package
# name none: a packager who publishes one sets ORVO_HOMEPAGE_URL, and the
# metadata then names it and the screenshot beneath it.
set(ORVO_HOMEPAGE_URL "" CACHE STRING "Home page named in the AppStream metadata and the package (none when empty)")
# Build folders configured before kept the old placeholder in their cache.
if(ORVO_HOMEPAGE_URL MATCHES "^https://example\\.org/")
  set(ORVO_HOMEPAGE_URL "" CACHE STRING "Home page named in the AppStream metadata and the package (none when empty)"
    FORCE)
  unset(ORVO_SCREENSHOT_URL CACHE)
endif()
set(ORVO_SCREENSHOT_URL "${ORVO_HOMEPAGE_URL}/screenshot.png" CACHE STRING
  "Where software centres fetch docs/screenshot.png from (used only with a home page)")
# The licence, as an SPDX expression: LICENSE holds its text, and the
# package's copyright file and the AppStream metadata name it.
set(ORVO_LICENSE "GPL-3.0-or-later")
set(ORVO_METAINFO_LINKS "")
if(ORVO_HOMEPAGE_URL)
  string(CONCAT ORVO_METAINFO_LINKS
    "  <url type=\"homepage\">${ORVO_HOMEPAGE_URL}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>Tuned to 14.170 MHz USB on the 20 m band, with spectrum and waterfall</caption>\n"
    "      <image type=\"source\" width=\"800\" height=\"480\">${ORVO_SCREENSHOT_URL}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
# Date of the release PROJECT_VERSION names; change it with the version.
set(ORVO_RELEASE_DATE "2026-12-16")

set(packaging_dir "${PROJECT_SOURCE_DIR}/packaging")
set(packaging_out "${PROJECT_BINARY_DIR}/packaging")
configure_file(${packaging_dir}/orvo.desktop.in ${packaging_out}/${ORVO_APP_ID}.desktop @ONLY)
configure_file(${packaging_dir}/orvo.metainfo.xml.in ${packaging_out}/${ORVO_APP_ID}.metainfo.xml @ONLY)
configure_file(${packaging_dir}/copyright.in ${packaging_out}/copyright @ONLY)
# Manual pages are installed compressed, as Debian's man-db expects; -n keeps
# the time out of the file so that the package stays reproducible.
foreach(page orvo orvo-simserver)
  configure_file(${packaging_dir}/${page}.1.in ${packaging_out}/${page}.1 @ONLY)
  execute_process(COMMAND gzip -9nkf ${packaging_out}/${page}.1 RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of the manual page ${page}.1 failed")
  endif()
endforeach()

install(TARGETS orvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_out}/orvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET orvo-simserver)
  install(TARGETS orvo-simserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging_out}/orvo-simserver.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${packaging_out}/${ORVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging_out}/${ORVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging_dir}/orvo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${ORVO_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${packaging_dir}/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${ORVO_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/performance.md
  ${PROJECT_SOURCE_DIR}/docs/reliability.md ${PROJECT_SOURCE_DIR}/docs/screenshot.png
  ${packaging_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB in the build folder. The runtime libraries become dependencies
# through dpkg-shlibdeps; the Qt audio plugins are loaded at run time, so no
# linker record names them.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvo")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "ORVO")
set(CPACK_PACKAGE_CONTACT "ORVO developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for remote software-defined radio servers")
set(CPACK_PACKAGE_DESCRIPTION
  "ORVO connects to remote software-defined radio servers over their native protocol or the QtRadio text "
  "protocol, shows the spectrum and a waterfall, plays the received audio and tunes by mouse, touch and keyboard. "
  "Other programs tune it over UDP and the Hamlib rigctld network protocol. Includes orvo-simserver, a simulated "
  "shortwave receiver server.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "orvo")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "hamradio")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(ORVO_HOMEPAGE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORVO_HOMEPAGE_URL}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5multimedia5-plugins")
include(CPack)
