#include "common/cp1250.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kDeadlineMs = 60'000;

// The built command line as a script runs it, its configuration, log and service record in a folder of
// its own.
class CliProgram : public ::testing::Test {
protected:
    CliProgram() { EnsureQtApp(); }

    QString Image(int pages) const { return WriteImageFile(dir.filePath(QStringLiteral("fw.enc")), pages); }
    void Start(QStringList arguments) {
        arguments << QStringLiteral("--ini") << dir.filePath(QStringLiteral("KDT350Update.ini"));
        cli.start(QStringLiteral(KDT_CLI_PROGRAM), arguments);
        ASSERT_TRUE(cli.waitForStarted());
    }
    int Finish() {
        EXPECT_TRUE(cli.waitForFinished(kDeadlineMs));
        return cli.exitCode();
    }
    QJsonObject LastEvent() {
        const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    QByteArray Log() const {
        QFile file(dir.filePath(QStringLiteral("KDT350Update.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QProcess cli;
};

TEST_F(CliProgram, HelpAndUsage) {
    Start({QStringLiteral("--help")});
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(cli.readAllStandardOutput().contains("Exit codes:"));
    Start({QStringLiteral("write"), QStringLiteral("--port"), QStringLiteral("COM1")});
    EXPECT_EQ(Finish(), 2);
    EXPECT_TRUE(cli.readAllStandardError().contains("write needs an image file"));
}

// Any serial program can reach the simulator on a pseudo-terminal: so can the command line, by its path.
TEST_F(CliProgram, InfoAndWriteOverAPseudoTerminal) {
    QProcess simulator;
    simulator.start(QStringLiteral(KDT_SIMULATOR_PROGRAM),
                    {QStringLiteral("--expanders"), QStringLiteral("1")});
    ASSERT_TRUE(simulator.waitForStarted());
    const QDeadlineTimer deadline(10'000);
    while (!simulator.canReadLine() && !deadline.hasExpired()) {
        simulator.waitForReadyRead(100);
    }
    const QString terminal = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    ASSERT_TRUE(terminal.startsWith(QStringLiteral("/dev/"))) << terminal.toStdString();

    Start({QStringLiteral("info"), QStringLiteral("--port"), terminal, QStringLiteral("--mode"),
           QStringLiteral("pc"), QStringLiteral("--json")});
    EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(LastEvent()[QStringLiteral("software")], QStringLiteral("KDT350 SW 3.41"));

    Start({QStringLiteral("write"), Image(1), QStringLiteral("--port"), terminal, QStringLiteral("--device"),
           QStringLiteral("1"), QStringLiteral("--mode"), QStringLiteral("pc"), QStringLiteral("--json")});
    EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(LastEvent()[QStringLiteral("text")],
              QStringLiteral("Program byl úpěšně nahrán do regulátoru!"));
    EXPECT_TRUE(
        Log().contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));
    simulator.closeWriteChannel();
    simulator.terminate();
    simulator.waitForFinished(10'000);
}

// Ctrl-C cancels the run as "Zrušit zápis" does: the log says so and the exit code is 8.
TEST_F(CliProgram, AnInterruptCancelsTheWrite) {
    Start({QStringLiteral("write"), Image(20), QStringLiteral("--port"), QStringLiteral("simulator"),
           QStringLiteral("--json")});
    QByteArray output;
    const QDeadlineTimer deadline(kDeadlineMs);
    while (!output.contains("\"progress\"") && !deadline.hasExpired()) {
        cli.waitForReadyRead(100);
        output += cli.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains("\"progress\""));
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    EXPECT_EQ(Finish(), 8);
    EXPECT_TRUE(
        Log().contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru přerušen uživatelem"))));
}

} // namespace
