#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

// One QCoreApplication for the whole test program, made on first use; Qt's timers and serial ports want one.
inline QCoreApplication& EnsureQtApp() {
    static int argc = 1;
    static char name[] = "kdt-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

// Serves the event loop until `done` holds or the deadline passes; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
