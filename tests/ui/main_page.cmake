# Tests of the Quick Access window's main page, included by tests/ui/CMakeLists.txt once the
# window's own tests are set up (zarn_add_quick_access_test).
zarn_add_quick_access_test(main_page_tests SOURCES main_page_test.cpp)
