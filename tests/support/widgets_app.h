#pragma once

#include <QApplication>

// The one application object of a widget test program, made on first use and kept for the whole run:
// widgets need it before the first of them is made, and Qt allows one per process, so a suite that deleted
// its own would leave the next suite without one. A program whose application class is itself under test
// names it. No run needs a display, not even one started by hand outside ctest's environment.
template <typename Application = QApplication> Application& EnsureWidgetsApp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "kdt-tests";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}
