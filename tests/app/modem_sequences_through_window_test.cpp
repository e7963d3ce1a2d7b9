// What a technician does on the modem path, in the order a technician does it, through the real window on
// the simulated modem: nothing left queued may block a login, and nothing may reach the modem before
// CONNECT.
#include "tests/app/main_form_rig.h"

#include "protocol/modem_link_parameters.h"
#include "simulator/simulator_port_backend.h"
#include "tests/e2e/expected_firmware.h"

#include <QTimer>

namespace {

const QString kBypassSet = QStringLiteral("Nastaven bypass");
const QString kDisconnected = QStringLiteral("Modem byl odpojen");
const QString kWriteSucceeded = QStringLiteral("Program byl úpěšně nahrán do regulátoru!");

class ModemSequenceRig : public MainFormRig {
protected:
    void MakeModemForm(const QByteArray& program = "Cekej na vyzvu=1\r\n") {
        WriteIni("[Modem]\r\nPouzit=1\r\n[Komunikace]\r\nDelkaPaketu=130\r\n[Program]\r\n" + program);
        MakeForm(SimulatorPortFactory(family, true, LinePacing::Instant));
        dialogs.password.answers = {{QStringLiteral("KDT350MD"), true}, {QStringLiteral("KDT350MD"), true}};
    }
    bool Connected() const {
        return form->StatusText().startsWith(QStringLiteral("Spojení s modemem navázáno("));
    }
    // Dials and watches, every millisecond of the dial, that no telegram has gone out before CONNECT.
    void DialWatchingTheLine() {
        const std::optional<MsTime> before = form->Engine()->LastTransmissionTime();
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (!Connected() && form->Engine()->LastTransmissionTime() != before) {
                telegramBeforeConnect = true;
            }
        });
        watch.start();
        Click("Btn_VytocModem");
        ASSERT_TRUE(WaitUntil([&] { return Connected(); }, std::chrono::seconds(30)))
            << form->StatusText().toStdString();
    }
    void HangUp() {
        Click("Btn_OdpojModem");
        ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == kDisconnected; }, std::chrono::seconds(5)));
    }
    bool WaitForBypass() {
        return WaitUntil([&] { return form->StatusText() == kBypassSet; }, std::chrono::seconds(20));
    }

    std::shared_ptr<SimulatedDeviceFamily> family = std::make_shared<SimulatedDeviceFamily>();
    bool telegramBeforeConnect = false;
};

// Pressed before the dial, the info read waits: the modem gets no telegram before CONNECT, the login and
// bypass go first after it, and then the read completes and gives the buttons back.
TEST_F(ModemSequenceRig, AnInfoReadPressedBeforeTheDialCompletesAfterTheLogin) {
    for (const QByteArray& program : {QByteArray("Cekej na vyzvu=1\r\n"), QByteArray("Cekej na vyzvu=0\r\n"),
                                      QByteArray("Cekej na vyzvu=1\r\nOdesilat po odpovedi=1\r\n")}) {
        SCOPED_TRACE(program.toStdString());
        // In "Dle výzvy" the controller behind the unit invites every request.
        FamilyConfig config;
        config.prompts.periodMs = 300;
        family = std::make_shared<SimulatedDeviceFamily>(config);
        telegramBeforeConnect = false;
        MakeModemForm(program);
        ASSERT_TRUE(form->IsEnabled(Control::Btn_NactiInfo));
        Click("Btn_NactiInfo");
        EXPECT_FALSE(form->IsEnabled(Control::Btn_NactiInfo));

        DialWatchingTheLine();
        EXPECT_FALSE(telegramBeforeConnect) << "a telegram was written into the modem in command mode";
        ASSERT_TRUE(WaitForBypass()) << form->StatusText().toStdString();
        ASSERT_TRUE(
            WaitUntil([&] { return form->IsEnabled(Control::Btn_NactiInfo); }, std::chrono::seconds(20)))
            << "the info read never completed";
        EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QStringLiteral("KDT350 SW 3.41"));
        EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.BoxTexts().join(u'|').toStdString();
        form.reset();
    }
}

// The line drops in the middle of a run; after the redial and the login the run goes on where it stood
// and the device holds the image exactly.
TEST_F(ModemSequenceRig, AWriteRunCutByTheLineGoesOnAfterTheRedial) {
    MakeModemForm();
    const QString image = WriteImage(2);
    ChooseImage(image);
    DialWatchingTheLine();
    ASSERT_TRUE(WaitForBypass());
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(form->WriteRunning());
    const int gaugeMax = Find<TProgressGauge>("Gau_Prubeh")->MaxValue();

    ASSERT_TRUE(WaitUntil([&] { return form->GaugeProgress() >= 3; }, std::chrono::seconds(20)));
    HangUp();
    ASSERT_TRUE(form->WriteRunning());
    ASSERT_TRUE(form->IsEnabled(Control::Btn_VytocModem));

    telegramBeforeConnect = false;
    DialWatchingTheLine();
    EXPECT_FALSE(telegramBeforeConnect) << "the run's sub-page was written into the modem";
    ASSERT_TRUE(WaitForBypass()) << form->StatusText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(60)))
        << "the run did not go on after the redial";
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{kWriteSucceeded});
    EXPECT_EQ(FirmwareOf(family->Controller().Firmware()), ExpectedFirmware(Bytes(image)));
    EXPECT_EQ(Find<TProgressGauge>("Gau_Prubeh")->MaxValue(), gaugeMax) << "the redial took the run's gauge";
}

// The unit's refusal of the empty probe is the first thing the line brings after CONNECT: it is the answer
// awaited, not the noise of a port being opened, so the probe leaves once and the dialog opens.
TEST_F(ModemSequenceRig, TheFirstAnswerAfterConnectIsTaken) {
    MakeModemForm();
    DialWatchingTheLine();
    ASSERT_TRUE(WaitForBypass());
    const TelegramBytes probe =
        BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true,
                               modem_link::kAccessLogin, modem_link::kLoginEntry, TelegramBytes(8, 0));
    EXPECT_EQ(std::ranges::count(family->ReceivedTelegrams(), probe), 1);
    EXPECT_EQ(dialogs.password.prefills.size(), 1);
}

// An info read waiting for a controller that never prompts is dropped with the call: the buttons come back
// and the next call does not carry the stale read ahead of the operator's next one.
TEST_F(ModemSequenceRig, ACallLostWithoutARunDropsThePendingReadAndGivesTheButtonsBack) {
    MakeModemForm("Cekej na vyzvu=0\r\n");
    DialWatchingTheLine();
    ASSERT_TRUE(WaitForBypass());
    Click("Btn_NactiInfo");
    ASSERT_FALSE(form->IsEnabled(Control::Btn_NactiInfo));
    HangUp();
    EXPECT_TRUE(form->IsEnabled(Control::Btn_NactiInfo));
    EXPECT_TRUE(form->IsEnabled(Control::Btn_Soubor));
    EXPECT_FALSE(form->IsEnabled(Control::Btn_ZapsatProgram)) << "programming waits for the next call";
    EXPECT_EQ(form->Engine()->TelegramCount(), 0);
}

// Whatever the operator presses while the modem dials, the dial reaches CONNECT and nothing has gone into
// the modem before it.
TEST_F(ModemSequenceRig, AButtonPressedDuringADialNeverReachesTheModem) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"Načíst info zař.", [] {}, [this] { Click("Btn_NactiInfo"); }},
        {"SPUSTIT Update",
         [this] {
             // The button comes with an expander's identification, read on an earlier call.
             Choose("Cmb_Zarizeni", 1);
             DialWatchingTheLine();
             ASSERT_TRUE(WaitForBypass());
             Click("Btn_NactiInfo");
             ASSERT_TRUE(WaitUntil([&] { return form->IsEnabled(Control::Btn_NactiInfo); },
                                   std::chrono::seconds(20)));
             HangUp();
             dialogs.confirmAnswers = {true};
         },
         [this] {
             ASSERT_TRUE(form->IsEnabled(Control::Btn_SpustitUpdate));
             Click("Btn_SpustitUpdate");
         }},
        {"Dle výzvy, then Dle PC", [] {},
         [this] {
             ClickSendingMode(0);
             ClickSendingMode(1);
         }},
        {"Zapsat program after a cancel",
         [this] {
             ChooseImage(WriteImage(1));
             DialWatchingTheLine();
             ASSERT_TRUE(WaitForBypass());
             Click("Btn_ZapsatProgram");
             HangUp();
         },
         [this] {
             Click("Btn_Prerusit");
             ASSERT_TRUE(form->IsEnabled(Control::Btn_ZapsatProgram));
             Click("Btn_ZapsatProgram");
             EXPECT_TRUE(form->WriteRunning());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        family = std::make_shared<SimulatedDeviceFamily>();
        MakeModemForm();
        c.arrange();
        telegramBeforeConnect = false;
        bool pressed = false;
        // Pressed once the dial has begun and the modem is being spoken to.
        QTimer::singleShot(1500, form.get(), [&] {
            pressed = true;
            c.press();
        });
        DialWatchingTheLine();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(telegramBeforeConnect);
        EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.BoxTexts().join(u'|').toStdString();
        form.reset();
    }
}

// After a dial attempt the box is cleared and the same port carries the direct line again, to a line
// interface that transmits only while DTR is up: every telegram must be keyed again, or none arrives.
TEST_F(ModemSequenceRig, TheDirectLinkIsKeyedByDtrAgainAfterADial) {
    FamilyConfig config;
    config.dtrKeyed = true;
    const auto direct = std::make_shared<SimulatedDeviceFamily>(config);
    const PortBackendFactory viaModem = SimulatorPortFactory(family, true, LinePacing::Instant);
    const PortBackendFactory straight = SimulatorPortFactory(direct, false, LinePacing::Instant);
    bool modemInFront = true;
    WriteIni("[Modem]\r\nPouzit=1\r\n[Program]\r\nCekej na vyzvu=1\r\n");
    MakeForm([&](const QString& name) { return modemInFront ? viaModem(name) : straight(name); });
    DialWatchingTheLine();
    HangUp();

    modemInFront = false;
    Click("Chk_SpojeniPresModem");
    ASSERT_FALSE(form->IsChecked(Control::Chk_SpojeniPresModem));
    Click("Btn_NactiInfo");
    ASSERT_TRUE(WaitUntil([&] { return form->IsEnabled(Control::Btn_NactiInfo); }, std::chrono::seconds(20)))
        << "the identification never came back: " << direct->BytesLostWithoutDtr() << " bytes lost";
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QStringLiteral("KDT350 SW 3.41"));
    EXPECT_EQ(direct->BytesLostWithoutDtr(), 0u);
}

} // namespace
