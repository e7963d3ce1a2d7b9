/*
 * Checks WriteFirstStartConfiguration: on a fresh path it writes a [Porty] file that maps no COM
 * name away from its default device, lists both simulator entries and opens access to the owner
 * only; an existing file is reported as success and left as it was.
 */
#include "ports/first_start_configuration.h"

#include "serial/configured_port_path.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An installed program's first configuration: every COM name keeps its default device path, the
// simulator among the comments only, and the file private to its owner.
TEST(FirstStartConfiguration, MapsNothingAndShowsWhatThereIsToChoose) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    ASSERT_TRUE(WriteFirstStartConfiguration(ini));

    for (int com = 1; com <= 16; ++com) {
        // COM numbers count from 1 and device indexes from 0, so COM1 is /dev/ttyS0 and COM16 is
        // /dev/ttyS15.
        EXPECT_EQ(ConfiguredSystemPortPath(ini, QStringLiteral("COM%1").arg(com)),
                  QStringLiteral("/dev/ttyS%1").arg(com - 1));
    }
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Porty]\r\n"));
    EXPECT_TRUE(text.contains("=simulator\r\n"));
    EXPECT_TRUE(text.contains("=simulator-modem\r\n"));
    // The user bits are masked out; what remains must be exactly owner read and write, with no
    // group or other bits.
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FirstStartConfiguration, LeavesAnExistingConfigurationAlone) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Porty]\r\nCOM1=simulator\r\n");
    file.close();

    EXPECT_TRUE(WriteFirstStartConfiguration(ini));
    // The hand-written COM1 entry surviving shows the file was not replaced.
    EXPECT_EQ(ConfiguredSystemPortPath(ini, QStringLiteral("COM1")), QStringLiteral("simulator"));
}

} // namespace
