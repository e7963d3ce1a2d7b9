#include "tests/app/main_form_rig.h"

#include "common/funkce.h"
#include "modem/at_command_record.h"
#include "simulator/simulator_port_backend.h"

namespace {

// The window on a port mapped to "simulator-modem": the simulated modem in front of the devices, answering
// the dial after 2 s; the unit's password comes from the password dialog.
class SettingsWindowRig : public MainFormRig {
protected:
    void MakeModemForm() {
        WriteIni("[Modem]\r\nPouzit=1\r\n");
        MakeForm(SimulatorPortFactory(family, true, LinePacing::Instant));
        dialogs.password.answers = {{QStringLiteral("KDT350MD"), true}};
    }
    void DialAndLogIn() {
        Click("Btn_VytocModem");
        ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Nastaven bypass"); },
                              std::chrono::seconds(30)))
            << form->StatusText().toStdString();
    }
    // The button, and the dialog it opens once the unit has been read.
    void OpenSettings() {
        const std::size_t before = prompt().shown.size();
        Click("Btn_NastaveniModemu");
        ASSERT_TRUE(WaitUntil([&] { return prompt().shown.size() > before; }, std::chrono::seconds(20)))
            << "the dialog did not open";
    }
    RecordingModemSettingsPrompt& prompt() { return dialogs.modemSettings; }

    std::shared_ptr<SimulatedDeviceFamily> family = std::make_shared<SimulatedDeviceFamily>();
};

// As a technician meets it: logged in through the modem, "Nastavení modemu" shows the unit's values; a new
// expander count and user command written end with "Zápis zrušen", the buttons that queue device traffic
// stay off until then, the next opening shows them, and a write run can start again, during which the
// settings wait.
TEST_F(SettingsWindowRig, TheUnitsSettingsAreReadWrittenAndReadAgainAndProgrammingFollows) {
    MakeModemForm();
    ChooseImage(WriteImage(1));
    EXPECT_TRUE(form->IsVisible(Control::Btn_NastaveniModemu));
    DialAndLogIn();

    const QByteArray command = BuildATRecord("ATDT555");
    prompt().answer = RecordingModemSettingsPrompt::Accept([&](ModemSettingsValues& values) {
        values.device->expanderCount = 7;
        values.device->command1Record = command;
    });
    OpenSettings();
    const ModemSettingsValues& shown = prompt().shown.back();
    ASSERT_TRUE(shown.device);
    EXPECT_EQ(shown.device->expanderCount, 1);
    EXPECT_EQ(shown.device->ringCount, 3);
    EXPECT_EQ(shown.device->softwareText, QStringLiteral("2.12 MLINK350"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Probíhá zápis nastavení modemu"));
    const bool updateStart = form->IsEnabled(Control::Btn_SpustitUpdate);
    for (Control button : {Control::Btn_Soubor, Control::Btn_NactiInfo, Control::Btn_ZapsatProgram,
                           Control::Btn_SpustitUpdate}) {
        EXPECT_FALSE(form->IsEnabled(button)) << static_cast<int>(button);
    }

    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Zápis zrušen"); },
                          std::chrono::seconds(20)))
        << form->StatusText().toStdString();
    const SimulatedModemLinkUnit& unit = family->ModemLinkUnit();
    EXPECT_EQ(unit.ExpanderCount(), 7);
    EXPECT_TRUE(std::ranges::equal(unit.CommandRecord(1), StoredATRecord(command),
                                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    EXPECT_FALSE(unit.WriteEnabled());
    EXPECT_TRUE(form->IsEnabled(Control::Btn_ZapsatProgram)) << "programming stayed off after the settings";
    EXPECT_TRUE(form->IsEnabled(Control::Btn_NactiInfo));
    EXPECT_TRUE(form->IsEnabled(Control::Btn_Soubor));
    EXPECT_EQ(form->IsEnabled(Control::Btn_SpustitUpdate), updateStart);
    EXPECT_EQ(ReadIniValue(IniPath(), "Modem", "Cislo", TIniValueType::Text, QString()).toString(), "123");

    prompt().answer = nullptr;
    OpenSettings();
    EXPECT_EQ(prompt().shown.back().device->expanderCount, 7);
    EXPECT_EQ(prompt().shown.back().device->command1Record, command);

    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(form->WriteRunning());
    EXPECT_FALSE(form->IsEnabled(Control::Btn_NastaveniModemu)) << "settings during a write run";
    Click("Btn_Prerusit");
    EXPECT_TRUE(form->IsEnabled(Control::Btn_NastaveniModemu));
}

// The unit confirms with what it holds: one that keeps another expander count is told in the window's error
// box, and the writes end as usual.
TEST_F(SettingsWindowRig, ASettingTheUnitConfirmsOtherwiseIsToldInAnErrorBox) {
    FamilyConfig config;
    config.modemLink.stuckSettingsByte = SimulatedModemLinkUnit::kExpanderCountAddress;
    family = std::make_shared<SimulatedDeviceFamily>(config);
    MakeModemForm();
    DialAndLogIn();
    prompt().answer = RecordingModemSettingsPrompt::Accept(
        [](ModemSettingsValues& values) { values.device->expanderCount = 7; });
    OpenSettings();
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Zápis zrušen"); },
                          std::chrono::seconds(20)))
        << form->StatusText().toStdString();
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(dialogs.boxes[0].text,
              QStringLiteral("Zařízení potvrdilo jinou hodnotu, než byla zapsána: Počet exp: 1 (zapsáno 7)"));
    EXPECT_FALSE(family->ModemLinkUnit().WriteEnabled());
    EXPECT_TRUE(form->IsEnabled(Control::Btn_NactiInfo));
}

// Without a link the dialog opens on the posted message, after the click's handler has returned; another
// message arriving while it is open brings no second dialog over it.
TEST_F(SettingsWindowRig, WithoutALinkTheDialogOpensOnceOnItsMessageWithTheConfigurationOnly) {
    MakeModemForm();
    int messages = 0;
    prompt().whileShowing = [&] {
        if (messages++ == 0) {
            form->PostModemSettingsMessage();
            QCoreApplication::processEvents();
        }
    };
    prompt().answer = RecordingModemSettingsPrompt::Accept([](ModemSettingsValues& values) {
        values.cislo = QStringLiteral("0601234567");
        values.pulsni = true;
    });
    Click("Btn_NastaveniModemu");
    EXPECT_TRUE(prompt().shown.empty()) << "opened inside the click";
    ASSERT_TRUE(WaitUntil([&] { return !prompt().shown.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt().shown.size(), 1u);
    EXPECT_FALSE(prompt().shown[0].device);
    EXPECT_EQ(ReadIniValue(IniPath(), "Modem", "Cislo", TIniValueType::Text, QString()).toString(),
              QStringLiteral("0601234567"));
    EXPECT_EQ(ReadIniValue(IniPath(), "Modem", "Volba", TIniValueType::Text, QString()).toString(),
              QStringLiteral("Pulsni"));
    EXPECT_TRUE(family->ReceivedTelegrams().empty());
}

} // namespace
