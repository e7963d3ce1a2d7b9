/*
 * Builds every control of the main window as a child of the form, at fixed positions, with its
 * caption, design state and font, and returns non-owning pointers to them in a TMainFormControls;
 * the form owns the widgets through Qt parenting. CreateMainFormControls first makes the column
 * labels and the fifteen controls of the tab order and chains that order. AddLabelsAndStatus then
 * adds the file and identification labels, the gauge, the receive LED and the status bar. Because
 * it also sets the font of Label1 and Label3, it must run after they exist.
 */
#include "app/main_form_controls.h"

#include "app/main_window_texts.h"

#include <QFont>

namespace {

// Shared height of every push button, used in each Button call below.
constexpr int kButtonHeight = 25;
// Height of a single-line label; the five identification labels are stacked 14 apart from y 180 to
// 236.
constexpr int kLabelHeight = 14;
// Passed to the LED's SetInterval.
constexpr int kLedIntervalMs = 75;

// Constructs the control from the forwarded arguments followed by the form as parent, so the form
// deletes it. For example, Make<QCheckBox>(form, name, rect, caption) calls new QCheckBox(caption,
// &form). The objectName is the given name and the geometry is in the form's coordinates.
template <typename Control, typename... Args>
Control* Make(QWidget& form, const char* name, QRect geometry, Args&&... args) {
    auto* control = new Control(std::forward<Args>(args)..., &form);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

QPushButton* Button(QWidget& form, const char* name, const QString& caption, QRect geometry) {
    return Make<QPushButton>(form, name, geometry, caption);
}

QLabel* Label(QWidget& form, const char* name, const QString& text, QRect geometry) {
    return Make<QLabel>(form, name, geometry, text);
}

// The file and identification labels, the gauge with the receive LED, and the status bar: below the
// controls, outside the tab order.
void AddLabelsAndStatus(QWidget& form, const QFont& controlFont, TMainFormControls& c) {
    using namespace main_texts;
    // Twice kLabelHeight (28) with word wrap, so a long file text takes a second line before the
    // identification labels at y 180.
    c.Lbl_Soubor = Label(form, "Lbl_Soubor", kSouborLabel, {6, 148, 370, 28});
    c.Lbl_Soubor->setWordWrap(true);
    c.Lbl_Soubor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.Lbl_Software = Label(form, "Lbl_Software", QString(), {8, 180, 340, kLabelHeight});
    c.Lbl_Hardware = Label(form, "Lbl_Hardware", QString(), {8, 194, 340, kLabelHeight});
    c.Lbl_Idzarizeni = Label(form, "Lbl_Idzarizeni", QString(), {8, 208, 340, kLabelHeight});
    c.Lbl_VyrobniCislo = Label(form, "Lbl_VyrobniCislo", QString(), {8, 222, 340, kLabelHeight});
    c.Lbl_DatumVyroby = Label(form, "Lbl_DatumVyroby", QString(), {8, 236, 340, kLabelHeight});
    // Label1 and Label3 come from CreateMainFormControls; Label2 is left out and stays hidden.
    for (QLabel* label : {c.Label1, c.Label3, c.Lbl_Soubor, c.Lbl_Software, c.Lbl_Hardware, c.Lbl_Idzarizeni,
                          c.Lbl_VyrobniCislo, c.Lbl_DatumVyroby}) {
        label->setFont(controlFont);
    }

    // Hidden at design; SetWriteMode shows it only while a write run is in write mode.
    c.Gau_Prubeh = Make<TProgressGauge>(form, "Gau_Prubeh", {8, 257, 351, 12});
    c.Gau_Prubeh->SetKind(gkHorizontalBar);
    c.Gau_Prubeh->SetForeColor(Qt::blue);
    c.Gau_Prubeh->hide();
    c.Led_Prijem = Make<TLedIndicator>(form, "Led_Prijem", {361, 255, 16, 16});
    c.Led_Prijem->SetInterval(kLedIntervalMs);

    // Sits on the bottom edge at y 296 - 19 = 277 and spans the whole 381-pixel width.
    c.StatusBar = Make<QStatusBar>(form, "StatusBar", {0, kMainFormHeight - 19, kMainFormWidth, 19});
    c.StatusBar->setSizeGripEnabled(false);
    c.StatusPanel0 = new QLabel(c.StatusBar);
    c.StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    c.StatusPanel0->setMinimumWidth(85);
    // Stretch 1 lets the status text take whatever width the permanent right-hand panel leaves,
    // but never less than 85.
    c.StatusBar->addWidget(c.StatusPanel0, 1);
    c.Lbl_Zbyva = new QLabel(c.StatusBar);
    c.Lbl_Zbyva->setObjectName(QStringLiteral("Lbl_Zbyva"));
    c.StatusBar->addPermanentWidget(c.Lbl_Zbyva);
}

} // namespace

TMainFormControls CreateMainFormControls(QWidget& form) {
    using namespace main_texts;
    // A fixed size keeps the absolute geometry of every control valid; the window cannot be
    // resized.
    form.setFixedSize(kMainFormWidth, kMainFormHeight);
    // The window was drawn for a small sans-serif face; the controls use a wider one of the same kind.
    form.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QFont controlFont(QStringLiteral("Arial"), 8);
    controlFont.setStyleHint(QFont::SansSerif);

    // Value-initialised, so every pointer is null until assigned below.
    TMainFormControls c{};
    c.Label1 = Label(form, "Label1", kSeriovyPort, {8, 6, 90, kLabelHeight});
    c.Label3 = Label(form, "Label3", kZarizeni, {96, 6, 90, kLabelHeight});
    // Shows its own name as text and is hidden from the start.
    c.Label2 = Label(form, "Label2", QStringLiteral("Label2"), {200, 6, 40, kLabelHeight});
    c.Label2->hide();

    // In tab order.
    c.Btn_ZapsatProgram = Button(form, "Btn_ZapsatProgram", kZapsatProgram, {192, 118, 88, kButtonHeight});
    c.Btn_Prerusit = Button(form, "Btn_Prerusit", kPrerusit, {284, 118, 89, kButtonHeight});
    // Stays disabled until SetWriteMode(true) enables it.
    c.Btn_Prerusit->setEnabled(false);
    c.Cmb_ComPort = Make<QComboBox>(form, "Cmb_ComPort", {8, 21, 80, 22});
    // Nine items, with n from 1 to 9 put into kComPortItem.
    for (int n = 1; n <= 9; ++n) {
        c.Cmb_ComPort->addItem(kComPortItem.arg(n));
    }
    c.Btn_NastaveniModemu =
        Button(form, "Btn_NastaveniModemu", kNastaveniModemu, {264, 6, 109, kButtonHeight});
    c.Chk_SpojeniPresModem =
        Make<QCheckBox>(form, "Chk_SpojeniPresModem", {8, 50, 140, 18}, kSpojeniPresModem);
    c.Btn_VytocModem = Button(form, "Btn_VytocModem", kVytocModem, {264, 34, 109, kButtonHeight});
    c.Btn_OdpojModem = Button(form, "Btn_OdpojModem", kOdpojModem, {264, 62, 109, kButtonHeight});
    c.Chk_VerifikujZapis = Make<QCheckBox>(form, "Chk_VerifikujZapis", {150, 50, 110, 18}, kVerifikujZapis);
    c.Chk_VerifikujZapis->setChecked(true);
    // Created without items here.
    c.Cmb_Zarizeni = Make<QComboBox>(form, "Cmb_Zarizeni", {96, 21, 120, 22});
    c.Btn_Soubor = Button(form, "Btn_Soubor", kSoubor, {8, 118, 88, kButtonHeight});
    c.Btn_NactiInfo = Button(form, "Btn_NactiInfo", kNactiInfo, {100, 118, 88, kButtonHeight});
    c.Btn_SpustitUpdate = Button(form, "Btn_SpustitUpdate", kSpustitUpdate, {264, 90, 109, kButtonHeight});
    // Disabled at design; afterwards the window only changes it through ApplyUpdateStartState.
    c.Btn_SpustitUpdate->setEnabled(false);
    c.Rgp_Odesilani = Make<TRadioGroup>(form, "Rgp_Odesilani", {8, 72, 208, 40}, kOdesilani,
                                        QStringList{kDleVyzvy, kDlePc}, 2);
    // Selects the first of the two items, kDleVyzvy.
    c.Rgp_Odesilani->SetItemIndex(0);
    // Service commands of the expanders, kept out of the technicians' reach.
    c.Btn_Reset = Button(form, "Btn_Reset", kReset, {220, 90, 40, kButtonHeight});
    c.Btn_Reset->hide();
    c.Btn_Restore = Button(form, "Btn_Restore", kRestore, {220, 62, 40, kButtonHeight});
    c.Btn_Restore->hide();

    QWidget* const tabOrder[] = {
        c.Btn_ZapsatProgram,    c.Btn_Prerusit,   c.Cmb_ComPort,    c.Btn_NastaveniModemu,
        c.Chk_SpojeniPresModem, c.Btn_VytocModem, c.Btn_OdpojModem, c.Chk_VerifikujZapis,
        c.Cmb_Zarizeni,         c.Btn_Soubor,     c.Btn_NactiInfo,  c.Btn_SpustitUpdate,
        c.Rgp_Odesilani,        c.Btn_Reset,      c.Btn_Restore};
    // Links each control to the next one: fifteen controls give fourteen setTabOrder calls, and
    // the bound i + 1 stops before the last entry.
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i) {
        QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);
    }
    for (QWidget* control : tabOrder) {
        control->setFont(controlFont);
    }

    AddLabelsAndStatus(form, controlFont, c);
    return c;
}
