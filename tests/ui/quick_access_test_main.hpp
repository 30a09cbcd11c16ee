#pragma once

// main() of a Quick Access window test: the toolkit is prepared before the application object
// exists, as the programs do it.
#include <QApplication>
#include <QTest>

#include "quick-access/ui_toolkit.hpp"

#define ZARN_QUICK_ACCESS_TEST_MAIN(TestClass)  \
    int main(int argc, char** argv) {           \
        zarn::prepare_ui_toolkit();             \
        QApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
