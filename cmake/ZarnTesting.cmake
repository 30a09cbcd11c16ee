# zarn_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#                [RESOURCE_LOCK <lock>])
#
# One GoogleTest executable; its cases are discovered when ctest runs (PRE_TEST), so that
# nothing has to run under Wine while the build runs. RESOURCE_LOCK names one thing the cases
# share with other tests (`x-desktop`: windows, pointer, clip, hooks, monitor layout, the
# session's named objects), so that ctest never runs two holders of the lock at once.
#
# An entry fails when its program exits with a code other than 0 or its framework reports a
# failure, whatever came before, and passes only on the framework's own report of a pass.
# - The pass: GoogleTest's closing line for the one test the entry runs, a whole GoogleTest
#   program's closing line with at least one test, a Qt Test program's totals line with nothing
#   failed or skipped and more than two passes (Qt counts its initTestCase and cleanupTestCase as
#   passes whether the class has them or not, so "Totals: 2 passed" is a class that ran no test
#   function of its own: its tests were not declared as slots, say). ctest counts a process that
#   ends with exit code 0 as passed, also one that ended in the middle of a test (an ExitProcess
#   or exit on some path, the default console handler after a Ctrl+C); the pass expression
#   closes that.
# - The exit code: with a pass expression ctest ignores it, so every test program runs through a
#   runner that prints a fixed line when the code is not 0: tools/test-run on the host (which
#   also passes a signal on, as ctest reports those anyway), the build's wine-run with
#   test-run.exe under Wine (tools/test_run_win32.cpp; the whole code, 0xC0000005 and the like,
#   which Wine's own exit status cuts to its low byte), test-run.exe natively on Windows. That
#   catches what ends the program after its result line: a failed TearDownTestSuite or
#   environment tear-down, a static destructor's exit, an abort at exit.
# - The failure banners, matched anywhere in the output: GoogleTest's "[  FAILED  ]", Qt Test's
#   "FAIL!  : ", the runners' lines, the sanitizers' reports, an uncaught exception's "terminate
#   called", and Wine's line for a crash, which for an unhandled exception, an unimplemented
#   function, a failed assertion or a broken critical section ends in ", starting debugger...".
# - Skips: ctest matches GoogleTest's "[  SKIPPED ]" before the pass and failure expressions, so
#   a failed SetUpTestSuite (which marks the suite's tests skipped) would read as skips, and a
#   skipped entry's exit code and banners count for nothing with ctest. Suites assert in SetUp,
#   not in SetUpTestSuite or an environment's SetUp, and scripts/test fails on any skipped or
#   disabled (DISABLED_, which ctest lists as "Not Run (Disabled)") test not listed, with its
#   reason, in tests/expected-skips.txt, and on any skipped entry whose output holds one of the
#   failure banners (it reads them from test-failure-banners.txt in the build folder). A skip or
#   a disabled test inside a program run whole (one entry) could not be listed there, so it fails
#   that entry.
include(GoogleTest)
enable_testing()

set(ZARN_GTEST_PASSED "\\[  PASSED  \\] 1 test\\.")
# Three passes or more: initTestCase, cleanupTestCase and at least one test function.
set(ZARN_QTEST_PASSED
  "Totals: ([3-9]|[1-9][0-9]+) passed, 0 failed, 0 skipped, 0 blacklisted")
# A whole GoogleTest program as one entry: its closing line with at least one test; a skipped or
# disabled test in it fails it (with the banners).
set(ZARN_GTEST_PROGRAM_PASSED "\\[  PASSED  \\] [1-9][0-9]* tests?\\.")
set(ZARN_GTEST_PROGRAM_NOT_RUN "\\[  SKIPPED \\]|YOU HAVE [0-9]+ DISABLED TESTS?")
set(ZARN_TEST_FAILURE_BANNERS
  "\\[  FAILED  \\]|FAIL!  : |test-run: |wine-run: |ERROR: [A-Za-z]+Sanitizer|runtime error:|terminate called|, starting debugger\\.\\.\\.")
# scripts/test looks for the same banners in the output of skipped entries (an extended regular
# expression there as well).
if(ZARN_BUILD_TESTS)
  file(WRITE "${CMAKE_BINARY_DIR}/test-failure-banners.txt" "${ZARN_TEST_FAILURE_BANNERS}\n")
endif()

# The runner every test program starts through (see above); under Wine the emulator, wine-run.
# Built also without the tests: wine-run, which the benchmarks run through, needs it.
if(WIN32)
  add_executable(zarn_test_run ${PROJECT_SOURCE_DIR}/tools/test_run_win32.cpp)
  target_link_libraries(zarn_test_run PRIVATE zarn_warnings)
  # One fixed path ($<0:> keeps multi-configuration generators from adding a folder per
  # configuration), which wine-run is configured with.
  set_target_properties(zarn_test_run PROPERTIES OUTPUT_NAME test-run
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/$<0:>")
endif()
if(CMAKE_CROSSCOMPILING)
  set(ZARN_TEST_RUNNER "${CMAKE_CROSSCOMPILING_EMULATOR}")
elseif(WIN32)
  set(ZARN_TEST_RUNNER "${CMAKE_BINARY_DIR}/test-run.exe")
else()
  set(ZARN_TEST_RUNNER "${PROJECT_SOURCE_DIR}/tools/test-run")
endif()

# zarn_test_program(<target>): a test program of this build runs through the runner.
function(zarn_test_program target)
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${ZARN_TEST_RUNNER}")
  if(TARGET zarn_test_run)
    add_dependencies(${target} zarn_test_run)
  endif()
endfunction()

function(zarn_add_gtest name)
  if(NOT ZARN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zarn_test_program(${name})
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
