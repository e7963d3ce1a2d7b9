#include "app/crash_log.h"

#include "common/funkce.h"
#include "common/operation_log.h"

#include <QDir>

#include <mutex>

namespace {

// One for every writer of the file, whichever object it goes through.
std::mutex crashLogMutex;

} // namespace

TCrashLog::TCrashLog(const QString& programFolder)
    : filePath_(QDir(programFolder).filePath(QString::fromLatin1(kCrashReportFileName))) {}

void TCrashLog::Append(const QString& text) const noexcept {
    try {
        const std::lock_guard lock(crashLogMutex);
        AppendToFile(filePath_, LogLineOf(LogNow(), text));
    } catch (...) {
        // Recording a failure must not become one.
    }
}
