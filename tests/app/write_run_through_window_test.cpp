#include "tests/app/main_form_rig.h"

#include "ports/configured_port_backends.h"

#include "common/cp1250.h"
#include "simulator/simulator_port_backend.h"
#include "tests/e2e/expected_firmware.h"
#include "update/write_journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <algorithm>

namespace {

// The window wires the engine, the dispatch, the send tick, the LED and the firmware update together: a run
// started from its buttons ends with the image in the controller.
TEST_F(MainFormRig, AWriteRunFromTheButtonsPutsTheImageIntoTheController) {
    const auto family = std::make_shared<SimulatedDeviceFamily>();
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    const QString image = WriteImage(1);
    MakeForm(SimulatorPortFactory(family, false, LinePacing::Instant));
    const TLedIndicator* led = Find<TLedIndicator>("Led_Prijem");
    const QLabel* timeLeft = Find<QLabel>("Lbl_Zbyva");

    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    EXPECT_TRUE(timeLeft->text().startsWith(QStringLiteral("Zbývá "))) << "the estimate shows at the click";
    EXPECT_TRUE(WaitUntil([&] { return led->Value(); }, std::chrono::seconds(10)))
        << "a reply lights the LED";
    EXPECT_TRUE(WaitUntil([&] { return !led->Value(); }, std::chrono::seconds(10))) << "and the flash ends";
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QStringLiteral("KDT350 SW 3.41"));
    EXPECT_EQ(timeLeft->text(), QString()) << "a run that has ended has no time left";

    // One image page: it lies in the first slot, the parity page behind it.
    const QByteArray written = Bytes(image);
    const auto area = family->Controller().Firmware().Bytes();
    ASSERT_GE(area.size(), static_cast<std::size_t>(written.size()));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), area.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_TRUE(Bytes(LogPath()).contains(
        UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));

    // The window keeps the same service history as the command line.
    const QJsonObject record =
        QJsonDocument::fromJson(Bytes(dir.filePath(QStringLiteral("KDT350Update.service.jsonl")))).object();
    EXPECT_EQ(record[QStringLiteral("action")].toString(), QStringLiteral("write"));
    EXPECT_EQ(record[QStringLiteral("result")].toString(), QStringLiteral("done"));
    EXPECT_EQ(record[QStringLiteral("port")].toString(), QStringLiteral("COM1"));
    EXPECT_EQ(record[QStringLiteral("image")].toString(), QStringLiteral("fw.enc"));
    EXPECT_EQ(record[QStringLiteral("sub_pages")].toInt(), 4);
    EXPECT_EQ(record[QStringLiteral("mismatches")].toInt(), 0);
    EXPECT_EQ(record[QStringLiteral("verify")].toBool(), true);
    EXPECT_GE(record[QStringLiteral("transmissions")].toInt(), 9) << "identification, four writes and reads";
    EXPECT_EQ(record[QStringLiteral("identification")].toArray().first().toString(),
              QStringLiteral("KDT350 SW 3.41"));
}

// The window closed in the middle of a run and opened again on the same image and controller: it asks, and
// on "Ano" the run goes on where it stood and the controller ends exact.
TEST_F(MainFormRig, ARunCutByClosingTheWindowGoesOnAfterTheQuestion) {
    const auto family = std::make_shared<SimulatedDeviceFamily>();
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    const QString image = WriteImage(6);
    const QString journal = WriteJournalPath(dir.path(), QStringLiteral("COM1"), 0);
    MakeForm(SimulatorPortFactory(family, false, LinePacing::Instant));
    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto j = LoadWriteJournal(journal);
            return j && j->confirmedSubPages >= 4;
        },
        std::chrono::seconds(30)));
    form->close();
    form.reset();
    const int cutAt = LoadWriteJournal(journal)->confirmedSubPages;

    dialogs.askAnswers = {true};
    MakeForm(SimulatorPortFactory(family, false, LinePacing::Instant));
    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(
        dialogs.questions.front().contains(QStringLiteral("přerušen po %1 z 14 podstránek").arg(cutAt)))
        << dialogs.questions.front().toStdString();
    EXPECT_EQ(FirmwareOf(family->Controller().Firmware()), ExpectedFirmware(Bytes(image)));
    const QJsonObject record =
        QJsonDocument::fromJson(
            Bytes(dir.filePath(QStringLiteral("KDT350Update.service.jsonl"))).trimmed().split('\n').last())
            .object();
    EXPECT_EQ(record[QStringLiteral("resumed_from")].toInt(), cutAt - 1);
    EXPECT_FALSE(QFile::exists(journal));
}

// An installed window keeps its configuration and its records apart: the configuration read from and
// written to its folder, the log and the service record in the state folder, and nothing anywhere else.
TEST_F(MainFormRig, AnInstalledWindowWritesOnlyIntoItsConfigurationAndStateFolders) {
    const FileLocations files{dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("state"))};
    WriteFile(files.configFolder + QStringLiteral("/KDT350Update.ini"), "[Program]\r\nCekej na vyzvu=1\r\n");
    QDir().mkpath(files.stateFolder);
    const QString image = WriteImage(1);
    const auto family = std::make_shared<SimulatedDeviceFamily>();
    form = std::make_unique<TMainForm>(files, dialogs,
                                       SimulatorPortFactory(family, false, LinePacing::Instant), clock);
    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    form->close();
    form.reset();

    EXPECT_EQ(QDir(files.configFolder).entryList(QDir::Files),
              QStringList{QStringLiteral("KDT350Update.ini")});
    EXPECT_EQ(
        QDir(files.stateFolder).entryList(QDir::Files),
        (QStringList{QStringLiteral("KDT350Update.log"), QStringLiteral("KDT350Update.service.jsonl")}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// "Dle PC" stays what it shows: a finished run switches the send tick off, and the next run, info read or
// update start switches it on again, so they complete against a controller that never prompts.
TEST_F(MainFormRig, InDlePcWhatFollowsACompletedRunStillSends) {
    const auto family = std::make_shared<SimulatedDeviceFamily>(); // no prompts
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    MakeForm(SimulatorPortFactory(family, false, LinePacing::Instant));
    ChooseImage(WriteImage(1));
    for (std::size_t run = 1; run <= 2; ++run) {
        Click("Btn_ZapsatProgram");
        ASSERT_TRUE(WaitUntil([&] { return dialogs.boxes.size() == run; }, std::chrono::seconds(30)))
            << "run " << run;
        EXPECT_EQ(dialogs.boxes.back().text, QStringLiteral("Program byl úpěšně nahrán do regulátoru!"));
        EXPECT_EQ(form->Engine()->TelegramCount(), 0) << "a finished run leaves nothing to send";
        EXPECT_TRUE(form->SendTimerEnabled()) << "\"Dle PC\" ticks on";
    }

    Click("Btn_NactiInfo");
    ASSERT_TRUE(WaitUntil([&] { return Find<QAbstractButton>("Btn_NactiInfo")->isEnabled(); },
                          std::chrono::seconds(30)));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QStringLiteral("KDT350 SW 3.41"));

    const QList<QByteArray> records =
        Bytes(dir.filePath(QStringLiteral("KDT350Update.service.jsonl"))).trimmed().split('\n');
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(records[2]).object()[QStringLiteral("action")].toString(),
              QStringLiteral("info"));
}

// Reply-paced sending from the configuration: the run completes with every sub-page sent once.
TEST_F(MainFormRig, AReplyPacedRunSendsEachTelegramOnce) {
    const auto family = std::make_shared<SimulatedDeviceFamily>();
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\nOdesilat po odpovedi=1\r\n");
    const QString image = WriteImage(2);
    MakeForm(SimulatorPortFactory(family, false, LinePacing::LineRate));
    ChooseImage(image);
    Find<QAbstractButton>("Chk_VerifikujZapis")->setChecked(false);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    // Two sub-pages for each of the two image pages and the parity page.
    std::vector<TelegramBytes> writes;
    std::ranges::copy_if(family->ReceivedTelegrams(), std::back_inserter(writes),
                         [](const TelegramBytes& t) { return DecodeMemoryTelegram(t)->dataFlag; });
    EXPECT_EQ(writes.size(), 2u * 3u);
    std::ranges::sort(writes);
    EXPECT_EQ(std::ranges::adjacent_find(writes), writes.end()) << "a sub-page was sent twice";
}

// As a newcomer meets it: COM1 mapped to the simulator in the configuration file, the line paced at 4800 Bd,
// the controller prompting in the default sending mode "Dle výzvy". The rig's clock has bit 31 set, as on a
// PC up for more than 24.9 days.
TEST_F(MainFormRig, AWriteRunOnAPortMappedToTheSimulatorCompletesAndIsLogged) {
    WriteIni("[Porty]\r\nCOM1=simulator\r\n");
    const QString image = WriteImage(1);
    MakeForm(ConfiguredPortBackends(IniPath())); // what the program installs
    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    const QByteArray log = Bytes(LogPath());
    EXPECT_TRUE(log.contains(UnicodeToCp1250(QStringLiteral("Zahájen zápis programu do regulátoru"))));
    EXPECT_TRUE(
        log.contains(UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));
}

} // namespace
