/*
 * Checks how the main window starts from the KDT350Update.ini in its own folder. With no file, or
 * one that cannot be read, the defaults apply. Otherwise the stored port number, packet length,
 * sending mode, reply pacing, modem box, device and image folder are applied, and the matching
 * port is opened. Each case writes an ini, builds a form through MainFormRig and reads the
 * controls, engine and recorded port. It then resets the form before the next case.
 */
#include "tests/app/main_form_rig.h"

#include <QCheckBox>

namespace {

// These are the port names the form is expected to open, written as Windows device paths.
const QString kCom1 = QStringLiteral("\\\\.\\COM1");
const QString kCom2 = QStringLiteral("\\\\.\\COM2");

TEST_F(MainFormRig, WithoutAConfigurationFileTheToolStartsOnItsDefaults) {
    TMainForm& window = MakeForm();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("KDT350 - update programu v1.4"));
    EXPECT_EQ(Find<QComboBox>("Cmb_ComPort")->currentText(), QStringLiteral("Com 1"));
    // Port list position 0 means COM1 is opened once at start.
    EXPECT_EQ(openedPorts, QStringList{kCom1});
    EXPECT_TRUE(line->open);
    EXPECT_EQ(line->settings.baudRate, 4800u);
    EXPECT_FALSE(Find<QCheckBox>("Chk_SpojeniPresModem")->isChecked());
    EXPECT_EQ(Find<TRadioGroup>("Rgp_Odesilani")->ItemIndex(), 0);
    EXPECT_FALSE(window.SendTimerEnabled());
    EXPECT_EQ(Find<QComboBox>("Cmb_Zarizeni")->currentText(), QStringLiteral("KDT350"));
    EXPECT_TRUE(window.IsVisible(Control::Chk_VerifikujZapis));
    // A packet length of 130 gives 2 sub-pages per page by default.
    EXPECT_EQ(window.PacketLength(), 130);
    EXPECT_EQ(window.SubPagesPerPage(), 2);
    EXPECT_EQ(window.FileLabel(), QString());
    EXPECT_EQ(window.InfoLabelText(InfoLabel::IdZarizeni), QStringLiteral("ID zařízení:"));
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_FALSE(QFile::exists(IniPath())) << "nothing is written at start";

    Click("Btn_Soubor");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    // With no stored folder, the file dialog starts in the program folder and offers the enc
    // suffix.
    EXPECT_EQ(dialogs.fileDialogs[0].startFolder, Folder());
    EXPECT_EQ(dialogs.fileDialogs[0].defaultSuffix, QStringLiteral("enc"));
}

// A folder where the file belongs: the technician's port map and settings are not in force, and must be told.
TEST_F(MainFormRig, AnUnreadableConfigurationIsToldAndTheDefaultsApply) {
    // A directory at the ini path makes the file exist but fail to read.
    ASSERT_TRUE(QDir().mkpath(IniPath()));
    TMainForm& window = MakeForm();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Warning);
    // The box shows the path in native separators.
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Konfigurační soubor %1 nelze přečíst, platí výchozí nastavení!")
                  .arg(QDir::toNativeSeparators(IniPath())));
    EXPECT_EQ(openedPorts, QStringList{kCom1});
    EXPECT_EQ(window.PacketLength(), 130);
}

TEST_F(MainFormRig, TheDeviceListHoldsTheControllerAndFifteenExpanders) {
    MakeForm();
    QComboBox* devices = Find<QComboBox>("Cmb_Zarizeni");
    QStringList expected{QStringLiteral("KDT350")};
    // Position 0 is the controller and positions 1 to 15 are the expanders, 16 entries in all.
    for (int k = 1; k <= 15; ++k) {
        expected.append(QStringLiteral("ZRN350 - %1").arg(k));
    }
    QStringList shown;
    for (int i = 0; i < devices->count(); ++i) {
        shown.append(devices->itemText(i));
    }
    EXPECT_EQ(shown, expected);
}

// An unlisted number shows no selection and opens COM2, as the engine maps it, and goes back as 0.
TEST_F(MainFormRig, TheComPortNumberSelectsTheListAndThePort) {
    struct Case {
        const char* cislo;
        int shownPosition;
        QString opened;
        const char* writtenBack;
    };
    // For example, Cislo=9 shows position 8 and opens COM9, while Cislo=10 shows no selection,
    // opens COM2 and is written back as 0.
    const Case cases[] = {
        {"1", 0, kCom1, "1"},  {"2", 1, kCom2, "2"},   {"9", 8, QStringLiteral("\\\\.\\COM9"), "9"},
        {"0", -1, kCom2, "0"}, {"10", -1, kCom2, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cislo);
        WriteIni(QByteArray("[ComPort]\r\nCislo=") + c.cislo + "\r\n");
        openedPorts.clear();
        MakeForm();
        EXPECT_EQ(Find<QComboBox>("Cmb_ComPort")->currentIndex(), c.shownPosition);
        EXPECT_EQ(openedPorts, QStringList{c.opened});
        // Closing writes the port number back, and the check that follows reads it.
        form->close();
        EXPECT_TRUE(Bytes(IniPath()).startsWith(QByteArray("[ComPort]\r\nCislo=") + c.writtenBack + "\r\n"));
        form.reset();
        // The ini is removed so the next case starts from only its own file.
        QFile::remove(IniPath());
    }
}

// Only 26, 52 and 130 cut a page into whole sub-pages of whole rows; anything else would divide by zero or
// write a wrong image, so it counts as missing.
TEST_F(MainFormRig, APacketLengthOtherThan26Or52Or130CountsAsMissing) {
    struct Case {
        QByteArray line;
        int packetLength;
        int subPages;
    };
    // The expected sub-page counts are 260 divided by the length: 10, 5 and 2. Every other value,
    // including an empty or non-numeric one, falls back to 130 and 2.
    const Case cases[] = {
        {"", 130, 2},
        {"DelkaPaketu=26", 26, 10},
        {"DelkaPaketu=52", 52, 5},
        {"DelkaPaketu=130", 130, 2},
        {"DelkaPaketu=0", 130, 2},
        {"DelkaPaketu=100", 130, 2},
        {"DelkaPaketu=-26", 130, 2},
        {"DelkaPaketu=260", 130, 2},
        {"DelkaPaketu=abc", 130, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        WriteIni("[Komunikace]\r\n" + c.line + "\r\n");
        MakeForm();
        EXPECT_EQ(form->PacketLength(), c.packetLength);
        EXPECT_EQ(form->SubPagesPerPage(), c.subPages);
        form.reset();
    }
}

TEST_F(MainFormRig, WaitingForPromptsOffStartsTheSendTimerThatSendsWithoutAPrompt) {
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    TMainForm& window = MakeForm();
    // Cekej na vyzvu=1 selects item 1, "Dle PC", and starts the send timer.
    EXPECT_EQ(Find<TRadioGroup>("Rgp_Odesilani")->ItemIndex(), 1);
    EXPECT_TRUE(window.SendTimerEnabled());

    // The telegram is only queued and no prompt is ever fed, so only the send timer can transmit
    // it.
    window.Engine()->QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, false,
                                         wire::kGroupIdentification, 0, 64);
    EXPECT_TRUE(WaitUntil([&] { return !line->Written().empty(); }));
    // The first byte written must be the sync byte, which shows that a telegram went out.
    EXPECT_EQ(line->Written().front(), wire::kSyncByte);
}

// Only a modem link has a carrier to watch; on a direct one the tick would wake the program for nothing.
TEST_F(MainFormRig, TheModemTickRunsWhileTheModemBoxIsChecked) {
    WriteIni("[Modem]\r\nPouzit=1\r\n");
    TMainForm& window = MakeForm();
    EXPECT_TRUE(window.ModemTimerEnabled()) << "the saved choice applies at start";
    // Unchecking the modem box stops the tick, and checking it again restarts it.
    Click("Chk_SpojeniPresModem");
    EXPECT_FALSE(window.ModemTimerEnabled());
    Click("Chk_SpojeniPresModem");
    EXPECT_TRUE(window.ModemTimerEnabled());
}

TEST_F(MainFormRig, TheSendingModeFollowsTheOperatorsClick) {
    TMainForm& window = MakeForm();
    ClickSendingMode(1);
    EXPECT_TRUE(window.SendTimerEnabled());
    ClickSendingMode(0);
    EXPECT_FALSE(window.SendTimerEnabled());
}

// "Odesilat po odpovedi" makes "Dle PC" reply-paced; it never applies in "Dle výzvy", where only prompts may
// make the tool transmit.
TEST_F(MainFormRig, ReplyPacedSendingIsTheConfigurationsChoiceInDlePcOnly) {
    struct Case {
        const char* ini;
        bool replyPaced;
    };
    // Only Odesilat po odpovedi=1 makes the engine reply-paced. Switching to item 0 clears it, and
    // switching back to item 1 restores the configured choice.
    const Case cases[] = {
        {"[Program]\r\nCekej na vyzvu=1\r\n", false},
        {"[Program]\r\nCekej na vyzvu=1\r\nOdesilat po odpovedi=0\r\n", false},
        {"[Program]\r\nCekej na vyzvu=1\r\nOdesilat po odpovedi=1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteIni(c.ini);
        TMainForm& window = MakeForm();
        EXPECT_EQ(window.Engine()->ReplyPaced(), c.replyPaced);
        ClickSendingMode(0);
        EXPECT_FALSE(window.Engine()->ReplyPaced());
        ClickSendingMode(1);
        EXPECT_EQ(window.Engine()->ReplyPaced(), c.replyPaced);
        form.reset();
    }
}

// The device position addresses every write; one outside the list counts as missing.
TEST_F(MainFormRig, TheStoredDeviceIsChosenAndVerificationOfferedOnlyForTheController) {
    struct Case {
        const char* zarizeni;
        int position;
        bool verifyShown;
    };
    // The values 16 and -1 fall outside 0 to 15, so they give position 0, the controller, with
    // verification shown.
    for (const Case& c : {Case{"0", 0, true}, Case{"3", 3, false}, Case{"15", 15, false}, Case{"16", 0, true},
                          Case{"-1", 0, true}}) {
        SCOPED_TRACE(c.zarizeni);
        WriteIni(QByteArray("[Program]\r\nZarizeni=") + c.zarizeni + "\r\n");
        MakeForm();
        EXPECT_EQ(form->DevicePosition(), c.position);
        EXPECT_EQ(form->IsVisible(Control::Chk_VerifikujZapis), c.verifyShown);
        // The verify box stays checked even where it is hidden.
        EXPECT_TRUE(form->IsChecked(Control::Chk_VerifikujZapis));
        form.reset();
    }
    MakeForm();
    // Choosing an expander hides verification, and choosing the controller again shows it.
    Choose("Cmb_Zarizeni", 2);
    EXPECT_FALSE(form->IsVisible(Control::Chk_VerifikujZapis));
    Choose("Cmb_Zarizeni", 0);
    EXPECT_TRUE(form->IsVisible(Control::Chk_VerifikujZapis));
}

TEST_F(MainFormRig, TheModemBoxAndTheImageFolderComeFromTheConfiguration) {
    // The stored folder is used exactly as given, trailing slash included.
    WriteIni("[Modem]\r\nPouzit=1\r\n[Program]\r\nAdresar=/srv/images/\r\n");
    MakeForm();
    EXPECT_TRUE(Find<QCheckBox>("Chk_SpojeniPresModem")->isChecked());
    Click("Btn_Soubor");
    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs[0].startFolder, QStringLiteral("/srv/images/"));
}

} // namespace
