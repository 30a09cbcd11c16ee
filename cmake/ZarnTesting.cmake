# zarn_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                [RESOURCE_LOCK <lock>])
#
# One GoogleTest executable; its cases are discovered when ctest runs (PRE_TEST), so that
# nothing has to run under Wine while the build runs. RESOURCE_LOCK names one thing the cases
# share with other tests (`x-desktop`: windows, pointer, clip, hooks, monitor layout, the
# session's named objects), so that ctest never runs two holders of the lock at once.
include(GoogleTest)
enable_testing()

function(zarn_add_gtest name)
  if(NOT ZARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zarn_warnings GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  set(labels ${ARG_LABELS})
  if(WIN32)
    list(APPEND labels windows)
  else()
    list(APPEND labels host)
  endif()
  set(properties LABELS "${labels}" TIMEOUT 120)
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
