#include "session/session.h"

#include "simulator/simulator_port_backend.h"
#include "tests/support/image_file.h"
#include "tests/support/qt_app.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"
#include "update/write_estimate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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

// The estimate follows the link: the port's rate on the direct line, the connect speed through a modem.
TEST_F(SessionRig, TheWriteEstimateIsAtTheLinksRate) {
    ASSERT_TRUE(session->OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); }));
    const auto at = [](std::uint32_t baud) { return EstimateWriteMs({40, 130, true, false, baud, false}); };
    EXPECT_EQ(session->EstimateWriteMs(40, true), at(TKomunikace::kDirectBaud));
    session->Engine().SetLinkRate(2400);
    EXPECT_EQ(session->EstimateWriteMs(40, true), at(2400));
    EXPECT_GT(at(2400), at(TKomunikace::kDirectBaud));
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

} // namespace
