#include "tests/app/main_form_rig.h"

#include "ports/configured_port_backends.h"

#include <QProcess>

namespace {

const QString kWarning = QStringLiteral("Daný sériový port neexistuje nebo se právě používá !");

// The box keeps its words; the status bar tells a Linux user which device was tried and what to do.
TEST_F(MainFormRig, APortThatDoesNotOpenIsWarnedAboutAndItsReasonShown) {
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

TEST_F(MainFormRig, AnotherChoiceTriesAgainAndTakesTheReasonBack) {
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

// The adapter is pulled during a write run: the status bar names the port, the run can still be cancelled,
// and choosing the port again once it is back reopens it and the run's telegram goes out again.
TEST_F(MainFormRig, APortLostDuringARunIsNamedAndReopenedWhenChosenAgain) {
    WriteIni("[Porty]\r\nCOM1=/dev/ttyUSB7\r\n");
    MakeForm();
    ClickSendingMode(1);
    ChooseImage(WriteImage(1));
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(form->WriteRunning());

    line->lost = true;
    form->Engine()->Driver().Poll();
    EXPECT_FALSE(line->open);
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("COM1 (/dev/ttyUSB7) byl odpojen, po připojení jej vyberte znovu"));
    EXPECT_TRUE(Find<QAbstractButton>("Btn_Prerusit")->isEnabled());
    EXPECT_TRUE(dialogs.boxes.empty()) << "no box for a loss the operator is told of in the status bar";

    line->lost = false;
    line->events.clear();
    Choose("Cmb_ComPort", 0);
    EXPECT_TRUE(line->open);
    EXPECT_EQ(form->StatusText(), QString());
    ASSERT_TRUE(form->WriteRunning());
    EXPECT_TRUE(WaitUntil([&] { return !line->Written().empty(); }))
        << "the run's request goes out on the reopened port";

    Click("Btn_Prerusit");
    EXPECT_FALSE(form->WriteRunning());
    EXPECT_TRUE(Bytes(dir.filePath(QStringLiteral("KDT350Update.service.jsonl")))
                    .contains("\"result\":\"Zápis programu do regulátoru přerušen uživatelem\""));
}

// The ports of the configuration file, as the program uses them.
TEST_F(MainFormRig, ConfiguredPortsOpenTheirDevicePathOrTheSimulator) {
    WriteIni("[Porty]\r\nCOM1=/dev/kdt-test-no-such-port\r\nCOM2=simulator\r\n");
    MakeForm(ConfiguredPortBackends(IniPath()));
    ASSERT_EQ(dialogs.BoxTexts(), QStringList{kWarning});
    EXPECT_EQ(form->StatusText(), QStringLiteral("COM1 (/dev/kdt-test-no-such-port) neexistuje"));

    Choose("Cmb_ComPort", 1);
    EXPECT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_TRUE(form->Engine()->Driver().Connected());
    EXPECT_EQ(form->StatusText(), QString());
}

// A newcomer's first start: the start script writes the configuration into a program folder without one, and
// the tool starts on it. A stand-in takes the program's place, so only what the script writes is at stake.
class FirstStartRig : public MainFormRig {
protected:
    void RunStartScript() {
        const QString program = dir.filePath(QStringLiteral("kdt350update"));
        WriteFile(program, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("bash"), {QStringLiteral(KDT_START_TOOL_SCRIPT), dir.path()});
        ASSERT_TRUE(script.waitForFinished(30000));
        ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    }
};

// COM1 reaches the simulated devices at line rate, answering in the default sending mode "Dle výzvy", where
// only the controller's prompts let a telegram leave; COM2 reaches a simulated modem in front of them.
TEST_F(FirstStartRig, MapsCom1ToTheSimulatedDevicesAndCom2ToASimulatedModemInFrontOfThem) {
    RunStartScript();
    EXPECT_EQ(Bytes(IniPath()), QByteArray("[Porty]\r\nCOM1=simulator\r\nCOM2=simulator-modem\r\n"));
    EXPECT_EQ(QFile::permissions(IniPath()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        << "the file that will hold the stored password is its owner's alone";
    MakeForm(ConfiguredPortBackends(IniPath()));
    ASSERT_FALSE(form->SendTimerEnabled());
    Click("Btn_NactiInfo");
    EXPECT_TRUE(WaitUntil(
        [&] { return form->InfoLabelText(InfoLabel::Software) == QStringLiteral("KDT350 SW 3.41"); },
        std::chrono::seconds(20)));

    Choose("Cmb_ComPort", 1);
    EXPECT_EQ(form->Engine()->LineStatus() & lsDSR, lsDSR);
    QByteArray answer;
    form->Engine()->SetReceiveHandler([&](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
        answer.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    });
    ASSERT_TRUE(form->Engine()->SendModemLine("ATZ"));
    EXPECT_TRUE(WaitUntil([&] { return answer.contains("OK"); })) << answer.toStdString();
    EXPECT_TRUE(dialogs.boxes.empty());
}

} // namespace
