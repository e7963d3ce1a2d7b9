/*
 * Turns an uncaught exception into a line on stderr, a line in the crash log and, on the UI
 * thread, one error box at a time. Report does the text and file work. ShowBox guards the box with
 * a flag that is set for as long as the presenter's Show runs.
 */
#include "app/crash_reporter.h"

#include "app/main_window_texts.h"
#include "common/unhandled_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <cstdio>

TCrashReporter::TCrashReporter(const QString& programFolder, DialogPresenter& presenter)
    : log_(programFolder), presenter_(presenter) {}

void TCrashReporter::Report(const std::exception_ptr& error) noexcept {
    try {
        const QString text = QString::fromStdString(DescribeException(error));
        std::fprintf(stderr, "%s\n", qPrintable(main_texts::kCrashLine.arg(text)));
        log_.Append(main_texts::kCrashLine.arg(text));
        const QCoreApplication* app = QCoreApplication::instance();
        // Widgets may be shown only from the application's thread; on any other thread, or with no
        // application, the report ends with the file.
        if (app && QThread::currentThread() == app->thread()) {
            ShowBox(text);
        }
    } catch (...) {
        // Reporting a failure must not become one.
    }
}

void TCrashReporter::ShowBox(const QString& text) {
    if (boxOpen_) {
        return;
    }
    struct OpenWhileShown {
        bool& open;
        explicit OpenWhileShown(bool& flag) : open(flag) { open = true; }
        ~OpenWhileShown() { open = false; }
    } shown(boxOpen_);
    presenter_.Show(BoxKind::Error,
                    main_texts::kCrashBox.arg(text, QDir::toNativeSeparators(log_.FilePath())));
}
