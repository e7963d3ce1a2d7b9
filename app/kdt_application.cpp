/*
 * Wraps every event delivery in a try block, so a thrown exception becomes a report and notify
 * returns false.
 */
#include "app/kdt_application.h"

#include "common/unhandled_exception.h"

TKdtApplication::TKdtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TKdtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    return false;
}
