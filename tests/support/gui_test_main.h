#pragma once

#include "theme/theme.h"

#include <QApplication>
#include <QtTest>

// QTEST_MAIN for the window's suites: a QApplication with the theme applied,
// as the program has it.
#define TALVORA_GUI_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char** argv) {                                                              \
        QApplication app(argc, argv);                                                              \
        theme::apply(app);                                                                         \
        TestClass suite;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&suite, argc, argv);                                                   \
    }
