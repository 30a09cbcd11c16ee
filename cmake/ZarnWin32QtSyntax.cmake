# Debian has no Qt for MinGW, so the windows build cannot build the Qt parts. It still checks
# that chosen Qt files compile for Windows, syntax only, against the host's Qt headers (which
# declare the Windows-only classes when the compiler targets Windows).
#
# zarn_add_win32_qt_syntax_check(<target> SOURCES <files...>)
# Adds <target> (built by default) to the windows build when the host's Qt headers are there;
# does nothing elsewhere. Each file is checked with the project's warnings as errors, the
# folder's compile definitions and the include roots src/ and ui/; a depfile re-runs the check
# when a header it includes changes.
include_guard(GLOBAL)

set(ZARN_HOST_QT_INCLUDE "/usr/include/x86_64-linux-gnu/qt6" CACHE PATH
  "The host's Qt 6 headers, for the windows build's syntax checks of Qt files")

function(zarn_add_win32_qt_syntax_check target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT (CMAKE_CROSSCOMPILING AND WIN32
          AND EXISTS "${ZARN_HOST_QT_INCLUDE}/QtCore/QWinEventNotifier"))
    return()
  endif()
  get_directory_property(definitions COMPILE_DEFINITIONS)
  list(TRANSFORM definitions PREPEND -D)
  set(qt_includes)
  foreach(module "" QtCore QtGui QtQml QtQmlModels QtQuick QtQuickControls2 QtWidgets)
    list(APPEND qt_includes -isystem "${ZARN_HOST_QT_INCLUDE}/${module}")
  endforeach()
  set(stamps)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(name ${source} NAME)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.syntax-checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic -Werror
        ${definitions} -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/ui ${qt_includes}
        -MD -MF ${stamp}.d -MT ${stamp} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
      DEPFILE ${stamp}.d
      COMMENT "Syntax check of ${name} for Windows against the host's Qt headers"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${stamps})
endfunction()
