# zarn_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                [RESOURCE_LOCK <lock>])
#
# One GoogleTest executable; its cases are discovered when ctest runs (PRE_TEST), so that
# nothing has to run under Wine while the build runs. RESOURCE_LOCK names one thing the cases
# share with other tests (`x-desktop`: windows, pointer, clip, hooks, monitor layout, the
# session's named objects), so that ctest never runs two holders of the lock at once.
#
# ctest counts a test process that ends with exit code 0 as passed, also one that ended in the
# middle of a test (an ExitProcess or exit on some path, the default console handler after a
# Ctrl+C). So every entry passes only on the framework's own report of its pass: GoogleTest's
# closing line for the one test the entry runs, or a Qt Test program's totals line with nothing
# failed. A pass expression makes ctest ignore the exit code, so a failure that shows only there
# (one found after the result line, at the program's exit) fails the entry through its banner:
# the sanitizers' reports, an uncaught exception's "terminate called", Wine's line for a crash.
# Skips stay skips: GoogleTest's "[  SKIPPED ]" comes before the pass check in ctest.
include(GoogleTest)
enable_testing()

set(ZARN_GTEST_PASSED "\\[  PASSED  \\] 1 test\\.")
set(ZARN_QTEST_PASSED "Totals: [0-9]+ passed, 0 failed, [0-9]+ skipped, 0 blacklisted")
# A whole GoogleTest program as one entry: its closing line, and no failed test.
set(ZARN_GTEST_PROGRAM_PASSED "\\[  PASSED  \\] [0-9]+ tests?\\.")
set(ZARN_GTEST_PROGRAM_FAILED "\\[  FAILED  \\]")
set(ZARN_TEST_FAILURE_BANNERS
  "ERROR: [A-Za-z]+Sanitizer|runtime error:|terminate called|wine: Unhandled|FAIL!  : ")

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
  set(properties LABELS "${labels}" TIMEOUT 120
    PASS_REGULAR_EXPRESSION "${ZARN_GTEST_PASSED}"
    FAIL_REGULAR_EXPRESSION "${ZARN_TEST_FAILURE_BANNERS}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
