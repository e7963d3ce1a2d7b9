#pragma once

#include <QApplication>

// The application object of the tool. Every event handler runs below notify(), so an exception escaping one
// is caught here and handed to the last-resort handler (ReportUnhandledException) instead of unwinding
// through Qt's event loop, which would end the program and strand the technician mid-job.
class TKdtApplication final : public QApplication {
    Q_OBJECT

public:
    TKdtApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
