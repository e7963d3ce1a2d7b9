/*
 * Starts the simulator program as a child process and drives it from outside, the way a serial
 * tool would. `TerminalPath` reads the pseudo-terminal path from the program's first output line,
 * and a `Client` opens that terminal in raw mode. The client sends sync-prefixed telegrams and
 * collects the replies through a `TelegramAssembler`. The order matters: the path must be read
 * before the client opens the terminal, and the client is closed before the program is ended. The
 * program is ended by closing its stdin or by SIGTERM, and the test then checks the exit code and
 * the report it prints.
 */
#include "protocol/telegram.h"
#include "simulator/telegram_assembler.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Shared bound for every wait here: starting, reading the path, awaiting a reply and finishing.
constexpr int kDeadlineMs = 10'000;

// The first line the program prints: the path of its pseudo-terminal.
QString TerminalPath(QProcess& program) {
    const QDeadlineTimer deadline(kDeadlineMs);
    // Waits until a whole line is buffered. If the deadline passes first, `readLine` yields
    // whatever is there, possibly nothing, and the caller's assertion catches it.
    while (!program.canReadLine() && !deadline.hasExpired()) {
        program.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    return QString::fromLocal8Bit(program.readLine()).trimmed();
}

// A client's raw view of the terminal, as any serial program would set it up.
class Client {
public:
    // `O_NOCTTY` keeps the terminal from becoming the test process's controlling terminal. A
    // failed open leaves `fd_` negative, which skips the setup and makes `IsOpen` false.
    explicit Client(const QString& path) : fd_(open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY)) {
        termios settings{};
        if (fd_ >= 0 && tcgetattr(fd_, &settings) == 0) {
            // Raw mode turns off echo and line editing, so telegram bytes pass through unchanged
            // in both directions.
            cfmakeraw(&settings);
            tcsetattr(fd_, TCSANOW, &settings);
        }
    }
    ~Client() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool IsOpen() const { return fd_ >= 0; }

    bool Send(const TelegramBytes& telegram) {
        // Fills a buffer one byte longer than the telegram with sync bytes, then overwrites from
        // index 1. Only the first byte stays a sync byte, so a 10-byte telegram goes out as 11
        // bytes.
        TelegramBytes bytes(telegram.size() + 1, wire::kSyncByte);
        std::ranges::copy(telegram, bytes.begin() + 1);
        // A short write counts as failure.
        return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    std::vector<TelegramBytes> AwaitReply() {
        std::vector<TelegramBytes> replies;
        const QDeadlineTimer deadline(kDeadlineMs);
        // Stops at the first read that completes at least one telegram. Later bytes from that read
        // stay inside the assembler.
        while (replies.empty() && !deadline.hasExpired()) {
            pollfd fd{fd_, POLLIN, 0};
            // A timeout or error just loops back, so the deadline check decides whether to try
            // again.
            if (poll(&fd, 1, static_cast<int>(deadline.remainingTime())) <= 0) {
                continue;
            }
            std::uint8_t buffer[256];
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                replies = assembler_.Feed(std::span(buffer, static_cast<std::size_t>(got)));
            }
        }
        return replies;
    }

private:
    int fd_;
    TelegramAssembler assembler_;
};

} // namespace

TEST(SimulatorProgram, AnswersATelegramOnItsTerminalAndReportsWhatTheDevicesHoldWhenStdinCloses) {
    EnsureQtApp();
    QProcess program;
    program.start(KDT_SIMULATOR_PROGRAM, {"--json", "--expanders", "1-2"});
    ASSERT_TRUE(program.waitForStarted(kDeadlineMs));
    const QString path = TerminalPath(program);
    ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();

    {
        // Scoped so the client closes the terminal before stdin is closed below.
        Client client(path);
        ASSERT_TRUE(client.IsOpen());
        ASSERT_TRUE(client.Send(
            BuildMemoryTelegram(0x21, wire::kPcMemoryAddress, false, wire::kGroupMemory, 0x400002, 72)));
        const std::vector<TelegramBytes> replies = client.AwaitReply();
        ASSERT_EQ(replies.size(), 1u);
        const auto reply = DecodeMemoryTelegram(replies[0]);
        EXPECT_EQ(reply->source, 0x21);
        EXPECT_EQ(reply->address, 0x400002u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply->data.data())), "ZRN350 - 2");
    }

    // Closing stdin asks the program to stop and print its report.
    program.closeWriteChannel();
    ASSERT_TRUE(program.waitForFinished(kDeadlineMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QJsonObject report = QJsonDocument::fromJson(program.readAllStandardOutput()).object();
    const QJsonArray expanders = report["expanders"].toArray();
    // "1-2" gives two expanders; the second has the address the request was sent to and counts
    // that one telegram.
    ASSERT_EQ(expanders.size(), 2);
    EXPECT_EQ(expanders[1].toObject()["address"].toInt(), 0x21);
    EXPECT_EQ(expanders[1].toObject()["telegramsReceived"].toInt(), 1);
    EXPECT_EQ(report["controller"].toObject()["software"].toString(), "KDT350 SW 3.41");
}

TEST(SimulatorProgram, StopsOnSigtermWithAReportForPeople) {
    EnsureQtApp();
    QProcess program;
    program.start(KDT_SIMULATOR_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(kDeadlineMs));
    ASSERT_FALSE(TerminalPath(program).isEmpty());

    // SIGTERM still ends in a normal exit with code 0, and without `--json` the report is plain
    // text.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(kDeadlineMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString report = QString::fromLocal8Bit(program.readAllStandardOutput());
    EXPECT_TRUE(report.contains("controller:")) << report.toStdString();
    EXPECT_TRUE(report.contains("  serialNumber: KDT3502024000417")) << report.toStdString();
}

TEST(SimulatorProgram, RefusesOptionsItDoesNotUnderstand) {
    EnsureQtApp();
    QProcess program;
    program.start(KDT_SIMULATOR_PROGRAM, {"--fault", "drop-everything=every:2"});
    ASSERT_TRUE(program.waitForFinished(kDeadlineMs));
    // An unknown option fails with code 2 before any terminal path is printed.
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty()) << "no terminal was opened";
}
