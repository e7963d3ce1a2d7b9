#include "serial/configured_port_path.h"

#include "serial/com_port_names.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConfiguredPortPath, ComNamesFollowSectionPortyElseTheDefault) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[ComPort]\r\nCislo=3\r\n\r\n[porty]\r\nCOM3=/dev/ttyUSB0\r\ncom4 = simulator-modem \r\n"
                   "COM5=\r\nCOM6=simulator\r\n");
    }
    const struct {
        const char* portName;
        QString expected;
    } rows[] = {
        {"\\\\.\\COM3", QStringLiteral("/dev/ttyUSB0")},
        {"COM3", QStringLiteral("/dev/ttyUSB0")},
        {"\\\\.\\COM4", QStringLiteral("simulator-modem")},
        {"\\\\.\\COM5", DefaultComDevicePath(5)}, // empty value
        {"\\\\.\\COM6", QStringLiteral("simulator")},
        {"\\\\.\\COM7", DefaultComDevicePath(7)}, // no key
        {"/dev/pts/4", QStringLiteral("/dev/pts/4")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ConfiguredSystemPortPath(ini, QString::fromLatin1(row.portName)), row.expected)
            << row.portName;
    }
    EXPECT_EQ(ConfiguredSystemPortPath(dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("COM3")),
              DefaultComDevicePath(3));
}
