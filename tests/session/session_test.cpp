#include "session/session.h"

#include "serial/manual_clock.h"
#include "serial/recording_port_backend.h"
#include "simulator/device_telegrams.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"
#include "update/update_texts.h"
#include "update/write_estimate.h"
#include "update/write_journal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A session on the simulated family over an instant direct line, its send tick on a Qt timer as the command
// line has it, and the typed ends of its jobs collected.
class SessionRig : public ::testing::Test {
protected:
    SessionRig() {
        EnsureQtApp();
        TSessionEvents events;
        events.jobEnded = [this](const TFirmwareUpdate::JobEnd& end) { ends.push_back(end.outcome); };
        session = std::make_unique<TSession>(
            TSessionSetup{window, window, passwordPrompt, settingsPrompt, MillisecondClock::System(),
                          SimulatorPortFactory(family, false, LinePacing::Instant), dir.path() + u'/',
                          dir.filePath(QStringLiteral("KDT350Update.ini")), 130, QString(), 500},
            std::move(events));
        session->Engine().SetSendingMode(SendingMode::ByPc);
        session->Engine().SetSendTickSwitch([this](bool on) { on ? tick.start() : tick.stop(); });
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [this] { session->Engine().SendTick(); });
    }

    QString Image(int pages) { return WriteImageFile(dir.filePath(QStringLiteral("fw.enc")), pages); }
    std::vector<QJsonObject> Records() const {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("KDT350Update.service.jsonl")));
        std::vector<QJsonObject> records;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    records.push_back(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return records;
    }
    bool JobEnds() {
        const std::size_t before = ends.size();
        return WaitUntil([&] { return ends.size() > before; }, std::chrono::seconds(30));
    }

    QTemporaryDir dir;
    std::shared_ptr<SimulatedDeviceFamily> family = std::make_shared<SimulatedDeviceFamily>();
    RecordingMainWindow window;
    RecordingPasswordPrompt passwordPrompt;
    RecordingModemSettingsPrompt settingsPrompt;
    std::vector<TFirmwareUpdate::JobEnd::Outcome> ends;
    QTimer tick;
    std::unique_ptr<TSession> session;
};

// One record per action, named from the one table the window and the command line share; a run given up
// by its front end keeps the reason it was given up for, and an action whose job recorded itself is not
// recorded twice.
TEST_F(SessionRig, EveryActionLeavesOneRecord) {
    using Outcome = TFirmwareUpdate::JobEnd::Outcome;
    ASSERT_TRUE(session->OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));

    session->ReadInfo();
    ASSERT_TRUE(JobEnds());
    session->RecordEnd(ServiceAction::Info, QStringLiteral("not again"));

    window.checked[Control::Chk_VerifikujZapis] = false;
    window.fileAnswer = Image(2);
    session->Update().Btn_SouborClick();
    session->StartWrite();
    ASSERT_TRUE(JobEnds());

    session->StartWrite();
    ASSERT_TRUE(session->WriteRunning());
    session->AbandonWrite(QStringLiteral("no progress for 30 s"));

    session->BeginAction();
    session->RecordEnd(ServiceAction::ModemSettings, QStringLiteral("done"));

    EXPECT_EQ(ends, (std::vector<Outcome>{Outcome::Done, Outcome::Done, Outcome::Cancelled}));
    const std::vector<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 4u);
    const QString expected[][2] = {
        {"info", "done"}, {"write", "done"}, {"write", "no progress for 30 s"}, {"modem-settings", "done"}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i][QStringLiteral("action")].toString(), expected[i][0]) << i;
        EXPECT_EQ(records[i][QStringLiteral("result")].toString(), expected[i][1]) << i;
        EXPECT_EQ(records[i][QStringLiteral("port")].toString(), QStringLiteral("COM1")) << i;
    }
    EXPECT_GT(records[1][QStringLiteral("sub_pages")].toInt(), 0) << "a write's counts come with its end";
}

// A run cut by anything but the operator leaves its journal; the next run of the same image into the same
// device is offered to go on. "Ne" writes everything again; "Ano" goes on from the last confirmed sub-page,
// written once more, with the gauge where the cut run left it. A run that completes, or that the operator
// cancels, leaves nothing to go on from.
TEST_F(SessionRig, ACutRunGoesOnFromItsJournalOnlyWhenTheOperatorSaysAno) {
    ASSERT_TRUE(session->OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    window.fileAnswer = Image(4);
    session->Update().Btn_SouborClick();
    const QString journal = WriteJournalPath(dir.path(), QStringLiteral("COM1"), 0);
    const auto confirmed = [&] {
        const auto j = LoadWriteJournal(journal);
        return j ? j->confirmedSubPages : 0;
    };
    const auto cutAfter = [&](int subPages) {
        session->StartWrite();
        ASSERT_TRUE(WaitUntil([&] { return confirmed() >= subPages; }, std::chrono::seconds(30)));
        session->AbandonWrite(QStringLiteral("the program ended"));
        ASSERT_FALSE(session->WriteRunning());
    };
    const auto questions = [&] {
        return std::count_if(window.boxes.begin(), window.boxes.end(),
                             [](const auto& b) { return b.question; });
    };

    cutAfter(3);
    const int cutAt = confirmed();
    window.askAnswers = {false};
    session->StartWrite();
    ASSERT_TRUE(JobEnds());
    ASSERT_EQ(questions(), 1);
    const QJsonObject full = Records().back();
    const int subPages = full[QStringLiteral("sub_pages")].toInt();
    const auto question =
        std::find_if(window.boxes.begin(), window.boxes.end(), [](const auto& b) { return b.question; });
    EXPECT_EQ(question->text.toStdString(),
              QStringLiteral("Předchozí zápis tohoto souboru do zařízení byl přerušen po %1 z %2 podstránek. "
                             "Pokračovat od místa přerušení?")
                  .arg(cutAt)
                  .arg(subPages)
                  .toStdString());
    EXPECT_FALSE(full.contains(QStringLiteral("resumed_from")));
    EXPECT_FALSE(QFile::exists(journal)) << "a completed run leaves no journal";

    cutAfter(5);
    const int secondCut = confirmed();
    window.askAnswers = {true};
    window.log.clear();
    session->StartWrite();
    ASSERT_TRUE(JobEnds());
    EXPECT_EQ(questions(), 2);
    const QJsonObject resumed = Records().back();
    EXPECT_EQ(resumed[QStringLiteral("result")], QStringLiteral("done"));
    EXPECT_EQ(resumed[QStringLiteral("resumed_from")], secondCut - 1);
    EXPECT_LT(resumed[QStringLiteral("transmissions")].toInt(),
              full[QStringLiteral("transmissions")].toInt());
    EXPECT_EQ(window.gaugeProgress, 1 + subPages)
        << "the identification and every sub-page, as after a full run";
    EXPECT_TRUE(window.log.contains(
        update_texts::kLogResumed +
        TFirmwareUpdate::ReadBackMismatch{(secondCut - 1) / 2, (secondCut - 1) % 2, 0}.Position()));
    EXPECT_FALSE(QFile::exists(journal));

    session->StartWrite();
    ASSERT_TRUE(WaitUntil([&] { return confirmed() >= 2; }, std::chrono::seconds(30)));
    session->Update().Btn_PrerusitClick();
    EXPECT_FALSE(QFile::exists(journal)) << "the operator's cancel leaves nothing to go on from";
}

// The estimate follows the link: the port's rate on the direct line, the connect speed through a modem.
TEST_F(SessionRig, TheWriteEstimateIsAtTheLinksRate) {
    ASSERT_TRUE(session->OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    const auto at = [](std::uint32_t baud) {
        WriteWork work;
        work.verify = true;
        work.subPagesLeft = SubPagesOf(40, 130);
        return EstimateWriteMs(work, WriteLine{baud, WritePacing::Tick, 350, std::nullopt, 5});
    };
    EXPECT_EQ(session->EstimateWriteMs(40, true), at(TKomunikace::kDirectBaud));
    session->Engine().SetLinkRate(2400);
    EXPECT_EQ(session->EstimateWriteMs(40, true), at(2400));
    EXPECT_GT(at(2400), at(TKomunikace::kDirectBaud));
}

// In "Dle výzvy" the run goes at the controller's pace: once its prompts have been seen, the estimate is
// reckoned at their period rather than at the send tick's.
TEST_F(SessionRig, TheEstimateFollowsThePromptsSeen) {
    constexpr std::uint32_t kPromptPeriodMs = 700;
    FamilyConfig config;
    config.prompts.periodMs = kPromptPeriodMs;
    TSession prompted(
        TSessionSetup{
            window, window, passwordPrompt, settingsPrompt, MillisecondClock::System(),
            SimulatorPortFactory(std::make_shared<SimulatedDeviceFamily>(config), false, LinePacing::Instant),
            dir.path() + u'/', dir.filePath(QStringLiteral("KDT350Update.ini")), 130, QString(), 500},
        {});
    prompted.Engine().SetSendingMode(SendingMode::ByPrompt);
    ASSERT_TRUE(prompted.OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    const std::uint32_t unseen = prompted.EstimateWriteMs(4, false);
    ASSERT_TRUE(
        WaitUntil([&] { return prompted.EstimateWriteMs(4, false) != unseen; }, std::chrono::seconds(10)))
        << "the prompts should have been seen";
    WriteWork work;
    work.subPagesLeft = SubPagesOf(4, 130);
    const auto at = [&](std::optional<std::uint32_t> periodMs) {
        return static_cast<double>(
            EstimateWriteMs(work, WriteLine{4800, WritePacing::Prompt, 350, periodMs, 5}));
    };
    EXPECT_EQ(unseen, at(std::nullopt)) << "a prompt a tick, until seen";
    // The prompts' gaps as measured on the line lie within a few milliseconds of the period.
    EXPECT_NEAR(prompted.EstimateWriteMs(4, false), at(kPromptPeriodMs), at(kPromptPeriodMs) * 0.03);
}

// The time left is shown at the click, after the identification and after every sub-page, none once the
// run has ended.
TEST_F(SessionRig, ARunShowsItsTimeLeftAtEveryStepAndNoneOnceOver) {
    ASSERT_TRUE(session->OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    window.checked[Control::Chk_VerifikujZapis] = false;
    window.fileAnswer = Image(1);
    session->Update().Btn_SouborClick();
    const std::uint32_t estimate = session->EstimateWriteMs(1, false);
    session->StartWrite();
    ASSERT_TRUE(JobEnds());

    const auto& shown = window.timeLeftHistory;
    ASSERT_EQ(shown.size(), 1u + 1u + 4u + 1u);
    ASSERT_TRUE(shown.front());
    EXPECT_NEAR(*shown.front(), estimate, estimate / 100.0) << "the click shows the whole run's estimate";
    for (std::size_t i = 1; i + 1 < shown.size(); ++i) {
        ASSERT_TRUE(shown[i]) << i;
        EXPECT_LE(*shown[i], *shown[i - 1]) << "the time left grew at step " << i;
    }
    EXPECT_EQ(shown[shown.size() - 2], 0u) << "nothing is left after the last sub-page";
    EXPECT_FALSE(shown.back());
}

// The modem settings end in a typed end, the PC's part stored or not, and leave one record named after the
// action either way; without a link the record names no device.
TEST_F(SessionRig, TheModemSettingsEndTypedAndRecorded) {
    std::vector<TSessionEvents::ModemSettingsEnd> settingsEnds;
    TSessionEvents events;
    events.modemSettingsEnded = [&](const auto& end) { settingsEnds.push_back(end); };
    const QString unwritable = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    for (const QString& ini : {dir.filePath(QStringLiteral("KDT350Update.ini")), unwritable}) {
        TSession settingsSession(TSessionSetup{window,
                                               window,
                                               passwordPrompt,
                                               settingsPrompt,
                                               MillisecondClock::System(),
                                               {},
                                               dir.path() + u'/',
                                               ini,
                                               130,
                                               QString(),
                                               500},
                                 events);
        settingsPrompt.answer = RecordingModemSettingsPrompt::Accept(
            [](ModemSettingsValues& values) { values.cislo = QStringLiteral("123"); });
        settingsSession.OpenModemSettings();
        ASSERT_EQ(window.modemSettingsMessages, settingsEnds.size() + 1)
            << "the dialog waits for its message";
        settingsSession.HandleModemSettingsMessage();
    }
    ASSERT_EQ(settingsEnds.size(), 2u);
    EXPECT_TRUE(settingsEnds[0].pcStored);
    EXPECT_FALSE(settingsEnds[1].pcStored);
    const std::vector<QJsonObject> records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (const QJsonObject& record : records) {
        EXPECT_EQ(record[QStringLiteral("action")].toString(), QStringLiteral("modem-settings"));
        EXPECT_TRUE(record[QStringLiteral("device")].toString().isEmpty());
    }
    EXPECT_EQ(records[0][QStringLiteral("result")].toString(), QStringLiteral("done"));
    EXPECT_NE(records[1][QStringLiteral("result")].toString(), QStringLiteral("done"));
}

// The wire trace marks a reply that moved nothing with the reason, before any handler has seen it, and
// leaves the lines of everything else as they were.
TEST(SessionTrace, AReplyThatMovedNothingIsMarkedWithTheReason) {
    EnsureQtApp();
    QTemporaryDir dir;
    const auto line = std::make_shared<RecordedPortLine>();
    RecordingMainWindow window;
    RecordingPasswordPrompt passwordPrompt;
    RecordingModemSettingsPrompt settingsPrompt;
    ManualClock clock{0x80001000u};
    const QString trace = dir.filePath(QStringLiteral("trace.txt"));
    TSession session(TSessionSetup{window, window, passwordPrompt, settingsPrompt, clock,
                                   RecordingPortBackend::FactoryFor(line), dir.path() + u'/',
                                   dir.filePath(QStringLiteral("KDT350Update.ini")), 130, trace, 500},
                     {});
    ASSERT_TRUE(session.OpenDirectPort());
    const auto receive = [&](const TelegramBytes& telegram) {
        line->Feed(telegram);
        session.Engine().Driver().Poll();
    };
    receive({0x00}); // what the opening left in the receiver

    const TelegramBytes stray =
        MemoryReply(0x21, wire::kGroupMemory, true, 0x400000, std::vector<std::uint8_t>(26, 0x5A));
    receive(stray);
    session.ReadInfo();
    session.Engine().SendStep();
    receive(stray);
    std::vector<std::uint8_t> block(64, 0);
    const std::string software = "KDT350 SW 9.99";
    std::ranges::copy(software, block.begin());
    const TelegramBytes identification =
        MemoryReply(wire::kControllerAddress, wire::kGroupIdentification, false, 0, block);
    receive(identification);
    receive(MemoryPrompt(wire::kControllerAddress));

    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList received;
    for (const QString& traced : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (traced.contains(u'<')) {
            received << traced.mid(traced.indexOf(u'<'));
        }
    }
    const QString strayLine = TWireTrace::Describe(stray, false);
    EXPECT_EQ(received, (QStringList{strayLine + QStringLiteral(", ignored: nothing awaited"),
                                     strayLine + QStringLiteral(", ignored: answers another request"),
                                     TWireTrace::Describe(identification, false),
                                     TWireTrace::Describe(MemoryPrompt(wire::kControllerAddress), false)}));
    EXPECT_EQ(window.InfoLabelText(InfoLabel::Software), QStringLiteral("KDT350 SW 9.99"))
        << "the unmarked reply was taken";
}

// On a clean line no telegram goes twice, the first included: the answer to the first telegram after the
// port opened is no noise of the opening. The send tick and the port's polling are played on a manual clock,
// each tick's reply handled before the next.
TEST(SessionLine, AWriteRunSendsEachTelegramOnceTheFirstIncluded) {
    EnsureQtApp();
    QTemporaryDir dir;
    ManualClock clock{0x80001000u};
    const auto family = std::make_shared<SimulatedDeviceFamily>(FamilyConfig{}, clock);
    RecordingMainWindow window;
    RecordingPasswordPrompt passwordPrompt;
    RecordingModemSettingsPrompt settingsPrompt;
    std::vector<TFirmwareUpdate::JobEnd::Outcome> ends;
    TSessionEvents events;
    events.jobEnded = [&](const TFirmwareUpdate::JobEnd& end) { ends.push_back(end.outcome); };
    TSession session(TSessionSetup{window, window, passwordPrompt, settingsPrompt, clock,
                                   SimulatorPortFactory(family, false, LinePacing::Instant),
                                   dir.path() + u'/', dir.filePath(QStringLiteral("KDT350Update.ini")), 130,
                                   QString(), 500},
                     std::move(events));
    ASSERT_TRUE(session.OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    session.Engine().SetSendingMode(SendingMode::ByPc);
    window.checked[Control::Chk_VerifikujZapis] = false;
    const QString image = dir.filePath(QStringLiteral("fw.enc"));
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 256, '\x5a'));
    file.close();
    window.fileAnswer = image;
    session.Update().Btn_SouborClick();
    session.StartWrite();

    for (int tick = 0; tick < 100 && ends.empty(); ++tick) {
        session.Engine().SendTick();
        // DTR settles, the telegram leaves, the reply is read.
        for (int ms = 0; ms < 10; ++ms) {
            clock.Advance(1);
            session.Engine().ServiceLine();
            session.Engine().Driver().Poll();
        }
        clock.Advance(340);
    }
    ASSERT_EQ(ends, std::vector<TFirmwareUpdate::JobEnd::Outcome>{TFirmwareUpdate::JobEnd::Outcome::Done});
    // The identification, then two sub-pages for each of the two image pages and the parity page.
    EXPECT_EQ(family->ReceivedTelegrams().size(), 1u + 2u * 3u);
}

} // namespace
