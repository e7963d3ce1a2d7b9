/*
 * Checks the main window's controls in two ways. DesignRig builds only the bare controls on a
 * plain QWidget and checks names, captions, enabled and shown states, a few widget details and the
 * tab order, all as designed. The MainFormRig tests drive a full form over a simulated device
 * family through image choice, info read, write, cancel, rewrite and modem dial. After each event
 * they compare seven controls against an expected-state table. A last test checks that the device
 * choice alone never turns the update start on.
 */
#include "tests/app/main_form_rig.h"

#include "simulator/simulator_port_backend.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include <array>

namespace {

// The window as designed: a bare form with its controls, before FormCreate has touched any of them.
class DesignRig : public ::testing::Test {
protected:
    // controls is built from form, which is declared first and so already constructed.
    DesignRig() : controls(CreateMainFormControls(form)) {}

    // The caption is read by widget kind: button text, group box title or label text. Any other
    // widget returns a marker that matches no caption, so the mismatch shows in the failure.
    QString TextOf(const char* name) const {
        QObject* control = form.findChild<QObject*>(QString::fromLatin1(name));
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            return button->text();
        }
        if (auto* group = qobject_cast<QGroupBox*>(control)) {
            return group->title();
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            return label->text();
        }
        return QStringLiteral("<no such control>");
    }

    QWidget form;
    TMainFormControls controls;
};

TEST_F(DesignRig, EveryControlHasItsNameCaptionAndDesignState) {
    struct Row {
        const char* name;
        QString caption;
        bool enabled;
        bool shown;
    };
    // Btn_Reset, Btn_Restore and Label2 exist but are hidden by design, and Btn_Prerusit and
    // Btn_SpustitUpdate start disabled.
    const Row rows[] = {
        {"Btn_ZapsatProgram", QStringLiteral("Zapsat &program"), true, true},
        {"Btn_Prerusit", QStringLiteral("Z&rušit zápis"), false, true},
        {"Btn_NastaveniModemu", QStringLiteral("Nastavení &modemu"), true, true},
        {"Chk_SpojeniPresModem", QStringLiteral("Spojení přes modem"), true, true},
        {"Btn_VytocModem", QStringLiteral("&Vytočit mdm"), true, true},
        {"Btn_OdpojModem", QStringLiteral("&Odpojit mdm"), true, true},
        {"Chk_VerifikujZapis", QStringLiteral("Verifikuj zápis"), true, true},
        {"Btn_Soubor", QStringLiteral("Načíst &soubor"), true, true},
        {"Btn_NactiInfo", QStringLiteral("Načíst &info zař."), true, true},
        {"Btn_SpustitUpdate", QStringLiteral("SPUSTIT Update"), false, true},
        {"Rgp_Odesilani", QStringLiteral("Odeslání TLG"), true, true},
        {"Btn_Reset", QStringLiteral("Reset"), true, false},
        {"Btn_Restore", QStringLiteral("Defdata"), true, false},
        {"Label1", QStringLiteral("Sériový port:"), true, true},
        {"Label3", QStringLiteral("Zařízení:"), true, true},
        {"Lbl_Soubor", QStringLiteral("Soubor:"), true, true},
        {"Label2", QStringLiteral("Label2"), true, false},
    };
    // SCOPED_TRACE names the row in any failure, and ASSERT_NE ends the test at the first missing
    // control before it is dereferenced.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = form.findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(TextOf(row.name), row.caption);
        EXPECT_EQ(control->isEnabled(), row.enabled);
        // isVisibleTo(&form) tests the design visibility without the form ever being shown.
        EXPECT_EQ(control->isVisibleTo(&form), row.shown);
    }

    EXPECT_FALSE(controls.Chk_SpojeniPresModem->isChecked());
    EXPECT_TRUE(controls.Chk_VerifikujZapis->isChecked());
    EXPECT_EQ(controls.Rgp_Odesilani->ItemIndex(), 0);
    QStringList ports;
    for (int i = 0; i < controls.Cmb_ComPort->count(); ++i) {
        ports.append(controls.Cmb_ComPort->itemText(i));
    }
    EXPECT_EQ(ports,
              QStringList({"Com 1", "Com 2", "Com 3", "Com 4", "Com 5", "Com 6", "Com 7", "Com 8", "Com 9"}));
    QStringList modes;
    // The radio items are found as button children of the group, in creation order, so item 0
    // comes first.
    for (QAbstractButton* item : controls.Rgp_Odesilani->findChildren<QAbstractButton*>()) {
        modes.append(item->text());
    }
    EXPECT_EQ(modes, QStringList({QStringLiteral("Dle výzvy"), QStringLiteral("Dle PC")}));
    EXPECT_TRUE(controls.Lbl_Soubor->wordWrap());
    EXPECT_FALSE(controls.Gau_Prubeh->isVisibleTo(&form));
    EXPECT_EQ(controls.Gau_Prubeh->size(), QSize(351, 12));
    EXPECT_EQ(controls.Gau_Prubeh->ForeColor(), QColor(Qt::blue));
    EXPECT_EQ(controls.Led_Prijem->size(), QSize(16, 16));
    EXPECT_EQ(controls.Led_Prijem->Interval(), 75);
    EXPECT_EQ(form.size(), QSize(381, 296));
}

TEST_F(DesignRig, TabGoesThroughTheControlsInTheirOrder) {
    const QStringList order = {
        "Btn_ZapsatProgram",    "Btn_Prerusit",   "Cmb_ComPort",    "Btn_NastaveniModemu",
        "Chk_SpojeniPresModem", "Btn_VytocModem", "Btn_OdpojModem", "Chk_VerifikujZapis",
        "Cmb_Zarizeni",         "Btn_Soubor",     "Btn_NactiInfo",  "Btn_SpustitUpdate",
        "Rgp_Odesilani",        "Btn_Reset",      "Btn_Restore"};
    QStringList visited;
    QWidget* widget = controls.Btn_ZapsatProgram;
    // The walk follows the focus chain from the first button. The 100-step cap ends the loop if
    // the chain cycles without reaching every name.
    for (int step = 0; step < 100 && visited.size() < order.size(); ++step) {
        // The radio items stand for their group.
        const QString name =
            widget->objectName().isEmpty() && widget->parentWidget() == controls.Rgp_Odesilani
                ? controls.Rgp_Odesilani->objectName()
                : widget->objectName();
        // Consecutive stops on the same name, such as the two radio items standing for their
        // group, count once.
        if (order.contains(name) && (visited.isEmpty() || visited.last() != name)) {
            visited.append(name);
        }
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(visited, order);
}

// The control-state table, row by row as the events happen to an expander on the simulated line.
// Columns: Btn_Soubor, Btn_NactiInfo, Btn_ZapsatProgram, Btn_Prerusit, Btn_SpustitUpdate,
// Chk_SpojeniPresModem, Gau_Prubeh; '+' on (shown), '-' off (hidden), '.' unchanged by the event.
TEST_F(MainFormRig, TheControlsChangeOnlyAsTheTableSays) {
    constexpr std::array columns = {Control::Btn_Soubor,        Control::Btn_NactiInfo,
                                    Control::Btn_ZapsatProgram, Control::Btn_Prerusit,
                                    Control::Btn_SpustitUpdate, Control::Chk_SpojeniPresModem,
                                    Control::Gau_Prubeh};
    // The family is shared by both factories, so the expander keeps the firmware written directly
    // when the modem path later opens.
    const auto family = std::make_shared<SimulatedDeviceFamily>();
    WriteIni("[Program]\r\nZarizeni=1\r\n");
    const QString image = WriteImage(1);
    const QString another = WriteImage(2, QStringLiteral("images/other.enc"));
    // The technician may plug a modem into the same port: the next opening of the port finds it.
    bool modemOnThePort = false;
    const PortBackendFactory direct = SimulatorPortFactory(family, false, LinePacing::Instant);
    const PortBackendFactory viaModem = SimulatorPortFactory(family, true, LinePacing::Instant);
    const QString succeeded = QStringLiteral("Program byl úpěšně nahrán do regulátoru!");

    // This is the starting row, from the window definition. Btn_ZapsatProgram is enabled here, but
    // the first check expects it off after creation, and the gauge starts hidden.
    std::array<bool, columns.size()> state{true, true, true, false, false, true, false}; // window definition
    const auto check = [&](const char* event, const char* row) {
        SCOPED_TRACE(event);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A '.' keeps the previous expected value, so each row only has to state what its
            // event changes.
            if (row[i] != '.') {
                state[i] = row[i] == '+';
            }
            // Gau_Prubeh is the only column checked for visibility; every other column is checked
            // for enabled.
            const bool actual =
                columns[i] == Control::Gau_Prubeh ? form->IsVisible(columns[i]) : form->IsEnabled(columns[i]);
            EXPECT_EQ(actual, state[i]) << "column " << i;
        }
    };

    // The flag is read at each port opening, so setting modemOnThePort later only affects the next
    // opening.
    MakeForm([&](const QString& name) { return modemOnThePort ? viaModem(name) : direct(name); });
    // Creation turns Btn_ZapsatProgram off because there is no image yet, and the gauge stays
    // hidden.
    check("window creation", "..-...-");
    ChooseImage(image);
    check("image chosen", "..+....");
    Click("Btn_NactiInfo");
    // The read turns off Btn_Soubor, Btn_NactiInfo, Btn_ZapsatProgram and Btn_SpustitUpdate,
    // leaving Btn_Prerusit unchanged.
    check("identification read started", "---.-..");
    ClickSendingMode(1); // the simulated controller never prompts: the send tick carries the requests
    // Btn_Soubor turning back on marks the end of the read, bounded by 20 s.
    ASSERT_TRUE(WaitUntil([&] { return form->IsEnabled(Control::Btn_Soubor); }, std::chrono::seconds(20)));
    check("identification read ended", "+++.+..");
    Click("Btn_ZapsatProgram");
    // An accepted write leaves only Btn_Prerusit on among the buttons, disables the modem box and
    // shows the gauge.
    check("write accepted", "---+--+");
    Click("Btn_Prerusit");
    // The device holds half an image: no update start, but another image or an info read may follow.
    check("write cancelled", "+++-.+-");
    ChooseImage(another);
    check("another image chosen", ".......");
    Click("Btn_ZapsatProgram");
    check("write accepted", "---+--+");
    ClickSendingMode(1); // the cancel stopped the send tick
    // The run ends when the success box appears, waited on for at most 30 s. If it does not
    // appear, the failure lists every box text.
    ASSERT_TRUE(WaitUntil([&] { return dialogs.BoxTexts().contains(succeeded); }, std::chrono::seconds(30)))
        << dialogs.BoxTexts().join(u'|').toStdString();
    check("write finished", "+++-++-");
    // 780 bytes must be in use, which the test message ties to the two-page image rather than the
    // cancelled one-page write.
    EXPECT_EQ(family->Expander(0x20)->Firmware().UsedLength(), 3u * 260u) << "the other image was written";

    // After a direct run the tool can still be switched to the modem and dial.
    modemOnThePort = true;
    // Position 0 makes the form reopen the port, and this opening now finds the modem.
    Choose("Cmb_ComPort", 0);
    Click("Chk_SpojeniPresModem");
    // Entering modem mode turns Btn_ZapsatProgram off again, as at window creation.
    check("modem mode", "..-...-");
    Click("Btn_VytocModem");
    ASSERT_TRUE(WaitUntil(
        [&] { return form->StatusText().startsWith(QStringLiteral("Spojení s modemem navázáno(")); },
        std::chrono::seconds(30)))
        << form->StatusText().toStdString();
    // After dialling, Btn_ZapsatProgram is back on, Btn_Prerusit stays off, and the modem box and
    // gauge are off.
    check("dialled", "..+-.--");
    EXPECT_FALSE(form->IsVisible(Control::Btn_Reset));
    EXPECT_FALSE(form->IsVisible(Control::Btn_Restore));
}

} // namespace

namespace {

TEST_F(MainFormRig, UpdateStartIsOffWhileTheControllerIsChosen) {
    MakeForm(RecordedPorts());
    Choose("Cmb_Zarizeni", 2);
    // SetMainButtons(true) stands in for a finished run, so only the device choice decides the
    // update start.
    form->SetMainButtons(true);
    EXPECT_TRUE(form->IsEnabled(Control::Btn_SpustitUpdate));
    Choose("Cmb_Zarizeni", 0);
    EXPECT_FALSE(form->IsEnabled(Control::Btn_SpustitUpdate)) << "the controller has no update start";
    EXPECT_TRUE(form->IsEnabled(Control::Btn_Soubor));
    Choose("Cmb_Zarizeni", 5);
    EXPECT_TRUE(form->IsEnabled(Control::Btn_SpustitUpdate));

    // With the main buttons off, choosing an expander must leave the update start off.
    form->SetMainButtons(false);
    Choose("Cmb_Zarizeni", 3);
    EXPECT_FALSE(form->IsEnabled(Control::Btn_SpustitUpdate))
        << "a device choice never turns it on by itself";
}

} // namespace
