# Tests of the Quick Access window's geometry planner page, included by tests/ui/CMakeLists.txt
# once the window's own tests are set up (zarn_add_quick_access_test).
zarn_add_quick_access_test(planner_page_tests SOURCES planner_page_test.cpp LIBS zarn_config)
# About a hundred windows and 200 page round trips: under the sanitizers this takes longer than
# the window tests' usual limit.
set_tests_properties(planner_page_tests PROPERTIES TIMEOUT 300)
