/*
 * Tests the command-line reporter by having it write into a temporary file, then reading that file
 * back line by line. In the JSON style each event is one JSON object on its own line; in the plain
 * style each serial device is one text line. The two fixture devices, one with every USB detail
 * and one with none, show how present and absent details are printed.
 */
#include "cli/cli_reporter.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Deleter that lets a unique_ptr close the tmpfile when the test ends; a file from std::tmpfile is
// removed once it is closed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Flushes the reporter's buffered writes and rewinds before reading, because the writes leave the
// position at the end; trimming drops the final newline so the split yields no empty last line.
QList<QByteArray> LinesOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    QByteArray text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) {
        text.append(buffer, static_cast<qsizetype>(got));
    }
    return text.trimmed().split('\n');
}

// The USB IDs 0x067b and 0x2303 must come out as four lowercase hex digits, "067b" and "2303".
const SerialDevice kAdapter{QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("USB-Serial Controller"),
                            QStringLiteral("Prolific"),
                            0x067b,
                            0x2303,
                            QStringLiteral("A12"),
                            {QStringLiteral("COM1"), QStringLiteral("COM3")}};
// Has no description, maker, IDs or COM names: JSON gives an empty vendor_id and an empty com
// array, and the plain line ends with "no COM name".
const SerialDevice kBuiltIn{QStringLiteral("/dev/ttyS0"), {}, {}, std::nullopt, std::nullopt, {}, {}};

// Scripts rely on the JSON form: every event says its type and the schema it follows.
TEST(CliReporter, EveryJsonEventCarriesItsTypeAndTheSchemaVersion) {
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    TCliReporter reporter(TCliReporter::Style::Json, out.get());
    reporter.Start(QStringLiteral("COM1"), {{QStringLiteral("command"), QStringLiteral("info")}});
    reporter.Progress(QStringLiteral("COM1"), 1, 4, 65000);
    reporter.Mismatch(QStringLiteral("COM1"), QStringLiteral("2/1"), 1);
    reporter.Message(QStringLiteral("COM1"), QStringLiteral("text"));
    reporter.Redial(QStringLiteral("COM1"), 1, 3, 2, 4);
    reporter.Summary(QStringLiteral("COM1"), {});
    reporter.End(QStringLiteral("COM1"), 0, QStringLiteral("done"));
    // A non-zero exit code, here 3, closes with an "error" event, while code 0 above gives "done".
    reporter.End(QStringLiteral("COM2"), 3, QStringLiteral("port"));
    reporter.SerialDevices({kAdapter, kBuiltIn});

    const QList<QByteArray> lines = LinesOf(out.get());
    const char* const expected[] = {"start",   "progress", "mismatch", "message", "redial",
                                    "summary", "done",     "error",    "port",    "port"};
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(expected)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject event = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(event[QStringLiteral("event")].toString(), QLatin1String(expected[i]))
            << lines[i].constData();
        // The default of -1 keeps a missing schema field from passing.
        EXPECT_EQ(event[QStringLiteral("schema")].toInt(-1), kEventSchemaVersion) << lines[i].constData();
    }
    // The 65000 passed to Progress comes out as left_s 65, in whole seconds.
    EXPECT_EQ(QJsonDocument::fromJson(lines[1]).object()[QStringLiteral("left_s")].toInt(), 65);
    const QJsonObject adapter = QJsonDocument::fromJson(lines[8]).object();
    EXPECT_EQ(adapter[QStringLiteral("path")].toString(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(adapter[QStringLiteral("vendor_id")].toString(), QStringLiteral("067b"));
    EXPECT_EQ(adapter[QStringLiteral("product_id")].toString(), QStringLiteral("2303"));
    EXPECT_EQ(adapter[QStringLiteral("serial_number")].toString(), QStringLiteral("A12"));
    EXPECT_EQ(adapter[QStringLiteral("com")].toArray(),
              QJsonArray({QStringLiteral("COM1"), QStringLiteral("COM3")}));
    const QJsonObject builtIn = QJsonDocument::fromJson(lines[9]).object();
    EXPECT_EQ(builtIn[QStringLiteral("vendor_id")].toString(), QString());
    EXPECT_TRUE(builtIn[QStringLiteral("com")].toArray().isEmpty());
}

TEST(CliReporter, PortsAsTextOneLineADevice) {
    std::unique_ptr<std::FILE, FileCloser> out(std::tmpfile());
    TCliReporter reporter(TCliReporter::Style::Plain, out.get());
    reporter.SerialDevices({kAdapter, kBuiltIn});
    const QList<QByteArray> lines = LinesOf(out.get());
    ASSERT_EQ(lines.size(), 2);
    // Fields are separated by two spaces, and details a device lacks are left out.
    EXPECT_EQ(lines[0], "/dev/ttyUSB0  USB-Serial Controller  USB 067b:2303  serial number A12  COM1, COM3");
    EXPECT_EQ(lines[1], "/dev/ttyS0  no COM name");
}

} // namespace
