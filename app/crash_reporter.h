#pragma once

#include "app/dialog_presenter.h"

#include <QString>

#include <exception>
#include <mutex>

inline constexpr char kCrashReportFileName[] = "KDT350Update.crash.log";

// The last resort for an exception nothing else caught: it appends a report (local date and time, the
// exception's text) to the crash file beside the operation log and tells the operator in an error box, and
// the tool carries on. The file has the log's form (code page 1250, CR LF), so both read alike.
class TCrashReporter {
public:
    TCrashReporter(const QString& programFolder, DialogPresenter& presenter);

    // Safe from any thread and never throws. The box is shown only on the UI thread, and never a second one
    // while the first is still open: an exception raised by every timer tick would otherwise pile up boxes
    // without end. Those reports still reach the file.
    void Report(const std::exception_ptr& error) noexcept;

    const QString& ReportFilePath() const { return reportFile_; }

private:
    void AppendReport(const QString& text);
    void ShowBox(const QString& text);

    QString reportFile_;
    DialogPresenter& presenter_;
    std::mutex fileMutex_;
    bool boxOpen_ = false;
};
