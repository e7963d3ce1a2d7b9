/*
 * Runs the built command line (KDT_CLI_PROGRAM) as a child process and checks its exit codes, its
 * last JSON line on standard output, and the log and service record it writes into a temporary
 * folder. The fixture appends --ini for that folder to every Start, and one QProcess serves each
 * test, so every Start must be followed by Finish before the next. Some tests also run the
 * simulator program, either to serve a pseudo-terminal whose path it prints first or to write a
 * sample image. The prompt tests run the program on a terminal of its own through forkpty, since a
 * password prompt appears only there.
 */
#include "cli/cli_options.h"
#include "common/cp1250.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One minute for any single run, or for a wait on its output.
constexpr int kDeadlineMs = 60'000;

// The built command line as a script runs it, its configuration, log and service record in a folder of
// its own.
class CliProgram : public ::testing::Test {
protected:
    CliProgram() { EnsureQtApp(); }

    // Writes an image of the given number of pages to fw.enc in the folder and returns its path.
    QString Image(int pages) const { return WriteImageFile(dir.filePath(QStringLiteral("fw.enc")), pages); }
    void Start(QStringList arguments) {
        // Appended after the test's own arguments, so the configuration, log and service record
        // all land in the test folder.
        arguments << QStringLiteral("--ini") << dir.filePath(QStringLiteral("KDT350Update.ini"));
        cli.start(QStringLiteral(KDT_CLI_PROGRAM), arguments);
        ASSERT_TRUE(cli.waitForStarted());
    }
    // The exit code is read even if the wait timed out; the timeout itself is recorded as a
    // failure.
    int Finish() {
        EXPECT_TRUE(cli.waitForFinished(kDeadlineMs));
        return cli.exitCode();
    }
    // Reading takes all remaining standard output, so a later call sees nothing already read.
    // Empty or non-JSON output gives an empty object.
    QJsonObject LastEvent() {
        const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    // Empty when the program wrote no log.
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
    // Waits up to 10 s, in 100 ms steps, for the simulator's first line: the path of the
    // pseudo-terminal it serves.
    const QDeadlineTimer deadline(10'000);
    while (!simulator.canReadLine() && !deadline.hasExpired()) {
        simulator.waitForReadyRead(100);
    }
    const QString terminal = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    // Stops the test when the simulator printed nothing or something other than a device path.
    ASSERT_TRUE(terminal.startsWith(QStringLiteral("/dev/"))) << terminal.toStdString();

    Start({QStringLiteral("info"), QStringLiteral("--port"), terminal, QStringLiteral("--mode"),
           QStringLiteral("pc"), QStringLiteral("--json")});
    EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(LastEvent()[QStringLiteral("software")], QStringLiteral("KDT350 SW 3.41"));

    // A one-page image written to device 1 over the same terminal the info run used.
    Start({QStringLiteral("write"), Image(1), QStringLiteral("--port"), terminal, QStringLiteral("--device"),
           QStringLiteral("1"), QStringLiteral("--mode"), QStringLiteral("pc"), QStringLiteral("--json")});
    EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(LastEvent()[QStringLiteral("text")],
              QStringLiteral("Program byl úpěšně nahrán do regulátoru!"));
    EXPECT_TRUE(
        Log().contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));
    // Closes the simulator's input, asks it to terminate, and waits up to 10 s for it to end.
    simulator.closeWriteChannel();
    simulator.terminate();
    simulator.waitForFinished(10'000);
}

// The first steps on a fresh machine: a sample image from the simulator program, written into a simulated
// expander and, read back, into the controller.
TEST_F(CliProgram, TheSimulatorsSampleImageIsWrittenAsItStands) {
    const QString image = dir.filePath(QStringLiteral("firmware.enc"));
    QProcess simulator;
    // Three pages at 256 bytes each, so the file must be 768 bytes long.
    simulator.start(QStringLiteral(KDT_SIMULATOR_PROGRAM), {QStringLiteral("--write-sample-image"), image,
                                                            QStringLiteral("--pages"), QStringLiteral("3")});
    ASSERT_TRUE(simulator.waitForFinished(kDeadlineMs));
    ASSERT_EQ(simulator.exitCode(), 0) << simulator.readAllStandardError().toStdString();
    EXPECT_EQ(QFileInfo(image).size(), 3 * 256);

    // The same file is written to device 1 and then to device 0; SCOPED_TRACE names the device in
    // any failure.
    for (const char* device : {"1", "0"}) {
        SCOPED_TRACE(device);
        Start({QStringLiteral("write"), image, QStringLiteral("--port"), QStringLiteral("simulator"),
               QStringLiteral("--device"), QString::fromLatin1(device), QStringLiteral("--mode"),
               QStringLiteral("reply"), QStringLiteral("--json")});
        EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
        EXPECT_EQ(LastEvent()[QStringLiteral("event")], QStringLiteral("done"));
    }
}

// Each way to give the password that keeps it off the command line logs in; none of them lets it reach the
// output, the log or the service record.
TEST_F(CliProgram, APasswordOffTheCommandLineLogsInAndIsNeverWritten) {
    // The file ends in a newline, as in the standard input case, so the password must be read
    // without it.
    const QString passwordFile = dir.filePath(QStringLiteral("password"));
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("KDT350MD\n");
    file.close();
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray variable;
        QByteArray input;
    } const cases[] = {
        {"environment", {}, "KDT350MD", {}},
        {"standard input", {QStringLiteral("--password"), QStringLiteral("-")}, {}, "KDT350MD\n"},
        {"file", {QStringLiteral("--password-file"), passwordFile}, {}, {}},
    };
    // Each case starts from the system environment with KDT350_PASSWORD removed, so only the
    // environment case has it set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A password accepted once is stored: only the one given may log in.
        QFile::remove(dir.filePath(QStringLiteral("KDT350Update.ini")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("KDT350_PASSWORD"));
        if (!c.variable.isEmpty()) {
            environment.insert(QStringLiteral("KDT350_PASSWORD"), QString::fromLatin1(c.variable));
        }
        cli.setProcessEnvironment(environment);
        Start(QStringList{QStringLiteral("info"), QStringLiteral("--port"), QStringLiteral("simulator-modem"),
                          QStringLiteral("--dial"), QStringLiteral("123"), QStringLiteral("--device"),
                          QStringLiteral("1"), QStringLiteral("--json")} +
              c.arguments);
        // An empty input writes nothing. Closing the channel gives the program end of input in
        // every case.
        cli.write(c.input);
        cli.closeWriteChannel();
        EXPECT_EQ(Finish(), 0) << cli.readAllStandardError().toStdString();
        const QByteArray output = cli.readAllStandardOutput();
        EXPECT_TRUE(output.contains("\"event\":\"done\"")) << output.toStdString();
        // The password may appear nowhere: not in the output, the log or the service record.
        EXPECT_FALSE(output.contains("KDT350MD"));
        EXPECT_FALSE(Log().contains("KDT350MD"));
        QFile record(dir.filePath(QStringLiteral("KDT350Update.service.jsonl")));
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        EXPECT_FALSE(record.readAll().contains("KDT350MD"));
    }
}

// The command line on a terminal of its own, answering its password prompt with `answer`: its exit code and
// what it wrote, or nothing when the deadline passed first.
struct TerminalRun {
    std::optional<int> exitCode;
    QByteArray output;
};

// Builds an argv of pointers into the std::string copies, which must stay alive until execv, and
// ends it with null. forkpty gives the child a terminal of its own; the child runs the program, or
// exits with 127 if execv returns. The parent collects everything printed and answers the prompt
// once.
TerminalRun RunOnTerminal(const QStringList& arguments, const QByteArray& answer) {
    std::vector<std::string> words{KDT_CLI_PROGRAM};
    for (const QString& argument : arguments) {
        words.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    TerminalRun run;
    bool answered = false;
    const QDeadlineTimer deadline(kDeadlineMs);
    // Polls in 100 ms steps so the deadline is checked between reads.
    while (!deadline.hasExpired()) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[1024];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // Zero or an error means the child side of the terminal has closed, which ends the
        // reading.
        if (got <= 0) {
            break;
        }
        run.output.append(buffer, got);
        // Answers only once, so a second prompt goes unanswered and the run lasts until the
        // deadline.
        if (!answered && run.output.contains("Zadej heslo")) {
            EXPECT_EQ(write(terminal, answer.constData(), answer.size()), answer.size());
            answered = true;
        }
    }
    int status = 0;
    // A child still running at the deadline is killed, so waitpid does not block.
    if (deadline.hasExpired()) {
        kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    close(terminal);
    // exitCode stays empty on a timeout or when the child ended by a signal rather than by exit.
    if (!deadline.hasExpired() && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

// On a terminal a password the unit refuses leads to a prompt: what is typed there logs in, Ctrl-C cancels.
TEST_F(CliProgram, OnATerminalARefusedPasswordAsksAgain) {
    // "\r" is Enter on the terminal and must lead to kDone. "\x03" is the byte Ctrl-C sends, and
    // must lead to kCancelled.
    const std::pair<QByteArray, int> answers[] = {{"KDT350MD\r", exit_code::kDone},
                                                  {"\x03", exit_code::kCancelled}};
    for (const auto& [answer, exitCode] : answers) {
        SCOPED_TRACE(answer.toStdString());
        // "wrong" is refused by the unit, and only that refusal leads to the prompt.
        const TerminalRun run = RunOnTerminal(
            {QStringLiteral("info"), QStringLiteral("--port"), QStringLiteral("simulator-modem"),
             QStringLiteral("--dial"), QStringLiteral("123"), QStringLiteral("--device"), QStringLiteral("1"),
             QStringLiteral("--password"), QStringLiteral("wrong"), QStringLiteral("--ini"),
             dir.filePath(QStringLiteral("KDT350Update.ini"))},
            answer);
        EXPECT_TRUE(run.output.contains("Zadej heslo")) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, exitCode) << run.output.toStdString();
        // The typed answer must not show in the terminal output.
        EXPECT_FALSE(run.output.contains("KDT350MD"));
    }
}

// Ctrl-C cancels the run as "Zrušit zápis" does: the log says so and the exit code is 8.
TEST_F(CliProgram, AnInterruptCancelsTheWrite) {
    // Twenty pages keep the run going long enough for the interrupt to arrive in the middle of it.
    Start({QStringLiteral("write"), Image(20), QStringLiteral("--port"), QStringLiteral("simulator"),
           QStringLiteral("--json")});
    QByteArray output;
    const QDeadlineTimer deadline(kDeadlineMs);
    // Collects output until the first progress event, so the signal lands mid-write.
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
