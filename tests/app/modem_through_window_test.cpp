#include "tests/app/main_form_rig.h"

#include "common/cp1250.h"
#include "common/funkce.h"
#include "secret/secret_cipher.h"
#include "simulator/simulator_port_backend.h"

#include <algorithm>

namespace {

// The window on a port with the simulated modem in front of the devices, as a COM port mapped to
// "simulator-modem" has it; the modem answers the dial after 2 s.
class ModemWindowRig : public MainFormRig {
protected:
    void MakeModemForm() {
        WriteIni("[Modem]\r\nPouzit=1\r\n");
        MakeForm(SimulatorPortFactory(family, true, LinePacing::Instant));
    }
    bool Connected() const {
        return form->StatusText().startsWith(QStringLiteral("Spojení s modemem navázáno("));
    }
    void Dial() {
        Click("Btn_VytocModem");
        ASSERT_TRUE(WaitUntil([&] { return Connected(); }, std::chrono::seconds(30)))
            << form->StatusText().toStdString();
    }
    bool LoginCrossed() const {
        const auto& received = family->ReceivedTelegrams();
        return std::any_of(received.begin(), received.end(), [](const TelegramBytes& t) {
            return t.size() > 2 && t[0] == wire::kParameterStart && t[1] == wire::kModemLinkAddress;
        });
    }

    std::shared_ptr<SimulatedDeviceFamily> family = std::make_shared<SimulatedDeviceFamily>();
};

TEST_F(ModemWindowRig, DialConnectsSendsTheLoginAndHangUpReturnsTheControls) {
    MakeModemForm();
    EXPECT_TRUE(Find<QWidget>("Btn_VytocModem")->isVisibleTo(form.get()));
    EXPECT_TRUE(Find<QWidget>("Btn_NastaveniModemu")->isVisibleTo(form.get()));
    EXPECT_FALSE(form->IsEnabled(Control::Btn_ZapsatProgram)) << "programming waits for the link";

    Dial();
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Spojení s modemem navázáno(9600) CTS ON DSR ON RING OFF CD ON "));
    EXPECT_TRUE(WaitUntil([&] { return LoginCrossed(); }, std::chrono::seconds(10)))
        << "the login did not leave";
    EXPECT_FALSE(form->IsEnabled(Control::Btn_VytocModem));
    EXPECT_TRUE(form->IsEnabled(Control::Btn_OdpojModem));
    EXPECT_TRUE(dialogs.boxes.empty());

    Click("Btn_OdpojModem");
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Modem byl odpojen"); },
                          std::chrono::seconds(5)));
    EXPECT_TRUE(form->IsEnabled(Control::Btn_VytocModem));
    EXPECT_FALSE(form->IsEnabled(Control::Btn_OdpojModem));
    EXPECT_TRUE(form->IsEnabled(Control::Chk_SpojeniPresModem));
}

// Reopening the port drops DTR, on which the modem hangs up: an info read on a live link keeps the port.
TEST_F(ModemWindowRig, AnInfoReadOnALiveLinkKeepsThePortAndTheCall) {
    MakeModemForm();
    Dial();
    TSerialPortDriver& driver = form->Engine()->Driver();
    Click("Btn_NactiInfo");
    EXPECT_EQ(driver.BaudRateValue(), TKomunikace::kModemBaud);
    EXPECT_NE(driver.GetLineStatus() & lsCD, 0) << "the call was dropped";
    EXPECT_EQ(form->Engine()->SendWindowHigh(), 65535);
}

// A carrier lost in the middle of a run leaves the run cancellable, and closing the window then still
// logs that a write was cut short.
TEST_F(ModemWindowRig, ACarrierLostDuringARunLeavesItCancellableAndTheCloseLogsIt) {
    MakeModemForm();
    ChooseImage(WriteImage(1));
    Dial();
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(form->WriteRunning());
    Click("Btn_OdpojModem");
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Modem byl odpojen"); },
                          std::chrono::seconds(5)));
    EXPECT_TRUE(form->IsEnabled(Control::Btn_Prerusit));
    EXPECT_TRUE(form->IsVisible(Control::Gau_Prubeh));
    form->close();
    EXPECT_TRUE(Bytes(LogPath()).contains(UnicodeToCp1250(QStringLiteral("Během zápisu ukončen program"))));
}

// After a dial attempt the port runs at the modem's rate with the AT receiver on it; clearing the box gives
// the direct link its port back.
TEST_F(ModemWindowRig, ClearingTheModemBoxAfterADialReopensThePortForTheDirectLink) {
    MakeModemForm();
    Dial();
    Click("Btn_OdpojModem");
    ASSERT_TRUE(
        WaitUntil([&] { return form->IsEnabled(Control::Chk_SpojeniPresModem); }, std::chrono::seconds(5)));
    Click("Chk_SpojeniPresModem");
    EXPECT_EQ(form->Engine()->Driver().BaudRateValue(), TKomunikace::kDirectBaud);
    EXPECT_TRUE(form->IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_FALSE(Find<QWidget>("Btn_VytocModem")->isVisibleTo(form.get()));
    EXPECT_FALSE(Find<QWidget>("Btn_NastaveniModemu")->isVisibleTo(form.get()));
}

// As a technician meets it: dial, the unit refuses the empty probe, the password typed into the dialog is
// accepted and bypass set; then the expander's identification and a write run go through the modem.
TEST_F(ModemWindowRig, AfterTheLoginAnInfoReadAndAWriteRunGoThroughTheModem) {
    WriteIni("[Modem]\r\nPouzit=1\r\n[Program]\r\nCekej na vyzvu=1\r\n");
    MakeForm(SimulatorPortFactory(family, true, LinePacing::Instant));
    dialogs.password.answers = {{QStringLiteral("KDT350MD"), true}};
    Dial();
    ASSERT_TRUE(WaitUntil([&] { return form->StatusText() == QStringLiteral("Nastaven bypass"); },
                          std::chrono::seconds(20)))
        << form->StatusText().toStdString();
    EXPECT_EQ(dialogs.password.prefills, QStringList{QString()});
    EXPECT_EQ(ReadIniValue(IniPath(), "Modem", "Heslo", TIniValueType::Text, QString()).toString(),
              EncryptSecret(QStringLiteral("KDT350MD")));

    Choose("Cmb_Zarizeni", 1);
    Click("Btn_NactiInfo");
    ASSERT_TRUE(WaitUntil([&] { return form->IsEnabled(Control::Btn_NactiInfo); }, std::chrono::seconds(20)));
    // Every label shows the expander's own text, as it holds it.
    const ExpanderConfig expander = DefaultExpander(1);
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QStringLiteral("ZRN350 SW 1.17"));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Software), QString::fromStdString(expander.softwareText));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::Hardware), QString::fromStdString(expander.hardwareText));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::IdZarizeni), QString::fromStdString(expander.deviceIdText));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::VyrobniCislo),
              QString::fromStdString(expander.serialNumberText));
    EXPECT_EQ(form->InfoLabelText(InfoLabel::DatumVyroby), QStringLiteral("2024-03-11"));

    const QString image = WriteImage(1);
    ChooseImage(image);
    Click("Btn_ZapsatProgram");
    ASSERT_TRUE(WaitUntil([&] { return !dialogs.boxes.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialogs.BoxTexts(), QStringList{QStringLiteral("Program byl úpěšně nahrán do regulátoru!")});
    const QByteArray written = Bytes(image);
    const auto area = family->Expander(0x20)->Firmware().Bytes();
    ASSERT_GE(area.size(), static_cast<std::size_t>(written.size()));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), area.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    EXPECT_TRUE(Bytes(LogPath()).contains(
        UnicodeToCp1250(QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"))));
}

} // namespace
