/*
 * Checks that an exception is reported once it escapes an event handler or is handed in directly.
 * TCrashReporter appends a CR LF-ended line to a crash log in the test folder and shows an error
 * box through the recorded dialogs. CrashRig installs the reporter as the process-wide
 * unhandled-exception handler for the lifetime of each test. It reads the report file back as
 * lines. The tests check the box kind and text, the file's lines, that boxes do not nest, and that
 * the event loop keeps running after a report.
 */
#include "app/crash_reporter.h"

#include "common/cp1250.h"
#include "common/unhandled_exception.h"
#include "tests/app/recording_dialogs.h"
#include "tests/support/qt_app.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CrashRig : public ::testing::Test {
protected:
    CrashRig() {
        // The handler is installed in the constructor, so it catches both exceptions escaping the
        // event loop and direct ReportUnhandledException calls for the whole test.
        SetUnhandledExceptionHandler([this](const std::exception_ptr& error) { reporter.Report(error); });
    }
    // The handler is cleared so that no later test reports into this reporter after it and its
    // folder are destroyed.
    ~CrashRig() override { SetUnhandledExceptionHandler({}); }

    // A missing or unreadable report gives an empty list, so the size assertions fail instead of
    // reading past the end. Each returned line still ends in its CR, which the endsWith checks
    // include.
    QList<QByteArray> ReportLines() const {
        QFile file(reporter.ReportFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast(); // after the last CR LF
        return lines;
    }

    QTemporaryDir dir;
    RecordingDialogs dialogs;
    // This is declared after dir and dialogs because members are initialized in declaration order
    // and the reporter needs both.
    TCrashReporter reporter{dir.path(), dialogs};
    // This is the receiver for the single-shot timers, so their lambdas run from the event loop,
    // which is the path under test.
    QObject context;
};

TEST_F(CrashRig, AnExceptionEscapingAnEventHandlerIsReportedAndTheToolGoesOn) {
    // The throw happens inside a queued lambda, so the exception leaves an event handler rather
    // than the test body.
    QTimer::singleShot(0, &context, [] { throw std::runtime_error("přetečení fronty"); });
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }));

    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("přetečení fronty")));
    EXPECT_TRUE(dialogs.boxes[0].text.contains(QStringLiteral("KDT350Update.crash.log")));
    EXPECT_EQ(QFileInfo(reporter.ReportFilePath()).dir(), QDir(dir.path())) << "beside the log";
    const QList<QByteArray> lines = ReportLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].endsWith(UnicodeToCp1250(QStringLiteral(" Neošetřená výjimka: přetečení fronty\r"))));

    // A second queued lambda that still runs shows that the event loop survived the exception.
    bool ranAfterwards = false;
    QTimer::singleShot(0, &context, [&] { ranAfterwards = true; });
    EXPECT_TRUE(WaitUntil([&] { return ranAfterwards; }));
}

// A fault on every tick must not stack boxes without end while the first one is still open.
TEST_F(CrashRig, ReportsWhileTheBoxIsOpenGoOnlyToTheFile) {
    // onShow runs while a box is open, so each box triggers one report during it.
    dialogs.onShow = [] { ReportUnhandledException(std::make_exception_ptr(std::logic_error("again"))); };
    ReportUnhandledException(std::make_exception_ptr(std::logic_error("first")));
    ReportUnhandledException(std::make_exception_ptr(std::logic_error("later")));

    // "first" and "later" each open a box, and the onShow of each adds an "again" report that only
    // reaches the file. That gives 2 boxes and the lines first, again, later, again.
    EXPECT_EQ(dialogs.boxes.size(), 2u) << "one box per report, none nested";
    const QList<QByteArray> lines = ReportLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith("first\r"));
    EXPECT_TRUE(lines[1].endsWith("again\r"));
    EXPECT_TRUE(lines[2].endsWith("later\r"));
    EXPECT_TRUE(lines[3].endsWith("again\r"));
}

} // namespace
