/*
 * Serves MainWindowInterface for TMainForm by mapping Control and InfoLabel values to the widgets
 * in ui_ and forwarding each call to them. Boxes and file choice go to the DialogPresenter, and
 * log lines go to the operation log in the state folder. The enable state of "SPUSTIT Update" is
 * never set directly. SetMainButtons and SetEnabled record the wish in updateStartWanted_ and let
 * ApplyUpdateStartState decide. After every main-button or write-mode change, the modem settings
 * button is recomputed from WriteRunning.
 */
#include "app/main_form.h"

#include "app/main_window_texts.h"
#include "common/operation_log.h"
#include "update/write_estimate.h"

// TMainForm as the subsystems see the operator's view: the widgets behind MainWindowInterface.

namespace {

// Suffix handed to AskForFile when asking for a firmware image.
const QString kImageSuffix = QStringLiteral("enc");

} // namespace

// Reaches the controls of the tab order and the gauge; the identification labels are reached only
// through LabelOf.
QWidget* TMainForm::WidgetOf(Control control) const {
    switch (control) {
    case Control::Btn_ZapsatProgram:
        return ui_.Btn_ZapsatProgram;
    case Control::Btn_Prerusit:
        return ui_.Btn_Prerusit;
    case Control::Cmb_ComPort:
        return ui_.Cmb_ComPort;
    case Control::Btn_NastaveniModemu:
        return ui_.Btn_NastaveniModemu;
    case Control::Chk_SpojeniPresModem:
        return ui_.Chk_SpojeniPresModem;
    case Control::Btn_VytocModem:
        return ui_.Btn_VytocModem;
    case Control::Btn_OdpojModem:
        return ui_.Btn_OdpojModem;
    case Control::Chk_VerifikujZapis:
        return ui_.Chk_VerifikujZapis;
    case Control::Cmb_Zarizeni:
        return ui_.Cmb_Zarizeni;
    case Control::Btn_Soubor:
        return ui_.Btn_Soubor;
    case Control::Btn_NactiInfo:
        return ui_.Btn_NactiInfo;
    case Control::Btn_SpustitUpdate:
        return ui_.Btn_SpustitUpdate;
    case Control::Rgp_Odesilani:
        return ui_.Rgp_Odesilani;
    case Control::Btn_Reset:
        return ui_.Btn_Reset;
    case Control::Btn_Restore:
        return ui_.Btn_Restore;
    case Control::Gau_Prubeh:
        return ui_.Gau_Prubeh;
    }
    return nullptr;
}

QLabel* TMainForm::LabelOf(InfoLabel label) const {
    switch (label) {
    case InfoLabel::Software:
        return ui_.Lbl_Software;
    case InfoLabel::Hardware:
        return ui_.Lbl_Hardware;
    case InfoLabel::IdZarizeni:
        return ui_.Lbl_Idzarizeni;
    case InfoLabel::VyrobniCislo:
        return ui_.Lbl_VyrobniCislo;
    case InfoLabel::DatumVyroby:
        return ui_.Lbl_DatumVyroby;
    }
    return nullptr;
}

// Turns the three main buttons on or off together and records the same wish for "SPUSTIT Update".
// ApplyUpdateStartState may still hold that button off because of the device choice. The modem
// settings button follows, because WriteRunning may have changed.
void TMainForm::SetMainButtons(bool on) {
    for (QWidget* button : {ui_.Btn_Soubor, ui_.Btn_NactiInfo, ui_.Btn_ZapsatProgram}) {
        button->setEnabled(on);
    }
    updateStartWanted_ = on;
    ApplyUpdateStartState();
    ApplyModemSettingsState();
}

// Of the two run buttons only one is usable at a time, and the gauge is shown only in write mode.
void TMainForm::SetWriteMode(bool on) {
    ui_.Btn_ZapsatProgram->setEnabled(!on);
    ui_.Btn_Prerusit->setEnabled(on);
    ui_.Gau_Prubeh->setVisible(on);
    ApplyModemSettingsState();
}

// A run switches to write mode once it is accepted and gives the main buttons back when it ends; a run that
// is cancelled leaves write mode. The modem settings wait for it: their write enable, put at the head of the
// queue, would go out between two sub-pages.
void TMainForm::ApplyModemSettingsState() {
    ui_.Btn_NastaveniModemu->setEnabled(!WriteRunning());
}

// Clears the captions too; ShowInfoCaptions puts them back.
void TMainForm::ClearInfoLabels() {
    for (InfoLabel label : {InfoLabel::Software, InfoLabel::Hardware, InfoLabel::IdZarizeni,
                            InfoLabel::VyrobniCislo, InfoLabel::DatumVyroby}) {
        LabelOf(label)->clear();
    }
}

void TMainForm::ShowInfoCaptions() {
    using namespace main_texts;
    ui_.Lbl_Software->setText(kSoftwareCaption);
    ui_.Lbl_Hardware->setText(kHardwareCaption);
    ui_.Lbl_Idzarizeni->setText(kIdZarizeniCaption);
    ui_.Lbl_VyrobniCislo->setText(kVyrobniCisloCaption);
    ui_.Lbl_DatumVyroby->setText(kDatumVyrobyCaption);
}

void TMainForm::SetInfoLabel(InfoLabel label, const QString& text) {
    LabelOf(label)->setText(text);
}
QString TMainForm::InfoLabelText(InfoLabel label) const {
    return LabelOf(label)->text();
}

void TMainForm::SetEnabled(Control control, bool on) {
    // Records the wish instead of enabling the button, so IsEnabled can report false after
    // SetEnabled(true) while the device choice holds it off.
    if (control == Control::Btn_SpustitUpdate) {
        updateStartWanted_ = on;
        ApplyUpdateStartState();
        return;
    }
    WidgetOf(control)->setEnabled(on);
}
bool TMainForm::IsEnabled(Control control) const {
    return WidgetOf(control)->isEnabled();
}
void TMainForm::SetVisible(Control control, bool on) {
    WidgetOf(control)->setVisible(on);
}
bool TMainForm::IsVisible(Control control) const {
    // Visibility relative to the form, so the answer holds before the window is shown or while it
    // is hidden.
    return WidgetOf(control)->isVisibleTo(this);
}

void TMainForm::SetChecked(Control control, bool on) {
    // Only check boxes are affected: for any other control SetChecked does nothing and IsChecked
    // returns false.
    if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(control))) {
        box->setChecked(on);
    }
}

bool TMainForm::IsChecked(Control control) const {
    const auto* box = qobject_cast<const QCheckBox*>(WidgetOf(control));
    return box && box->isChecked();
}

int TMainForm::DevicePosition() const {
    // In a Qt combo box this is -1 while no item is selected or it is empty.
    return ui_.Cmb_Zarizeni->currentIndex();
}

void TMainForm::SetStatusText(const QString& text) {
    ui_.StatusPanel0->setText(text);
}
QString TMainForm::StatusText() const {
    return ui_.StatusPanel0->text();
}

void TMainForm::SetGaugeMax(int max) {
    ui_.Gau_Prubeh->SetMaxValue(max);
}
void TMainForm::SetGaugeProgress(int progress) {
    ui_.Gau_Prubeh->SetProgress(progress);
}
int TMainForm::GaugeProgress() const {
    return ui_.Gau_Prubeh->Progress();
}
void TMainForm::SetGaugeShowText(bool show) {
    ui_.Gau_Prubeh->SetShowText(show);
}
void TMainForm::ShowTimeLeft(std::optional<std::uint32_t> ms) {
    // An empty optional clears the panel; a value is formatted by TimeLeftText.
    ui_.Lbl_Zbyva->setText(ms ? TimeLeftText(*ms) : QString());
}

void TMainForm::ShowMessage(BoxKind kind, const QString& text) {
    dialogs_.Show(kind, text);
}
bool TMainForm::Confirm(const QString& text) {
    return dialogs_.Confirm(text);
}

bool TMainForm::Ask(const QString& text) {
    return dialogs_.Ask(text);
}

bool TMainForm::Log(const QString& text) {
    // Opens the log in the state folder on every call and returns whether the append succeeded.
    return TOperationLog::InFolder(files_.stateFolder).Append(text);
}

QString TMainForm::AskForImageFile(const QString& filter, const QString& startFolder) {
    return dialogs_.AskForFile(filter, startFolder, kImageSuffix);
}

void TMainForm::SetFileLabel(const QString& text) {
    ui_.Lbl_Soubor->setText(text);
}
QString TMainForm::FileLabel() const {
    return ui_.Lbl_Soubor->text();
}
