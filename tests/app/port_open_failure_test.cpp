#include "tests/app/main_form_rig.h"

#include "app/program_port_backends.h"

namespace {

using PortRig = MainFormRig;

const QString kWarning = QStringLiteral("Daný sériový port neexistuje nebo se právě používá !");

// The box keeps its words; the status bar tells a Linux user which device was tried and what to do.
TEST_F(PortRig, APortThatDoesNotOpenIsWarnedAboutAndItsReasonShown) {
    struct Case {
        PortOpenError error;
        QString status;
    };
    const Case cases[] = {
        {PortOpenError::NoSuchDevice, QStringLiteral("COM1 (/dev/ttyUSB7) neexistuje")},
        {PortOpenError::Busy, QStringLiteral("COM1 (/dev/ttyUSB7) používá jiný program")},
        {PortOpenError::PermissionDenied,
         QStringLiteral("COM1 (/dev/ttyUSB7): chybí oprávnění, přidejte uživatele do skupiny dialout")},
        {PortOpenError::Other, QStringLiteral("COM1 (/dev/ttyUSB7) nelze otevřít")},
    };
    WriteIni("[Porty]\r\nCOM1=/dev/ttyUSB7\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        dialogs.boxes.clear();
        line->refuseOpenWith = c.error;
        MakeForm();
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Warning);
        EXPECT_EQ(dialogs.boxes[0].text, kWarning);
        EXPECT_EQ(form->StatusText(), c.status);
        EXPECT_FALSE(line->open);
        form.reset();
    }
}

TEST_F(PortRig, AnotherChoiceTriesAgainAndTakesTheReasonBack) {
    line->refuseOpenWith = PortOpenError::Busy;
    MakeForm();
    ASSERT_FALSE(form->StatusText().isEmpty());

    line->refuseOpenWith = PortOpenError::None;
    Choose("Cmb_ComPort", 3);
    EXPECT_TRUE(line->open);
    EXPECT_EQ(openedPorts.last(), QStringLiteral("\\\\.\\COM4"));
    EXPECT_EQ(form->StatusText(), QString());
    EXPECT_EQ(dialogs.boxes.size(), 1u);

    // A status text someone else put there since is not the window's to take back.
    line->refuseOpenWith = PortOpenError::Busy;
    Choose("Cmb_ComPort", 0);
    form->SetStatusText(QStringLiteral("Modem byl odpojen"));
    line->refuseOpenWith = PortOpenError::None;
    Choose("Cmb_ComPort", 0);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Modem byl odpojen"));
}

// The ports of the configuration file, as the program uses them.
TEST_F(PortRig, ConfiguredPortsOpenTheirDevicePathOrTheSimulator) {
    WriteIni("[Porty]\r\nCOM1=/dev/kdt-test-no-such-port\r\nCOM2=simulator\r\n");
    MakeForm(ConfiguredPortBackends(IniPath()));
    ASSERT_EQ(dialogs.BoxTexts(), QStringList{kWarning});
    EXPECT_EQ(form->StatusText(), QStringLiteral("COM1 (/dev/kdt-test-no-such-port) neexistuje"));

    Choose("Cmb_ComPort", 1);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(form->Engine()->Driver().Connected());
    EXPECT_EQ(form->StatusText(), QString());
}

// What a newcomer's first start gets: the simulated devices at line rate, answering in the default sending
// mode "Dle výzvy", where only the controller's prompts let a telegram leave.
TEST_F(PortRig, TheConfiguredSimulatorAnswersInTheDefaultSendingMode) {
    WriteIni("[Porty]\r\nCOM1=simulator\r\n");
    MakeForm(ConfiguredPortBackends(IniPath()));
    ASSERT_FALSE(form->SendTimerEnabled());
    Click("Btn_NactiInfo");
    EXPECT_TRUE(WaitUntil(
        [&] { return form->InfoLabelText(InfoLabel::Software) == QStringLiteral("KDT350 SW 3.41"); },
        std::chrono::seconds(20)));
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
