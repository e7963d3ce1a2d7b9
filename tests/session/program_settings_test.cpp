/*
 * Verifies ReadProgramSettings against INI text. Each test writes the text to a fresh temporary
 * file through SettingsOf, then compares the fields read back, covering an empty file, values the
 * reader must reject, and keys spread over several sections.
 */
#include "session/program_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The QTemporaryDir deletes its directory and the file when SettingsOf returns, so
// ReadProgramSettings must finish its read before then.
ProgramSettings SettingsOf(const QByteArray& ini) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KDT350Update.ini"));
    QFile file(path);
    // A failed open is recorded as a test failure, but the read still goes ahead.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    return ReadProgramSettings(path);
}

TEST(ProgramSettings, MissingValuesReadAsTheirDefaults) {
    const ProgramSettings settings = SettingsOf("");
    EXPECT_EQ(settings.packetLength, 130);
    EXPECT_EQ(settings.sendingMode, 0);
    EXPECT_FALSE(settings.replyPaced);
    EXPECT_EQ(settings.comPort, 1);
    EXPECT_FALSE(settings.useModem);
    EXPECT_EQ(settings.devicePosition, 0);
    EXPECT_TRUE(settings.imageFolder.isEmpty());
    EXPECT_TRUE(settings.traceFile.isEmpty());
}

// Only a length that cuts a page into whole sub-pages, and only a device the table has, are taken.
TEST(ProgramSettings, AValueTheToolCannotUseReadsAsItsDefault) {
    // Each case pairs file text with the packet length and device position expected. 26 and 52 are
    // kept; 0, 27, 260 and a non-number fall back to 130. Device 15 is kept, while 16 and -1 fall
    // back to 0.
    const struct {
        const char* ini;
        int packetLength;
        int devicePosition;
    } cases[] = {
        {"[Komunikace]\r\nDelkaPaketu=26\r\n", 26, 0},   {"[Komunikace]\r\nDelkaPaketu=52\r\n", 52, 0},
        {"[Komunikace]\r\nDelkaPaketu=0\r\n", 130, 0},   {"[Komunikace]\r\nDelkaPaketu=27\r\n", 130, 0},
        {"[Komunikace]\r\nDelkaPaketu=260\r\n", 130, 0}, {"[Komunikace]\r\nDelkaPaketu=abc\r\n", 130, 0},
        {"[Program]\r\nZarizeni=15\r\n", 130, 15},       {"[Program]\r\nZarizeni=16\r\n", 130, 0},
        {"[Program]\r\nZarizeni=-1\r\n", 130, 0},
    };
    for (const auto& c : cases) {
        const ProgramSettings settings = SettingsOf(c.ini);
        // Streaming c.ini names the failing case's text in the message.
        EXPECT_EQ(settings.packetLength, c.packetLength) << c.ini;
        EXPECT_EQ(settings.devicePosition, c.devicePosition) << c.ini;
    }
}

TEST(ProgramSettings, TheWindowsKeysAreRead) {
    const ProgramSettings settings =
        SettingsOf("[ComPort]\r\nCislo=3\r\n[Modem]\r\nPouzit=1\r\n[Program]\r\nCekej na vyzvu=1\r\n"
                   "Odesilat po odpovedi=1\r\nAdresar=/images/\r\nTrasovani=wire.txt\r\n");
    EXPECT_EQ(settings.comPort, 3);
    EXPECT_TRUE(settings.useModem);
    EXPECT_EQ(settings.sendingMode, 1);
    EXPECT_TRUE(settings.replyPaced);
    EXPECT_EQ(settings.imageFolder, QStringLiteral("/images/"));
    EXPECT_EQ(settings.traceFile, QStringLiteral("wire.txt"));
}

} // namespace
