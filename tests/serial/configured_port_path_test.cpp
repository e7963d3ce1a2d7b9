#include "serial/configured_port_path.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Where COM1 and COM10 lie when nothing maps them, written out rather than worked out by the rule under test.
#ifdef Q_OS_WIN
const QString kCom1ByDefault = QStringLiteral("\\\\.\\COM1");
// On Windows the default is the device-namespace path itself.
const QString kCom10ByDefault = QStringLiteral("\\\\.\\COM10");
#else
// Elsewhere COMn maps to ttyS(n-1): COM1 gives ttyS0 and COM10 gives ttyS9.
const QString kCom1ByDefault = QStringLiteral("/dev/ttyS0");
const QString kCom10ByDefault = QStringLiteral("/dev/ttyS9");
#endif

} // namespace

TEST(ConfiguredPortPath, ComNamesFollowSectionPortyElseTheDefault) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    {
        // The scope closes the QFile, so the text is written out before the lookup reads the file.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The lines end in CRLF. The entry "com4 = simulator-modem " has a lower-case key and
        // spaces around the value, and the expected row shows it trimmed.
        file.write("[ComPort]\r\nCislo=3\r\n\r\n[porty]\r\nCOM3=/dev/ttyUSB0\r\ncom4 = simulator-modem \r\n"
                   "COM1=\r\nCOM6=simulator\r\n");
    }
    const struct {
        const char* portName;
        QString expected;
    } rows[] = {
        {"\\\\.\\COM3", QStringLiteral("/dev/ttyUSB0")},    {"COM3", QStringLiteral("/dev/ttyUSB0")},
        {"\\\\.\\COM4", QStringLiteral("simulator-modem")}, {"\\\\.\\COM1", kCom1ByDefault},   // empty value
        {"\\\\.\\COM6", QStringLiteral("simulator")},       {"\\\\.\\COM10", kCom10ByDefault}, // no key
        {"/dev/pts/4", QStringLiteral("/dev/pts/4")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ConfiguredSystemPortPath(ini, QString::fromLatin1(row.portName)), row.expected)
            << row.portName;
    }
    // A file that does not exist behaves like a key that is not there.
    EXPECT_EQ(ConfiguredSystemPortPath(dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("COM1")),
              kCom1ByDefault);
}
