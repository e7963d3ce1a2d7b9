#include "fuzz/fuzz_targets.h"
#include "tests/support/qt_app.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every input the fuzzers keep, and every crash they found, replayed through its target on every build: a
// mended fault stays mended. A failing property aborts the test program, naming the file in its log.
TEST(FuzzCorpus, EveryKeptInputPassesItsTarget) {
    EnsureQtApp();
    const std::pair<const char*, int (*)(const std::uint8_t*, std::size_t)> targets[] = {
        {"receive_dispatch", FuzzReceiveDispatch}, {"telegram_decoders", FuzzTelegramDecoders},
        {"stored_secret", FuzzStoredSecret},       {"ini_file", FuzzIniFile},
        {"modem_reply", FuzzModemReply},           {"firmware_image", FuzzFirmwareImage},
        {"modem_settings", FuzzModemSettings},
    };
    for (const auto& [name, target] : targets) {
        const QDir corpus(QStringLiteral(KDT_FUZZ_CORPUS "/") + QString::fromLatin1(name));
        const QStringList files = corpus.entryList(QDir::Files);
        EXPECT_FALSE(files.isEmpty()) << name << ": no corpus";
        for (const QString& file : files) {
            QFile input(corpus.filePath(file));
            ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << file.toStdString();
            const QByteArray bytes = input.readAll();
            std::fprintf(stderr, "%s/%s\n", name, qPrintable(file));
            EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())),
                      0);
        }
    }
}

} // namespace
