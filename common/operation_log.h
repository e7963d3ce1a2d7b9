#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <utility>

// The operation log beside the program: one line per event, never truncated, rotated or read by the tool.
// Each line is the local date and time, a blank and the text, in code page 1250 and ended by CR LF.

inline constexpr char kLogFileName[] = "KDT350Update.log";

// The date in the locale's short format and the time in its long format without the time-zone field, one
// blank between them.
QString LogStampOf(const QDateTime& moment, const QLocale& locale);

// LogStampOf the present moment in the user's regional formats.
QString LogNow();

// The whole line as it goes into the file.
QByteArray LogLineOf(const QString& stamp, const QString& text);

// The long time format with its time-zone field (and the blank before it) removed; quoted literal text
// stays as it is.
QString WithoutTimeZone(const QString& timeFormat);

class TOperationLog {
public:
    explicit TOperationLog(QString filePath) : filePath_(std::move(filePath)) {}

    // The log file in the program folder (given with or without a trailing separator).
    static TOperationLog InFolder(const QString& programFolder);

    // Stamps the text with LogNow and appends the line in one write, opening and closing the file; the file
    // and its folders are created by the first line. False when the line could not be written; never throws,
    // and a failed line changes nothing the caller has to undo.
    bool Append(const QString& text) const;

    const QString& FilePath() const { return filePath_; }

private:
    QString filePath_;
};
