# Precompiled Qt headers for the targets whose sources nearly all include
# the Qt widget or network headers: parsing those headers is most of the
# compile time of each source. ccache needs to be told that a precompiled
# header may be used, or it would compile every such source again.
# A unity build (cmake/unity.cmake) parses the headers once per batch anyway;
# there the header's own compilation costs more than it saves (50 s against
# 58 s for the two programs from an empty cache), so it is used only without.
option(ORVO_PCH "Precompile the Qt headers of the Qt-heavy targets (without ORVO_UNITY)" ON)
if(ORVO_PCH AND NOT ORVO_UNITY AND NOT ORVO_FUZZ)
  set(orvo_qt_widget_headers <QObject> <QString> <QByteArray> <QList> <QVector> <QColor> <QFont> <QImage>
    <QPixmap> <QPainter> <QGraphicsItem> <QGraphicsScene> <QGraphicsView> <QSettings> <QTimer>)
  set(orvo_qt_network_headers <QObject> <QString> <QByteArray> <QList> <QTcpSocket> <QUdpSocket> <QTimer>)
  function(orvo_precompile target)
    if(NOT TARGET ${target})
      return()
    endif()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    if(CCACHE_PROGRAM)
      set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
    endif()
  endfunction()
  foreach(target orvo_items orvo_display)
    orvo_precompile(${target} ${orvo_qt_widget_headers})
  endforeach()
  foreach(target orvo_sdr orvo_control)
    orvo_precompile(${target} ${orvo_qt_network_headers})
  endforeach()
endif()
# The simulator is left out: its sources use "signals" as a plain word, which
# the Qt headers define away once they are included first.
