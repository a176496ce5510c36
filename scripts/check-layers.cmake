# Proves that the build keeps the layering: a file of a layer that includes a header of a
# layer its library does not link (a Qt Widgets or Qt GUI header, a UI header, a higher
# engine layer) fails to compile, and one that includes what its layer may use compiles.
# Each probe is compiled with the exact command of a real file of that layer, taken from
# the build's compile_commands.json.
#   cmake -DBUILD_DIR=<build folder> -P scripts/check-layers.cmake
if(NOT BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR is not set")
endif()
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

# <a real file of the layer> <ok|fails> <the include line of the probe>
set(probes
  [=[src/framework/core/wnd.cpp ok #include "framework/core/types.h"]=]
  [=[src/framework/core/wnd.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/framework/core/wnd.cpp fails #include <QtGui/QImage>]=]
  [=[src/framework/core/wnd.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/framework/core/wnd.cpp fails #include "store/podcast.h"]=]
  [=[src/store/podcast.cpp ok #include "framework/core/thread.h"]=]
  # A header reached through the include root and by its real path is read once.
  [=[src/store/podcast.cpp ok #include "store/podcast.h"\n#include "@SOURCE_DIR@/src/store/podcast.h"]=]
  [=[src/store/podcast.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/store/podcast.cpp fails #include <QWidget>]=]
  [=[src/store/podcast.cpp fails #include <QImage>]=]
  [=[src/store/podcast.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/store/podcast.cpp fails #include "host/globalfunc.h"]=]
  [=[src/store/podcast.cpp fails #include "download/downloadfolder.h"]=]
  [=[src/store/podcast.cpp fails #include "feed/fetchnow.h"]=]
  [=[src/store/podcast.cpp fails #include "views/episodelist.h"]=]
  [=[src/host/graph.cpp ok #include "store/podcastdefs.h"]=]
  [=[src/host/graph.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/host/graph.cpp fails #include "host/gui/hostimage.h"]=]
  [=[src/host/graph.cpp fails #include "framework/ui/wnd.h"]=]
  [=[src/host/graph.cpp fails #include "download/filesize.h"]=]
  [=[src/download/downloadqueue.cpp ok #include "host/graph.h"]=]
  [=[src/download/downloadqueue.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/download/downloadqueue.cpp fails #include <QtGui/QImage>]=]
  [=[src/download/downloadqueue.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/download/downloadqueue.cpp fails #include "host/gui/extimage.h"]=]
  [=[src/download/downloadqueue.cpp fails #include "feed/fetchnow.h"]=]
  [=[src/download/downloadqueue.cpp fails #include "panel/panel.h"]=]
  [=[src/feed/feedreader.cpp ok #include "download/downloadfolder.h"]=]
  [=[src/feed/feedreader.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/feed/feedreader.cpp fails #include <QImage>]=]
  [=[src/feed/feedreader.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/feed/feedreader.cpp fails #include "views/podcastlist.h"]=]
  [=[src/sync/syncengine.cpp ok #include "feed/feedaddress.h"]=]
  [=[src/sync/syncengine.cpp ok #include "store/podcast.h"]=]
  [=[src/sync/syncengine.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/sync/syncengine.cpp fails #include <QtGui/QImage>]=]
  [=[src/sync/syncengine.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/sync/syncengine.cpp fails #include "views/podcastlist.h"]=]
  [=[src/sync/syncengine.cpp fails #include "panel/panel.h"]=]
  [=[src/feed/feedreader.cpp fails #include "sync/syncengine.h"]=]
  [=[src/store/podcast.cpp fails #include "sync/syncstate.h"]=]
  [=[src/directory/directorysearch.cpp ok #include "feed/feedaddress.h"]=]
  [=[src/directory/directorysearch.cpp fails #include <QtWidgets/QWidget>]=]
  [=[src/directory/directorysearch.cpp fails #include <QImage>]=]
  [=[src/directory/directorysearch.cpp fails #include "framework/ui/listctrl.h"]=]
  [=[src/directory/directorysearch.cpp fails #include "dialogs/openpodcastdlg.h"]=]
  [=[src/directory/directorysearch.cpp fails #include "download/downloadfolder.h"]=]
  [=[src/framework/ui/wnd.cpp ok #include <QtWidgets/QWidget>]=]
  [=[src/framework/ui/wnd.cpp fails #include "store/podcast.h"]=]
  [=[src/framework/ui/wnd.cpp fails #include "host/globalfunc.h"]=]
  [=[src/framework/ui/wnd.cpp fails #include "panel/panel.h"]=]
)

set(probe_dir ${BUILD_DIR}/layercheck)
file(MAKE_DIRECTORY ${probe_dir})
set(failures 0)
foreach(probe IN LISTS probes)
  string(REGEX MATCH "^([^ ]+) ([a-z]+) (.*)$" _ "${probe}")
  set(layer_file ${CMAKE_MATCH_1})
  set(expect ${CMAKE_MATCH_2})
  set(include_line "${CMAKE_MATCH_3}")
  # The compile command of the real file.
  unset(command)
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(file MATCHES "/${layer_file}$")
      string(JSON command GET "${commands}" ${i} command)
      string(JSON directory GET "${commands}" ${i} directory)
      break()
    endif()
  endforeach()
  if(NOT DEFINED command)
    message(SEND_ERROR "no compile command for ${layer_file}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  set(source ${probe_dir}/probe.cpp)
  string(REPLACE "@SOURCE_DIR@" "${CMAKE_CURRENT_LIST_DIR}/.." probe_text "${include_line}\n")
  string(REPLACE "\\n" "\n" probe_text "${probe_text}")
  file(WRITE ${source} "${probe_text}")
  separate_arguments(arguments UNIX_COMMAND "${command}")
  # The probe instead of the file, checked only: no object file is written.
  list(FIND arguments "-o" at)
  list(REMOVE_AT arguments ${at})
  list(REMOVE_AT arguments ${at})
  list(TRANSFORM arguments REPLACE "^${file}$" "${source}")
  list(APPEND arguments -fsyntax-only)
  execute_process(COMMAND ${arguments} WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(expect STREQUAL "ok" AND NOT result EQUAL 0)
    message(SEND_ERROR "${layer_file}: '${include_line}' should compile:\n${errors}")
    math(EXPR failures "${failures} + 1")
  elseif(expect STREQUAL "fails" AND (result EQUAL 0 OR NOT errors MATCHES "No such file or directory"))
    message(SEND_ERROR "${layer_file}: '${include_line}' should not be found:\n${errors}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${layer_file}: ${include_line}: ${expect}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering probes went wrong")
endif()
