// The one QApplication a Qt test program needs (offscreen, as the test environment sets),
// made on first use and kept for the program's life.
#pragma once

#include <QApplication>

inline void EnsureQtTestApplication()
{
    if (qApp)
        return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);
    (void)application;
}
