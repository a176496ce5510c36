# The layers of the code as libraries. Each layer is one library target with an include
# root of its own in the build tree: ${CMAKE_BINARY_DIR}/include/<target>/<folder> is a link
# to src/<folder>. A file spells its includes from src/ ("store/podcast.h"), and the compiler
# finds only the folders of the layers its target links, so an include that crosses the
# layering fails to compile.
set(PODCAST_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# QtCore without the Qt include root: the engine layers link this instead of Qt6::Core, so
# that <QtWidgets/QWidget> or <QtGui/QImage> is not found there. The Qt headers spell their
# own includes <QtCore/...>, which the root below with its one link to QtCore serves.
get_target_property(_qt_core_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER _qt_core_includes INCLUDE REGEX "/QtCore$")
get_target_property(_qt_platform_includes Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER _qt_platform_includes INCLUDE REGEX "/mkspecs/")
file(MAKE_DIRECTORY ${PODCAST_INCLUDE_ROOTS}/qtcore)
file(CREATE_LINK ${_qt_core_includes} ${PODCAST_INCLUDE_ROOTS}/qtcore/QtCore SYMBOLIC)
add_library(podqtcore INTERFACE)
target_include_directories(podqtcore SYSTEM INTERFACE
  ${_qt_core_includes} ${PODCAST_INCLUDE_ROOTS}/qtcore ${_qt_platform_includes})
target_compile_definitions(podqtcore INTERFACE QT_CORE_LIB $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
target_link_libraries(podqtcore INTERFACE $<LINK_ONLY:Qt6::Core>)

# The static layers, lowest first; the panel's code links them all.
set(PODCAST_LAYERS podcore podstore podhost poddownload podfeed poddirectory podui podhostui)

# podcast_add_layer(<target> <folder> [OBJECT] [HEADERS <header>...]): the library of one
# layer (static unless OBJECT), built from the sources that <folder>'s CMakeLists.txt lists,
# with <folder> in its include root (see podcast_layer_folder). Its code ends up in the
# panel library, which exports only what is marked PODCAST_API.
function(podcast_add_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "OBJECT" "" "HEADERS")
  if(arg_OBJECT)
    add_library(${target} OBJECT)
  else()
    add_library(${target} STATIC)
  endif()
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE podcast_options)
  podcast_layer_folder(${target} ${folder} HEADERS ${arg_HEADERS})
endfunction()

# podcast_layer_folder(<target> <folder> [HEADERS <header>...]): makes src/<folder> part of
# the target's include root. With HEADERS only those headers are linked, for a folder that
# holds another layer's folder below it.
function(podcast_layer_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(root ${PODCAST_INCLUDE_ROOTS}/${target})
  set(source ${CMAKE_SOURCE_DIR}/src/${folder})
  if(arg_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${arg_HEADERS})
      file(CREATE_LINK ${source}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# podcast_use_headers(<target> <library>...): the include roots of the libraries without
# their code, for code whose program gets that code from elsewhere (the host's parts take it
# from the panel library in mediahost, from the static layers in the tests).
function(podcast_use_headers target)
  foreach(library ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()

# podcast_check_listed(<target> <folder>...): every .cpp and .h file in the folders is in
# the target's source list, so that a file added to a folder without being listed stops the
# configuration instead of silently staying out of the build.
function(podcast_check_listed target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  set(listed "")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${base})
    list(APPEND listed ${source})
  endforeach()
  foreach(folder ${ARGN})
    file(GLOB present ${folder}/*.cpp ${folder}/*.h)
    foreach(file ${present})
      if(NOT file IN_LIST listed)
        message(SEND_ERROR "${file} is not listed in the sources of ${target}")
      endif()
    endforeach()
  endforeach()
endfunction()
