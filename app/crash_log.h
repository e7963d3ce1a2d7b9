#pragma once

#include "common/file_locations.h"

#include <QString>

// KDT350Update.crash.log in the program folder: what went wrong that no part of the tool expected, for a
// field report. Its lines have the operation log's form (local date and time, code page 1250, CR LF), so both
// read alike. The crash reporter and the window write it through separate objects, from any thread; their
// lines never interleave.
class TCrashLog {
public:
    explicit TCrashLog(const QString& programFolder);

    // Stamps the text and appends the line; a line that cannot be written is lost. Never throws.
    void Append(const QString& text) const noexcept;

    const QString& FilePath() const { return filePath_; }

private:
    QString filePath_;
};
