#pragma once

#include "app/crash_log.h"
#include "app/dialog_presenter.h"

#include <QString>

#include <exception>

// The last resort for an exception nothing else caught: it appends a report (the exception's text) to the
// crash log beside the operation log and tells the operator in an error box, and the tool carries on.
class TCrashReporter {
public:
    TCrashReporter(const QString& programFolder, DialogPresenter& presenter);

    // Safe from any thread and never throws. The box is shown only on the UI thread, and never a second one
    // while the first is still open: an exception raised by every timer tick would otherwise pile up boxes
    // without end. Those reports still reach the file.
    void Report(const std::exception_ptr& error) noexcept;

    const QString& ReportFilePath() const { return log_.FilePath(); }

private:
    void ShowBox(const QString& text);

    TCrashLog log_;
    DialogPresenter& presenter_;
    bool boxOpen_ = false;
};
