/*
 * Checks what closing or destroying the main window does. Closing writes the port, modem,
 * sending-mode and device keys, plus the image folder once one is chosen. It keeps lines and
 * sections it does not own and logs a close during a write run. It also stops the timers and
 * releases the engine with its port, but only after any running handler has returned. Each test
 * builds a form through MainFormRig and reads the ini and log files back byte for byte.
 */
#include "tests/app/main_form_rig.h"

#include "common/cp1250.h"

namespace {

TEST_F(MainFormRig, ClosingWritesExactlyThePortModemModeAndDeviceKeys) {
    MakeForm();
    form->close();
    // With no ini and nothing changed, list position 0 is written as Cislo=1, and every line ends
    // in CR LF.
    EXPECT_EQ(Bytes(IniPath()), QByteArray("[ComPort]\r\nCislo=1\r\n"
                                           "[Modem]\r\nPouzit=0\r\n"
                                           "[Program]\r\nCekej na vyzvu=0\r\nZarizeni=0\r\n"));
    // The log file must not exist at all, not merely be empty.
    EXPECT_FALSE(QFile::exists(LogPath())) << "closing outside a write run logs nothing";
}

TEST_F(MainFormRig, ClosingKeepsWhatTheOperatorChoseAndTheLinesItDoesNotOwn) {
    WriteIni("; service laptop\r\n[Porty]\r\nCOM1=/dev/ttyUSB0\r\n[Komunikace]\r\nDelkaPaketu=52\r\n");
    MakeForm();
    // Port list position 2 is written back as Cislo=3, while device position 15 is written as
    // Zarizeni=15 unchanged.
    Choose("Cmb_ComPort", 2);
    Click("Chk_SpojeniPresModem");
    ClickSendingMode(1);
    Choose("Cmb_Zarizeni", 15);
    form->close();
    // The comment, the foreign sections and their keys stay first and unchanged. The form's own
    // sections follow in the same order as when no file existed.
    EXPECT_EQ(Bytes(IniPath()), QByteArray("; service laptop\r\n[Porty]\r\nCOM1=/dev/ttyUSB0\r\n"
                                           "[Komunikace]\r\nDelkaPaketu=52\r\n"
                                           "[ComPort]\r\nCislo=3\r\n"
                                           "[Modem]\r\nPouzit=1\r\n"
                                           "[Program]\r\nCekej na vyzvu=1\r\nZarizeni=15\r\n"));
}

TEST_F(MainFormRig, TheFolderOfAChosenImageIsStoredAndOffersTheNextDialog) {
    const QString image = WriteImage(1);
    MakeForm();
    ChooseImage(image);
    EXPECT_EQ(form->FileLabel(), image);
    EXPECT_TRUE(form->IsEnabled(Control::Btn_ZapsatProgram));
    form->close();
    // The stored folder is the image's folder with a trailing slash, written as the last key after
    // Zarizeni.
    const QString folder = Folder() + QStringLiteral("images/");
    EXPECT_TRUE(Bytes(IniPath()).endsWith("Zarizeni=0\r\nAdresar=" + UnicodeToCp1250(folder) + "\r\n"));

    // A fresh form must read the folder back from the ini written on close, so its file dialog,
    // the second one recorded, starts there.
    form.reset();
    MakeForm();
    Click("Btn_Soubor");
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    EXPECT_EQ(dialogs.fileDialogs[1].startFolder, folder);
}

TEST_F(MainFormRig, ClosingDuringAWriteRunLogsIt) {
    MakeForm();
    ChooseImage(WriteImage(1));
    Click("Btn_ZapsatProgram");
    // If the write run did not start, the failure message shows the texts of any boxes that
    // explain why.
    ASSERT_TRUE(form->IsEnabled(Control::Btn_Prerusit)) << dialogs.BoxTexts().join(u'|').toStdString();
    form->close();

    const QList<QByteArray> lines = Bytes(LogPath()).split('\n');
    // Four elements result because splitting leaves an empty one after the last LF.
    ASSERT_EQ(lines.size(), 4) << "three lines, each ended by CR LF";
    EXPECT_TRUE(
        lines[0].endsWith(UnicodeToCp1250(QStringLiteral(" Zahájen zápis programu do regulátoru\r"))));
    // One page and the parity page, verified: the identification and eight exchanges of a tick each.
    EXPECT_TRUE(lines[1].endsWith(UnicodeToCp1250(QStringLiteral(" Předpokládaná doba zápisu: 3 s\r"))))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(UnicodeToCp1250(QStringLiteral(" Během zápisu ukončen program\r"))));
}

// Nothing may tick into, wait on or receive through an engine being released.
TEST_F(MainFormRig, ClosingStopsTheTimersAndReleasesTheEngineWithItsPort) {
    // Cekej na vyzvu=1 starts the send timer, so there is a running timer for the close to stop.
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    TMainForm& window = MakeForm();
    ASSERT_TRUE(window.SendTimerEnabled());
    window.close();
    EXPECT_TRUE(window.Terminating());
    EXPECT_FALSE(window.SendTimerEnabled());
    EXPECT_EQ(window.Engine(), nullptr);
    EXPECT_FALSE(line->open);

    // A click after the close must reach no handler, which shows up as no recorded file dialog.
    Click("Btn_Soubor");
    EXPECT_TRUE(dialogs.fileDialogs.empty()) << "no handler runs once the window is released";
}

// A handler may serve the event queue (a modal box, a pumped wait); a close arriving meanwhile must leave
// the engine to it until it has returned.
TEST_F(MainFormRig, ACloseDuringAHandlerReleasesOnlyAfterTheHandlerReturned) {
    WriteIni("[Program]\r\nCekej na vyzvu=1\r\n");
    TMainForm& window = MakeForm();
    // The close is issued from inside a handler, so release must wait until the lambda has
    // returned.
    window.RunHandler([&] {
        window.close();
        EXPECT_TRUE(window.Terminating());
        EXPECT_FALSE(window.SendTimerEnabled());
        ASSERT_NE(window.Engine(), nullptr);
        EXPECT_TRUE(line->open);
        // The engine must still work inside the handler after the close.
        window.Engine()->SendStep();
        // The ini is only written at release, so it is still missing its keys here.
        EXPECT_FALSE(Bytes(IniPath()).contains("[ComPort]"));
    });
    // Release happens later from the event loop, once the handler is done.
    EXPECT_TRUE(WaitUntil([&] { return window.Engine() == nullptr; }));
    EXPECT_FALSE(line->open);
    EXPECT_TRUE(Bytes(IniPath()).contains("[ComPort]\r\nCislo=1\r\n"));
}

TEST_F(MainFormRig, AWindowDestroyedWithoutACloseReleasesButWritesNothing) {
    MakeForm();
    // Destroying without a close still closes the port but skips writing the ini.
    form.reset();
    EXPECT_FALSE(line->open);
    EXPECT_FALSE(QFile::exists(IniPath()));
}

} // namespace
