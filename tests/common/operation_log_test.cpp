/*
 * Checks the operation log's helpers and its file. WithoutTimeZone cuts the time-zone field out of
 * a time format, LogStampOf formats a moment in the locale passed in, and LogLineOf joins stamp
 * and text with one blank, encodes them in code page 1250 and ends them with CRLF. TOperationLog
 * appends such lines to KDT350Update.log and reports a failed write by returning false.
 */
#include "common/cp1250.h"
#include "common/operation_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing log fails the line count
// below instead of throwing.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The field goes together with the blank that joins it to the rest, wherever it stands. "t
// HH:mm:ss" loses the blank after it and "H:mm:ss t" the blank before it; "tttt" counts as the
// same field, and quoted text is kept.
TEST(OperationLog, TimeZoneFieldIsDroppedFromTheLongTimeFormat) {
    const struct {
        const char* format;
        const char* expected;
    } rows[] = {
        {"H:mm:ss t", "H:mm:ss"},      {"h:mm:ss AP t", "h:mm:ss AP"}, {"t HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss tttt", "HH:mm:ss"}, {"HH:mm:ss", "HH:mm:ss"},       {"H 'at' mm t", "H 'at' mm"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(WithoutTimeZone(QString::fromLatin1(row.format)), QString::fromLatin1(row.expected))
            << row.format;
    }
}

TEST(OperationLog, LineIsStampBlankTextInCodePage1250WithCrLf) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(13, 7, 9));
    const QString stamp = LogStampOf(moment, QLocale(QLocale::Czech, QLocale::Czechia));
    EXPECT_EQ(stamp, QStringLiteral("05.03.24 13:07:09"));
    EXPECT_EQ(LogStampOf(moment, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("3/5/24 1:07:09 PM"));

    // Each "á" becomes the single byte E1 of code page 1250, and the line ends in CR LF.
    EXPECT_EQ(LogLineOf(stamp, QStringLiteral("Zahájen zápis programu do regulátoru")),
              QByteArray("05.03.24 13:07:09 Zah\xE1jen z\xE1pis programu do regul\xE1toru\r\n"));
}

TEST(OperationLog, FirstAppendCreatesFileAndFoldersAndLinesFollowWhole) {
    QTemporaryDir dir;
    const TOperationLog log = TOperationLog::InFolder(dir.filePath(QStringLiteral("program/folder/")));
    EXPECT_EQ(QFileInfo(log.FilePath()).fileName(), QStringLiteral("KDT350Update.log"));
    // InFolder only works out the path. Nothing exists until the first Append, which must also
    // create both program and folder.
    EXPECT_FALSE(QFileInfo::exists(log.FilePath()));

    // Reading the clock on both sides of the first Append allows for a second boundary crossed
    // while it runs. The stamp written must equal one of the two readings.
    const QString stampBefore = LogNow();
    EXPECT_TRUE(log.Append(QStringLiteral("Zahájen zápis programu do regulátoru")));
    const QString stampAfter = LogNow();
    EXPECT_TRUE(log.Append(QStringLiteral("potvrzeni zapisu:26 0 1")));

    const QByteArray content = ReadAll(log.FilePath());
    // The final CRLF leaves an empty third piece after the split.
    const QStringList lines = Cp1250ToUnicode(content).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << content.constData();
    const QString text = QStringLiteral(" Zahájen zápis programu do regulátoru");
    ASSERT_TRUE(lines[0].endsWith(text));
    const QString stamp = lines[0].chopped(text.size());
    EXPECT_TRUE(stamp == stampBefore || stamp == stampAfter) << stamp.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" potvrzeni zapisu:26 0 1")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(content.count('\n'), content.count("\r\n"));
}

// As root, permissions do not stop a write; a folder standing where the log should be does.
TEST(OperationLog, UnwritableLogFailsSilently) {
    QTemporaryDir dir;
    const TOperationLog log = TOperationLog::InFolder(dir.path());
    // A directory standing at the log file's own path makes the open fail.
    ASSERT_TRUE(QDir().mkpath(log.FilePath()));
    EXPECT_FALSE(log.Append(QStringLiteral("Zápis programu do regulátoru přerušen uživatelem")));
    EXPECT_TRUE(QFileInfo(log.FilePath()).isDir());
}
