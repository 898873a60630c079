#!/usr/bin/env bash
# Builds the Debian package with cpack, installs it with dpkg, runs both
# programs from /usr/bin, validates the installed desktop entry, AppStream
# metadata and manual pages, removes the package and checks that nothing it
# installed is left behind.
#
# Exit 77 (skipped) when not root, when a tool is missing, or when orvo is
# already installed on this machine: a copy the user installed, from the
# package or by hand, is never overwritten or removed.
#
# usage: run_install.sh --cpack CPACK --build BUILD_DIR --work WORK_DIR --version VERSION
set -euo pipefail

skip() {
  echo "SKIP: $*"
  exit 77
}
fail() {
  echo "FAIL: $*"
  exit 1
}

cpack="" build="" work="" version=""
while [ $# -gt 0 ]; do
  case "$1" in
  --cpack) cpack=$2 ;;
  --build) build=$2 ;;
  --work) work=$2 ;;
  --version) version=$2 ;;
  *) fail "unknown argument $1" ;;
  esac
  shift 2
done
[ -n "$cpack" ] && [ -n "$build" ] && [ -n "$work" ] && [ -n "$version" ] || fail "missing argument"

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in "$cpack" dpkg dpkg-deb dpkg-query dpkg-shlibdeps file desktop-file-validate appstreamcli man lexgrog; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs it)"
done
state=$(dpkg-query -W -f='${db:Status-Status}' orvo 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != "not-installed" ]; then
  skip "the package orvo is already installed here ($state); not touching it"
fi

rm -rf "$work"
mkdir -p "$work"
echo "== cpack -G DEB"
(cd "$build" && "$cpack" -G DEB -B "$work") >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack failed"
}
debs=("$work"/orvo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one orvo_*.deb in $work"
deb=${debs[0]}

echo "== package fields"
dpkg-deb -f "$deb" Package Version Architecture Depends Section
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt5core5a libqt5widgets5 libqt5multimedia5 libqt5network5 libprotobuf libfftw3 libliquid \
  libqt5multimedia5-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# Every path the package holds, as absolute paths; directories end with /.
dpkg-deb -c "$deb" | awk '{ p = $6; sub(/^\./, "", p); if (p != "/") print p }' >"$work/contents"
: >"$work/new-dirs"
while read -r path; do
  case "$path" in
  */) [ -d "$path" ] || echo "$path" >>"$work/new-dirs" ;;
  *) [ ! -e "$path" ] && [ ! -L "$path" ] || skip "$path exists already (an orvo installed by hand?); not touching it" ;;
  esac
done <"$work/contents"

desktop=$(grep -E '^/usr/share/applications/[^/]+\.desktop$' "$work/contents") || fail "no desktop entry in the package"
app_id=$(basename "$desktop" .desktop)
metainfo=/usr/share/metainfo/$app_id.metainfo.xml
grep -qxF "$metainfo" "$work/contents" || fail "no $metainfo in the package"

installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    dpkg -r orvo >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT

echo "== dpkg -i"
installed=1
dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || {
  cat "$work/dpkg-install.log"
  fail "dpkg -i failed"
}
dpkg -L orvo >"$work/dpkg-list"
: >"$work/files"
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then echo "$path" >>"$work/files"; fi
done <"$work/dpkg-list"
echo "$(wc -l <"$work/files") files installed"
for path in /usr/bin/orvo /usr/bin/orvo-simserver /usr/share/man/man1/orvo.1.gz \
  /usr/share/man/man1/orvo-simserver.1.gz "$desktop" "$metainfo" \
  "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "/usr/share/icons/hicolor/48x48/apps/$app_id.png" \
  /usr/share/doc/orvo/README.md /usr/share/doc/orvo/copyright; do
  grep -qxF "$path" "$work/files" || fail "$path was not installed"
done

echo "== /usr/bin/orvo -h"
out=$(/usr/bin/orvo -h 2>&1) || fail "orvo -h exited with $?: $out"
grep -q '^usage: /usr/bin/orvo ' <<<"$out" || fail "orvo -h printed no usage line: $out"
echo "== /usr/bin/orvo-simserver --help"
out=$(/usr/bin/orvo-simserver --help 2>&1) || fail "orvo-simserver --help exited with $?: $out"
grep -q -- '--native-port' <<<"$out" || fail "orvo-simserver --help lists no --native-port: $out"
out=$(/usr/bin/orvo-simserver --version 2>&1) || fail "orvo-simserver --version exited with $?"
[ "$out" = "orvo-simserver $version" ] || fail "orvo-simserver --version printed '$out', not version $version"

echo "== desktop entry"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
if grep -E 'error|warning' <<<"$out"; then fail "desktop-file-validate complains"; fi
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
command -v "${exec_line%% *}" >/dev/null || fail "Exec=$exec_line is not on the PATH"
[ "$(sed -n 's/^Icon=//p' "$desktop")" = "$app_id" ] || fail "Icon= is not $app_id"

echo "== AppStream metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

echo "== licence"
# One SPDX expression everywhere: the metadata, the package's copyright file
# (machine-readable, so Debian's tools read it); LICENSE in the source tree holds the text.
license=GPL-3.0-or-later
grep -qxF "  <project_license>$license</project_license>" "$metainfo" || fail "the metainfo names no $license"
grep -qxF "License: $license" /usr/share/doc/orvo/copyright || fail "the copyright file names no $license"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' /usr/share/doc/orvo/copyright ||
  fail "the copyright file is not in the machine-readable format"
grep -q "/usr/share/common-licenses/GPL-3" /usr/share/doc/orvo/copyright || fail "the copyright file points to no licence text"
# No address stands in for a home page the project does not have.
homepage=$(dpkg-deb -f "$deb" Homepage)
if { cat "$metainfo"; echo "$homepage"; } | grep -qiE 'example\.(org|com|net)'; then
  fail "a placeholder address is left in the package"
fi

echo "== manual pages"
for page in orvo orvo-simserver; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page does not find the installed page"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
  lexgrog "/usr/share/man/man1/$page.1.gz" || fail "lexgrog finds no NAME line in $page.1"
done

echo "== dpkg -r"
dpkg -r orvo >"$work/dpkg-remove.log" 2>&1 || {
  cat "$work/dpkg-remove.log"
  fail "dpkg -r failed"
}
installed=0
state=$(dpkg-query -W -f='${db:Status-Status}' orvo 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = "not-installed" ] || fail "the package is still known to dpkg: $state"
left=0
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "left behind: $path"
    left=1
  fi
done < <(cat "$work/files" "$work/new-dirs")
[ "$left" -eq 0 ] || fail "files of the package are left after dpkg -r"
rm -rf "$work"
echo "PASS: installed, ran, validated and removed cleanly"
