#include "cli/cli_session.h"

#include "common/cp1250.h"
#include "common/funkce.h"
#include "modem/modem_config.h"
#include "modem/modem_texts.h"
#include "ports/configured_port_backends.h"
#include "protocol/wire_trace.h"
#include "serial/recording_port_backend.h"
#include "simulator/simulator_port_backend.h"
#include "tests/e2e/expected_firmware.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/refusing_port.h"
#include "update/write_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// Sessions of the command line in this process against the simulated family (instant line, real time),
// their JSON events captured.
class CliRig : public ::testing::Test {
protected:
    CliRig() { EnsureQtApp(); }
    ~CliRig() override { std::fclose(events); }

    CliOptions Options(QStringList arguments) {
        arguments.prepend(QStringLiteral("kdt350update-cli"));
        arguments << QStringLiteral("--ini") << dir.filePath(QStringLiteral("KDT350Update.ini"));
        const CliParseResult parsed = ParseCliArguments(arguments, dir.path());
        EXPECT_TRUE(parsed.options) << parsed.text.toStdString();
        return parsed.options.value_or(CliOptions{});
    }
    QString Image(int pages) { return WriteImageFile(dir.filePath(QStringLiteral("fw.enc")), pages); }
    PortBackendFactory Simulator() { return SimulatorPortFactory(family, false, LinePacing::Instant); }

    // Runs the sessions to their ends; every one must end within the deadline.
    void Run(const std::vector<TCliSession*>& sessions) {
        for (TCliSession* s : sessions) {
            s->Start();
        }
        ASSERT_TRUE(
            WaitUntil([&] { return std::ranges::all_of(sessions, [](auto* s) { return s->Ended(); }); },
                      std::chrono::seconds(60)));
    }
    int RunOne(const CliOptions& options, PortBackendFactory ports,
               const QString& port = QStringLiteral("COM1")) {
        TCliSession session(options, port, std::move(ports), reporter, dir.path());
        Run({&session});
        return session.ExitCode();
    }
    std::vector<QJsonObject> Events() {
        std::fflush(events);
        std::rewind(events);
        std::vector<QJsonObject> parsed;
        char line[65536];
        while (std::fgets(line, sizeof line, events)) {
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray(line));
            EXPECT_TRUE(document.isObject()) << line;
            parsed.push_back(document.object());
        }
        return parsed;
    }
    QByteArray File(const char* name) const {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    std::FILE* events = std::tmpfile();
    TCliReporter reporter{TCliReporter::Style::Json, events};
    std::shared_ptr<SimulatedDeviceFamily> family = std::make_shared<SimulatedDeviceFamily>();
};

TEST_F(CliRig, AWriteToTheControllerEndsExactWithItsEventsLogAndServiceRecord) {
    const QString image = Image(1);
    EXPECT_EQ(RunOne(Options({"write", image, "--port", "COM1", "--mode", "pc"}), Simulator()),
              exit_code::kDone);

    const QByteArray written = File("fw.enc");
    const auto area = family->Controller().Firmware().Bytes();
    ASSERT_GE(area.size(), static_cast<std::size_t>(written.size()));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), area.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));

    const std::vector<QJsonObject> events = Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()[QStringLiteral("event")], QStringLiteral("start"));
    EXPECT_EQ(events.front()[QStringLiteral("command")], QStringLiteral("write"));
    EXPECT_GT(events.front()[QStringLiteral("estimate_s")].toInt(), 0);
    EXPECT_EQ(events.back()[QStringLiteral("event")], QStringLiteral("done"));
    EXPECT_EQ(events.back()[QStringLiteral("exit")], 0);
    EXPECT_EQ(events.back()[QStringLiteral("software")], QStringLiteral("KDT350 SW 3.41"));
    int lastDone = -1;
    std::vector<int> leftS;
    for (const QJsonObject& e : events) {
        if (e[QStringLiteral("event")] == QStringLiteral("progress")) {
            EXPECT_GE(e[QStringLiteral("done")].toInt(), lastDone) << "progress went backwards";
            lastDone = e[QStringLiteral("done")].toInt();
            EXPECT_EQ(e[QStringLiteral("total")], 4);
            ASSERT_TRUE(e[QStringLiteral("left_s")].isDouble()) << "every progress event tells the time left";
            leftS.push_back(e[QStringLiteral("left_s")].toInt());
        }
    }
    EXPECT_EQ(lastDone, 4);
    ASSERT_FALSE(leftS.empty());
    EXPECT_GT(leftS.front(), 0) << "the first tells the whole run's estimate";
    EXPECT_EQ(leftS.back(), 0) << "nothing is left once the last sub-page is done";

    EXPECT_TRUE(
        File("KDT350Update.log")
            .contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));
    const QJsonObject record = QJsonDocument::fromJson(File("KDT350Update.service.jsonl").trimmed()).object();
    EXPECT_EQ(record[QStringLiteral("action")], QStringLiteral("write"));
    EXPECT_EQ(record[QStringLiteral("result")], QStringLiteral("done"));
    EXPECT_EQ(record[QStringLiteral("image")], QStringLiteral("fw.enc"));
    EXPECT_EQ(record[QStringLiteral("image_size")], 256);
    EXPECT_EQ(record[QStringLiteral("image_sha256")].toString().size(), 64);
    EXPECT_EQ(record[QStringLiteral("sub_pages")], 4);
    EXPECT_EQ(record[QStringLiteral("verify")], true);
    EXPECT_EQ(record[QStringLiteral("mismatches")], 0);
    EXPECT_GE(record[QStringLiteral("transmissions")].toInt(), 9)
        << "identification and four writes and reads";
    EXPECT_EQ(record[QStringLiteral("identification")].toArray().size(), 3);
}

// Reply-paced: the next telegram leaves as soon as the awaited reply is in.
// From a folder with Czech letters in its name, as technicians file their images.
TEST_F(CliRig, AReplyPacedWriteToAnExpanderEndsExact) {
    const QString image = dir.filePath(QStringLiteral("Obrazy Š/expandér.enc"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(image).path()));
    ASSERT_TRUE(QFile::rename(Image(2), image));
    EXPECT_EQ(
        RunOne(Options({"write", image, "--port", "COM1", "--device", "1", "--mode", "reply"}), Simulator()),
        exit_code::kDone);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    const auto area = family->Expander(0x20)->Firmware().Bytes();
    ASSERT_GE(area.size(), static_cast<std::size_t>(written.size()));
    // Page 1 lies first in the area.
    EXPECT_TRUE(std::equal(written.begin() + 256, written.end(), area.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST_F(CliRig, InfoAndUpdateStartOfAnExpander) {
    EXPECT_EQ(RunOne(Options({"info", "--port", "COM1", "--device", "1", "--mode", "pc"}), Simulator()),
              exit_code::kDone);
    EXPECT_EQ(Events().back()[QStringLiteral("date_of_manufacture")],
              QString::fromStdString(DefaultExpander(1).productionDateText));
    EXPECT_EQ(RunOne(Options({"start-update", "--port", "COM1", "--device", "1", "--mode", "pc", "--yes"}),
                     Simulator()),
              exit_code::kDone);
    EXPECT_EQ(Events().back()[QStringLiteral("text")], QStringLiteral("Update programu spuštěn"));
    EXPECT_EQ(File("KDT350Update.service.jsonl").count('\n'), 2);
}

// A run stopped by its port, its image or its device ends with the exit code of what stopped it, and its
// closing event carries that code and says what happened. The usage code, a cancel and a failed verification
// have cases of their own below.
TEST_F(CliRig, ARunEndsWithTheExitCodeOfWhatStoppedIt) {
    enum class Line { Refusing, Pulled, Simulated };
    FamilyConfig shortSerial;
    shortSerial.expanders[0].serialNumberText = "SN-12";
    struct Row {
        const char* what;
        QStringList arguments;
        Line line;
        FamilyConfig devices;
        int exitCode;
        std::vector<const char*> texts; // parts of the closing event's text
    };
    const Row rows[] = {
        {"a port that does not open",
         {"info", "--port", "COM1"},
         Line::Refusing,
         {},
         exit_code::kPort,
         {"port COM1"}},
        {"the adapter pulled while the command runs",
         {"info", "--port", "COM1", "--mode", "pc"},
         Line::Pulled,
         {},
         exit_code::kPort,
         {"port COM1 (", "was lost"}},
        {"a missing image",
         {"write", dir.filePath("missing.enc"), "--port", "COM1"},
         Line::Simulated,
         {},
         exit_code::kImageRefused,
         {"Zdrojový soubor neexistuje!"}},
        {"an image that cannot be read",
         {"write", dir.path(), "--port", "COM1"},
         Line::Simulated,
         {},
         exit_code::kImageRefused,
         {"Zdrojový soubor nelze přečíst!"}},
        // Expander 5 is not there: nothing ever answers, and the message names what was asked.
        {"a device that never answers",
         {"info", "--port", "COM1", "--device", "5", "--mode", "pc", "--stall-timeout", "1"},
         Line::Simulated,
         {},
         exit_code::kNoAnswer,
         {"no answer from address 36", "address 0x400000"}},
        {"an update start to a serial number too short",
         {"start-update", "--port", "COM1", "--device", "1", "--mode", "pc", "--yes"},
         Line::Simulated,
         shortSerial,
         exit_code::kDeviceRefused,
         {"Výrobní číslo zařízení je příliš krátké!"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        family = std::make_shared<SimulatedDeviceFamily>(row.devices);
        PortBackendFactory ports = Simulator();
        if (row.line == Line::Refusing) {
            ports = RefusingPorts();
        } else if (row.line == Line::Pulled) {
            ports = [](const QString&) -> std::unique_ptr<PortBackend> {
                auto line = std::make_shared<RecordedPortLine>();
                line->lost = true;
                return std::make_unique<RecordingPortBackend>(line);
            };
        }
        EXPECT_EQ(RunOne(Options(row.arguments), ports), row.exitCode);
        const QJsonObject closing = Events().back();
        EXPECT_EQ(closing[QStringLiteral("event")], QStringLiteral("error"));
        EXPECT_EQ(closing[QStringLiteral("exit")], row.exitCode);
        const QString text = closing[QStringLiteral("text")].toString();
        for (const char* part : row.texts) {
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString();
        }
    }
}

// Exit codes as the tool meets them: ports mapped in the configuration file to the simulator, paced like the
// real line, the modem dialled and logged in to. The cases staged on recorded lines above stay there.
TEST_F(CliRig, RunsOnPortsMappedToTheSimulatorEndWithTheirExitCodes) {
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Porty]\r\n"
               "COM1=simulator\r\n"
               "COM2=/dev/kdt350-no-such-port\r\n"
               "COM3=simulator-modem --connect-delay 100 --dial-outcome busy\r\n"
               "COM4=simulator-modem --connect-delay 100 --drop-carrier-after-bytes 8\r\n"
               "COM5=simulator-modem --connect-delay 100\r\n"
               "COM6=simulator --fault flawed-write=every:1 --seed 1\r\n");
    file.close();
    const QString image = Image(1);
    const auto dial = [](const char* port, const char* password) {
        return QStringList{"info",   "--port", port,         "--mode", "reply",
                           "--dial", "123",    "--password", password};
    };
    struct Row {
        const char* what;
        QStringList arguments;
        int exitCode;
        const char* text; // part of the closing event's text
    };
    const Row rows[] = {
        {"a write that completes",
         {"write", image, "--port", "COM1", "--mode", "reply"},
         exit_code::kDone,
         "Program byl úpěšně nahrán do regulátoru!"},
        {"a port that cannot open", {"info", "--port", "COM2"}, exit_code::kPort, "could not be opened"},
        {"a dial answered busy", dial("COM3", "KDT350MD"), exit_code::kPort, "the modem did not connect"},
        {"the carrier lost during the login", dial("COM4", "KDT350MD"), exit_code::kPort,
         "the modem link was lost"},
        {"the password refused three times", dial("COM5", "WRONG"), exit_code::kDeviceRefused,
         "the device refused the password"},
        {"a sub-page that never reads back right",
         {"write", image, "--port", "COM6", "--mode", "reply", "--max-rewrites", "2"},
         exit_code::kVerificationIncomplete,
         "sub-page 0000/0 read back wrong 2 times in a row"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const CliOptions options = Options(row.arguments);
        EXPECT_EQ(RunOne(options, ConfiguredPortBackends(ini), options.ports.front()), row.exitCode);
        const QString text = Events().back()[QStringLiteral("text")].toString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(row.text))) << text.toStdString();
    }
}

// --max-rewrites counts one sub-page's mismatches in a row: a line that spoils every other write still
// completes, and every mismatch is reported, as the first in a row, and recorded.
TEST_F(CliRig, MismatchesSpreadOverSubPagesDoNotEndTheWrite) {
    FamilyConfig config;
    config.faults.flawedWrite = FaultRule::Every(2);
    family = std::make_shared<SimulatedDeviceFamily>(config);
    EXPECT_EQ(RunOne(Options({"write", Image(1), "--port", "COM1", "--mode", "reply", "--max-rewrites", "2"}),
                     Simulator()),
              exit_code::kDone);
    const std::size_t flawed = family->Faults().Count(Fault::FlawedWrite);
    EXPECT_GE(flawed, 3u);
    std::size_t reported = 0;
    for (const QJsonObject& event : Events()) {
        if (event[QStringLiteral("event")] == QStringLiteral("mismatch")) {
            ++reported;
            EXPECT_EQ(event[QStringLiteral("in_a_row")], 1)
                << event[QStringLiteral("position")].toString().toStdString();
        }
    }
    EXPECT_EQ(reported, flawed);
    const QJsonObject record = QJsonDocument::fromJson(File("KDT350Update.service.jsonl").trimmed()).object();
    EXPECT_EQ(record[QStringLiteral("mismatches")].toInt(), static_cast<int>(flawed));
}

TEST_F(CliRig, ACancelledWriteIsLoggedAsTheWindowsCancel) {
    TCliSession session(Options({"write", Image(3), "--port", "COM1", "--mode", "pc"}), "COM1", Simulator(),
                        reporter, dir.path());
    session.Start();
    ASSERT_TRUE(WaitUntil([&] { return family->Controller().Firmware().UsedLength() > 0; },
                          std::chrono::seconds(20)));
    session.Cancel();
    EXPECT_EQ(session.ExitCode(), exit_code::kCancelled);
    EXPECT_TRUE(
        File("KDT350Update.log")
            .contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru přerušen uživatelem"))));
    EXPECT_EQ(Events().back()[QStringLiteral("exit")], exit_code::kCancelled);
}

// The call drops at requests chosen by the seed; the command line dials again, logs in again, and the run
// goes on where it stood: the firmware is exact, and each drop is one redial in the events and in the record.
TEST_F(CliRig, AWriteCutByLostCallsIsRedialledAndEndsExact) {
    const QString image = Image(3);
    const QString record = dir.filePath(QString::fromLatin1(kServiceRecordFileName));
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        QFile::remove(record);
        FamilyConfig config;
        config.modem.connectDelayMs = 100;
        config.faults.seed = seed;
        config.faults.dropCarrier = FaultRule::WithProbability(0.08);
        family = std::make_shared<SimulatedDeviceFamily>(config);
        CliOptions options = Options({"write", image, "--port", "COM2", "--dial", "123", "--password",
                                      "KDT350MD", "--mode", "reply", "--redial", "20"});
        options.redialPause = std::chrono::milliseconds(50);
        const std::size_t eventsBefore = Events().size();
        EXPECT_EQ(RunOne(options, SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
                  exit_code::kDone);

        EXPECT_EQ(FirmwareOf(family->Controller().Firmware()), ExpectedFirmware(File("fw.enc")));
        const int drops = static_cast<int>(family->Faults().Count(Fault::DropCarrier));
        EXPECT_GE(drops, 1) << "the seed cut no call";
        const std::vector<QJsonObject> events = Events();
        const auto redialEvents = std::count_if(
            events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end(),
            [](const QJsonObject& e) { return e[QStringLiteral("event")] == QStringLiteral("redial"); });
        EXPECT_EQ(redialEvents, drops);
        const QJsonObject writtenRecord =
            QJsonDocument::fromJson(File(kServiceRecordFileName).trimmed()).object();
        EXPECT_EQ(writtenRecord[QStringLiteral("result")], QStringLiteral("done"));
        EXPECT_EQ(writtenRecord[QStringLiteral("redials")], drops);
    }
}

// Every call drops after the same number of bytes: the run goes a little further each time, and when the
// redials are used up the command ends with the port's code, saying how far the write came.
TEST_F(CliRig, AWriteWhoseRedialsAllFailEndsWithThePortCodeAndHowFarItCame) {
    FamilyConfig config;
    config.modem.connectDelayMs = 100;
    config.modem.dropCarrierAfterBytes = 400;
    family = std::make_shared<SimulatedDeviceFamily>(config);
    CliOptions options = Options({"write", Image(4), "--port", "COM2", "--dial", "123", "--password",
                                  "KDT350MD", "--mode", "reply", "--redial", "2"});
    options.redialPause = std::chrono::milliseconds(50);
    EXPECT_EQ(RunOne(options, SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
              exit_code::kPort);
    const QString text = Events().back()[QStringLiteral("text")].toString();
    EXPECT_TRUE(text.contains(QStringLiteral("the modem link was lost; 2 redials did not bring it back; the "
                                             "write came to sub-page ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" of 10"))) << text.toStdString();
    const QJsonObject record = QJsonDocument::fromJson(File(kServiceRecordFileName).trimmed()).object();
    EXPECT_EQ(record[QStringLiteral("redials")], 2);
}

// The command line killed in the middle of a write, then started again on the same image and device: the run
// goes on from its journal, ends exact and puts fewer telegrams on the line than a full run. Another image,
// or another device's serial number, gets a full run though --resume would have said yes.
TEST_F(CliRig, AWriteCutByTheProgramsEndGoesOnFromItsJournal) {
    const QString image = Image(20);
    const QString journal = WriteJournalPath(dir.path(), QStringLiteral("COM1"), 0);
    const auto resumedRun = [&](const QString& imagePath) {
        EXPECT_EQ(RunOne(Options({"write", imagePath, "--port", "COM1", "--mode", "reply", "--resume"}),
                         Simulator()),
                  exit_code::kDone);
        EXPECT_FALSE(QFile::exists(journal)) << "a completed run leaves no journal";
        return QJsonDocument::fromJson(File(kServiceRecordFileName).trimmed().split('\n').last()).object();
    };
    const auto cut = [&] {
        auto killed =
            std::make_unique<TCliSession>(Options({"write", image, "--port", "COM1", "--mode", "reply"}),
                                          "COM1", Simulator(), reporter, dir.path());
        killed->Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto j = LoadWriteJournal(journal);
                return j && j->confirmedSubPages >= 15;
            },
            std::chrono::seconds(30)));
        killed.reset();
    };

    cut();
    const int cutAt = LoadWriteJournal(journal)->confirmedSubPages;
    ASSERT_LT(cutAt, 40);
    const QJsonObject resumed = resumedRun(image);
    EXPECT_EQ(resumed[QStringLiteral("resumed_from")], cutAt - 1);
    EXPECT_EQ(FirmwareOf(family->Controller().Firmware()), ExpectedFirmware(File("fw.enc")));

    // Another image of the same size.
    cut();
    QByteArray other = File("fw.enc");
    other[0] = static_cast<char>(~other[0]);
    const QString otherImage = dir.filePath(QStringLiteral("other.enc"));
    QFile otherFile(otherImage);
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.write(other);
    otherFile.close();
    const QJsonObject full = resumedRun(otherImage);
    EXPECT_FALSE(full.contains(QStringLiteral("resumed_from")));
    EXPECT_LT(resumed[QStringLiteral("transmissions")].toInt(),
              full[QStringLiteral("transmissions")].toInt());

    // The same position answered by another controller.
    cut();
    FamilyConfig replaced;
    replaced.controller.serialNumberText = "KDT3502024000999";
    family = std::make_shared<SimulatedDeviceFamily>(replaced);
    EXPECT_FALSE(resumedRun(image).contains(QStringLiteral("resumed_from")));
}

// Ctrl-C is the operator's cancel: the run's journal goes. SIGTERM ends the program, not the run's purpose:
// the journal stays for the next run to go on from. Both end as cancelled.
TEST_F(CliRig, TheOperatorsCancelDropsTheJournalAndTheProgramsEndKeepsIt) {
    const QString image = Image(20);
    const QString journal = WriteJournalPath(dir.path(), QStringLiteral("COM1"), 0);
    const struct {
        const char* name;
        void (TCliSession::*end)();
        bool journalKept;
    } cases[] = {{"Ctrl-C", &TCliSession::Cancel, false}, {"SIGTERM", &TCliSession::Terminate, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCliSession cli(Options({"write", image, "--port", "COM1", "--mode", "reply"}), "COM1", Simulator(),
                        reporter, dir.path());
        cli.Start();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto j = LoadWriteJournal(journal);
                return j && j->confirmedSubPages >= 5;
            },
            std::chrono::seconds(30)));
        (cli.*c.end)();
        ASSERT_TRUE(WaitUntil([&] { return cli.Ended(); }, std::chrono::seconds(10)));
        EXPECT_EQ(cli.ExitCode(), exit_code::kCancelled);
        EXPECT_EQ(QFile::exists(journal), c.journalKept);
        QFile::remove(journal);
    }
}

// Three expanders through one call: one dial, one login, each written exact, one record each, and a summary
// naming them all. Asked for every expander, the empty positions are skipped, each after a short wait.
TEST_F(CliRig, SeveralExpandersThroughOneCall) {
    FamilyConfig config;
    config.modem.connectDelayMs = 100;
    config.SetExpandersPresent({1, 2, 3});
    family = std::make_shared<SimulatedDeviceFamily>(config);
    const QString image = Image(2);
    const auto countOf = [&](const std::vector<QJsonObject>& events, const QString& text) {
        return std::ranges::count_if(events,
                                     [&](const QJsonObject& e) { return e[QStringLiteral("text")] == text; });
    };
    EXPECT_EQ(RunOne(Options({"write", image, "--port", "COM2", "--dial", "123", "--password", "KDT350MD",
                              "--mode", "reply", "--device", "1-3", "--hangup"}),
                     SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
              exit_code::kDone);
    const QByteArray written = File("fw.enc");
    for (const std::uint8_t address : {0x20, 0x21, 0x22}) {
        const auto area = family->Expander(address)->Firmware().Bytes();
        ASSERT_GE(area.size(), static_cast<std::size_t>(written.size() - 256));
        // Page 1 lies first in the area.
        EXPECT_TRUE(std::equal(written.begin() + 256, written.end(), area.begin(),
                               [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            << int(address);
    }
    std::vector<QJsonObject> events = Events();
    EXPECT_EQ(countOf(events, modem_texts::kDialling), 1);
    EXPECT_EQ(countOf(events, QStringLiteral("Heslo OK")), 1);
    const auto summary = std::ranges::find_if(
        events, [](const QJsonObject& e) { return e[QStringLiteral("event")] == QStringLiteral("summary"); });
    ASSERT_NE(summary, events.end());
    const QJsonArray rows = (*summary)[QStringLiteral("devices")].toArray();
    ASSERT_EQ(rows.size(), 3);
    for (const QJsonValue& row : rows) {
        EXPECT_EQ(row[QStringLiteral("exit")], 0);
        EXPECT_FALSE(row[QStringLiteral("serial_number")].toString().isEmpty());
    }
    const QList<QByteArray> records = File(kServiceRecordFileName).trimmed().split('\n');
    ASSERT_EQ(records.size(), 3);
    QStringList devices;
    for (const QByteArray& line : records) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(record[QStringLiteral("result")], QStringLiteral("done"));
        devices << record[QStringLiteral("device")].toString();
    }
    EXPECT_EQ(devices.size(), 3);
    EXPECT_EQ(devices.removeDuplicates(), 0);

    // Every expander: positions 4-15 are empty and skipped.
    const std::size_t before = Events().size();
    QFile::remove(dir.filePath(QString::fromLatin1(kServiceRecordFileName)));
    CliOptions every = Options({"info", "--port", "COM1", "--mode", "reply", "--device", "expanders"});
    every.absentExpanderWait = std::chrono::milliseconds(300);
    EXPECT_EQ(RunOne(every, Simulator()), exit_code::kDone);
    events = Events();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_EQ(std::ranges::count_if(events,
                                    [](const QJsonObject& e) {
                                        return e[QStringLiteral("text")].toString().endsWith(
                                            QStringLiteral("did not answer: skipped"));
                                    }),
              12);
    EXPECT_EQ(File(kServiceRecordFileName).trimmed().split('\n').size(), 3);
}

// A rack of lines: one port fails, the other still completes.
TEST_F(CliRig, TwoPortsAtOnceOneFailing) {
    const CliOptions options =
        Options({"write", Image(1), "--port", "COM1", "--port", "COM2", "--mode", "pc"});
    const PortBackendFactory simulator = Simulator();
    const auto ports = [&](const QString& name) -> std::unique_ptr<PortBackend> {
        if (name.endsWith(QStringLiteral("COM2"))) {
            return RefusingPort(PortOpenError::Busy);
        }
        return simulator(name);
    };
    TCliSession first(options, "COM1", ports, reporter, dir.path());
    TCliSession second(options, "COM2", ports, reporter, dir.path());
    Run({&first, &second});
    EXPECT_EQ(first.ExitCode(), exit_code::kDone);
    EXPECT_EQ(second.ExitCode(), exit_code::kPort);
    EXPECT_EQ(File("KDT350Update.service.jsonl").count('\n'), 2);
}

// The modem settings through the simulated modem: read as the dialog would show them, then changed in the
// device and the configuration file in one command; a unit without a ring count changes nothing at all.
TEST_F(CliRig, ModemSettingsAreReadAndWrittenThroughTheModem) {
    FamilyConfig config;
    config.modem.connectDelayMs = 100;
    family = std::make_shared<SimulatedDeviceFamily>(config);
    const PortBackendFactory modem = SimulatorPortFactory(family, true, LinePacing::Instant);
    const QStringList dial{"--port", "COM2", "--dial", "123", "--password", "KDT350MD"};
    // "Dle PC" on the tick alone (the controller does not prompt): the command starts once the login's
    // handling has ended, which takes the tick back.
    EXPECT_EQ(RunOne(Options(QStringList{"modem-settings", "--mode", "pc"} + dial), modem, "COM2"),
              exit_code::kDone);
    const QJsonObject read = Events().back();
    ASSERT_EQ(read[QStringLiteral("text")].toString().toStdString(), "modem settings read");
    EXPECT_EQ(read[QStringLiteral("number")], QStringLiteral("123"));
    EXPECT_EQ(read[QStringLiteral("software")], QStringLiteral("2.12 MLINK350"));
    EXPECT_EQ(read[QStringLiteral("expanders")], 1);
    EXPECT_EQ(read[QStringLiteral("rings")], 3);
    EXPECT_EQ(read[QStringLiteral("at1")], QString());

    EXPECT_EQ(RunOne(Options(QStringList{"modem-settings", "--mode", "reply", "--expanders", "4", "--rings",
                                         "5", "--at1", "ats0=2", "--dialling", "pulse"} +
                             dial),
                     modem, "COM2"),
              exit_code::kDone);
    EXPECT_EQ(Events().back()[QStringLiteral("text")], QStringLiteral("modem settings written"));
    const SimulatedModemLinkUnit& unit = family->ModemLinkUnit();
    EXPECT_EQ(unit.ExpanderCount(), 4);
    EXPECT_EQ(unit.RingCount(), 5);
    std::vector<std::uint8_t> command = AtCommandRecord("ATS0=2");
    command.resize(32);
    EXPECT_TRUE(std::ranges::equal(unit.CommandRecord(1), command));
    EXPECT_FALSE(unit.WriteEnabled()) << "write access is withdrawn after the writes";
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    EXPECT_EQ(ReadIniValue(ini, "Modem", "Volba", TIniValueType::Text, QString()).toString(),
              modem_config::kPulsni);
    const QJsonObject record =
        QJsonDocument::fromJson(File("KDT350Update.service.jsonl").split('\n').at(1)).object();
    EXPECT_EQ(record[QStringLiteral("action")], QStringLiteral("modem-settings"));
    EXPECT_EQ(record[QStringLiteral("result")], QStringLiteral("done"));

    config.modemLink = ModemLinkUnitConfig::Software211();
    family = std::make_shared<SimulatedDeviceFamily>(config);
    EXPECT_EQ(
        RunOne(Options(QStringList{"modem-settings", "--mode", "reply", "--rings", "2", "--expanders", "7"} +
                       dial),
               SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
        exit_code::kDeviceRefused);
    EXPECT_EQ(family->ModemLinkUnit().ExpanderCount(), 1) << "nothing is written when not all of it can be";
}

// The unit confirms with what it holds: a setting it holds otherwise than written ends the command as
// refused, naming what it holds, once the other writes are done and write access is withdrawn.
TEST_F(CliRig, AModemSettingTheUnitConfirmsOtherwiseEndsAsRefused) {
    FamilyConfig config;
    config.modem.connectDelayMs = 100;
    config.modemLink.stuckSettingsByte = SimulatedModemLinkUnit::kRingCountAddress;
    family = std::make_shared<SimulatedDeviceFamily>(config);
    EXPECT_EQ(RunOne(Options({"modem-settings", "--mode", "reply", "--rings", "5", "--expanders", "4",
                              "--port", "COM2", "--dial", "123", "--password", "KDT350MD"}),
                     SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
              exit_code::kDeviceRefused);
    EXPECT_EQ(
        Events().back()[QStringLiteral("text")],
        QStringLiteral("Zařízení potvrdilo jinou hodnotu, než byla zapsána: Počet zvonění: 3 (zapsáno 5)"));
    EXPECT_EQ(family->ModemLinkUnit().ExpanderCount(), 4);
    EXPECT_FALSE(family->ModemLinkUnit().WriteEnabled());
}

// A unit set up otherwise may hold a longer command than the command line takes: it is reported whole, and
// left as it is when the other command changes.
TEST_F(CliRig, ALongerCommandTheUnitHoldsIsReportedWholeAndLeftAlone) {
    const std::string thirty = "AT&F&C1&D2S0=1X4M0L0E0Q0V1W2X3";
    FamilyConfig config;
    config.modem.connectDelayMs = 100;
    // What the unit keeps of it: the length byte, the text and CR fill the 32 bytes.
    config.modemLink.command1Record = {0x20};
    config.modemLink.command1Record.insert(config.modemLink.command1Record.end(), thirty.begin(),
                                           thirty.end());
    config.modemLink.command1Record.push_back('\r');
    family = std::make_shared<SimulatedDeviceFamily>(config);
    EXPECT_EQ(RunOne(Options({"modem-settings", "--mode", "reply", "--at2", "atz", "--port", "COM2", "--dial",
                              "123", "--password", "KDT350MD"}),
                     SimulatorPortFactory(family, true, LinePacing::Instant), "COM2"),
              exit_code::kDone);
    EXPECT_EQ(Events().back()[QStringLiteral("at1")], QString::fromStdString(thirty));
    EXPECT_EQ(Events().back()[QStringLiteral("at2")], QStringLiteral("ATZ"));
    EXPECT_TRUE(
        std::ranges::equal(family->ModemLinkUnit().CommandRecord(1), config.modemLink.command1Record));
}

// Without --dial only the configuration file is concerned: no port is opened for it.
TEST_F(CliRig, ModemSettingsOfThePcNeedNoPort) {
    const PortBackendFactory refusing = RefusingPorts();
    EXPECT_EQ(
        RunOne(Options({"modem-settings", "--port", "COM1", "--number", "0601", "--mute", "yes"}), refusing),
        exit_code::kDone);
    const QJsonObject written = Events().back();
    EXPECT_EQ(written[QStringLiteral("number")], QStringLiteral("0601"));
    EXPECT_EQ(written[QStringLiteral("mute")], true);
    EXPECT_FALSE(written.contains(QStringLiteral("expanders")));
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    EXPECT_EQ(ReadIniValue(ini, "Modem", "Cislo", TIniValueType::Text, QString()).toString(),
              QStringLiteral("0601"));
}

// The dial and the modem settings of the PC keep their values in the configuration file: one that cannot
// take them ends the session with the usage code, before anything is dialled.
TEST_F(CliRig, AConfigurationThatCannotKeepTheNumberOrTheSettingsEndsWithTheUsageCode) {
    const QString ini = dir.filePath(QStringLiteral("KDT350Update.ini"));
    WriteIniValue(ini, "Modem", "Cislo", TIniValueType::Text, QStringLiteral("555"));
    ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner));
    const PortBackendFactory refusing = RefusingPorts();
    EXPECT_EQ(RunOne(Options({"info", "--port", "COM2", "--dial", "123", "--password", "KDT350MD"}), refusing,
                     QStringLiteral("COM2")),
              exit_code::kUsage);
    EXPECT_TRUE(Events().back()[QStringLiteral("text")].toString().startsWith(
        QStringLiteral("the number to dial cannot be stored")));

    EXPECT_EQ(RunOne(Options({"modem-settings", "--port", "COM1", "--number", "0601"}), refusing),
              exit_code::kUsage);
    EXPECT_EQ(
        Events().back()[QStringLiteral("text")].toString(),
        QStringLiteral("Nastavení modemu nelze uložit do souboru %1!").arg(QDir::toNativeSeparators(ini)));
    EXPECT_EQ(ReadIniValue(ini, "Modem", "Cislo", TIniValueType::Text, QString()).toString(),
              QStringLiteral("555"));
}

// The trace of a login never shows the password, nor the check byte summed over it.
TEST(WireTrace, DecodesTelegramsAndHidesThePassword) {
    const TelegramBytes read =
        BuildMemoryTelegram(0x20, wire::kPcMemoryAddress, false, wire::kGroupMemory, 0x400003, 72);
    const QString readLine = TWireTrace::Describe(read, true);
    EXPECT_TRUE(readLine.startsWith(QStringLiteral("[A6 20 F0 5A 03 "))) << readLine.toStdString();
    EXPECT_TRUE(readLine.endsWith(
        QStringLiteral("] memory 0xF0->0x20 group 0x50 address 0x400003 n 72 data 0 read kind 2")))
        << readLine.toStdString();
    const std::vector<std::uint8_t> password{'K', 'D', 'T', '3', '5', '0', 'M', 'D'};
    const TelegramBytes login =
        BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 2, 0, password);
    const QString line = TWireTrace::Describe(login, true);
    EXPECT_FALSE(line.contains(QStringLiteral("4B 44"))) << line.toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("[A5 14 3F 0A")));
    EXPECT_TRUE(line.contains(QStringLiteral("** ** ** ** ** ** ** ** **]")));
    EXPECT_TRUE(line.endsWith(QStringLiteral("access 2 address 0x0000 e 8 data 8 write ********")));
}

} // namespace
