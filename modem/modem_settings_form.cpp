/*
 * Builds the modem settings dialog once per showing, fills it from the values passed in, filters
 * keys in its five line edits and turns what the operator left into the values Entered() returns.
 * The constructor lays out the widgets, fills them through FormShow and only then fixes the size.
 * Key presses and focus loss in the edits reach eventFilter. Key presses go to the number and
 * count filter or to the command filter. Focus loss in a command field goes to
 * Edt_ModCommand1Exit, which keeps command1Record_ and command2Record_ in step with the command
 * fields. BitBtn1Click reads those records and the count fields, and accepts only when every
 * enabled count parses.
 */
#include "modem/modem_settings_form.h"

#include "common/cp1250.h"
#include "modem/at_command_record.h"
#include "modem/modem_texts.h"
#include "modem/settings_count.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

#include <initializer_list>

namespace {

// Widths in pixels, passed to setFixedWidth.
constexpr int kCountFieldWidth = 40;
constexpr int kCommandFieldWidth = 200;

QLineEdit* Field(QWidget* parent, const char* name, int width) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFixedWidth(width);
    return field;
}

QLabel* Caption(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

bool IsEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Keys that type nothing (arrows, Delete) and control characters (backspace, tab, escape, the editing
// shortcuts) are the field's and the dialog's own.
bool TypesACharacter(const QKeyEvent& key) {
    const QString text = key.text();
    // Exactly one character at or above space other than DEL counts; a key giving no text or
    // several characters is let through to the field.
    return text.size() == 1 && text[0] >= u' ' && text[0] != QChar(0x7F);
}

// What the operator types over a selection replaces it.
bool IsFull(const QLineEdit& edit, int typingLimit) {
    // With "12" and nothing selected, 2 - 0 = 2 reaches the limit 2 and the key is dropped; with
    // "12" wholly selected, 2 - 2 = 0 and the typed digit replaces the text.
    return edit.text().size() - edit.selectedText().size() >= typingLimit;
}

} // namespace

TNastaveniModemuForm::TNastaveniModemuForm(const ModemSettingsValues& shown, ShowBox showBox, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), shown_(shown),
      showBox_(std::move(showBox)) {
    setObjectName(QStringLiteral("NastaveniModemuForm"));
    setWindowTitle(modem_texts::kSettingsCaption);

    auto* rgpVolba = new QGroupBox(modem_texts::kVolba, this);
    rgpVolba->setObjectName(QStringLiteral("Rgp_Volba"));
    tonova_ = new QRadioButton(modem_texts::kTonova, rgpVolba);
    pulsni_ = new QRadioButton(modem_texts::kPulsni, rgpVolba);
    auto* items = new QHBoxLayout(rgpVolba);
    items->addWidget(tonova_);
    items->addWidget(pulsni_);
    // A default only; FormShow checks the button shown_.pulsni names.
    tonova_->setChecked(true);

    edtCislo_ = Field(this, "Edt_Cislo", kCommandFieldWidth);
    // FormShow overwrites this from shown_.cislo before the dialog is seen.
    edtCislo_->setText(QStringLiteral("123"));
    chkZtlumitModem_ = new QCheckBox(modem_texts::kZtlumitModem, this);
    chkZtlumitModem_->setObjectName(QStringLiteral("Chk_ZtlumitModem"));
    lblSw_ = new QLabel(this);
    lblSw_->setObjectName(QStringLiteral("Lbl_SW"));
    lblHw_ = new QLabel(this);
    lblHw_->setObjectName(QStringLiteral("Lbl_HW"));
    edtPocetExpanderu_ = Field(this, "Edt_PocetExpanderu", kCountFieldWidth);
    edtPocetZvoneni_ = Field(this, "Edt_PocetZvoneni", kCountFieldWidth);
    edtModCommand1_ = Field(this, "Edt_ModCommand1", kCommandFieldWidth);
    edtModCommand2_ = Field(this, "Edt_ModCommand2", kCommandFieldWidth);
    bitBtn1_ = new QPushButton(modem_texts::kZapsat, this);
    bitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
    bitBtn1_->setDefault(true);
    bitBtn1_->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton, nullptr, this));
    bitBtn2_ = new QPushButton(modem_texts::kZrusit, this);
    bitBtn2_->setObjectName(QStringLiteral("BitBtn2"));
    bitBtn2_->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton, nullptr, this));

    // Top to bottom in the order of the tab key.
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(rgpVolba, row++, 0, 1, 2);
    grid->addWidget(Caption(this, modem_texts::kVolaneCislo), row, 0);
    grid->addWidget(edtCislo_, row++, 1);
    grid->addWidget(chkZtlumitModem_, row++, 0, 1, 2);
    grid->addWidget(Caption(this, modem_texts::kSw), row, 0);
    grid->addWidget(lblSw_, row++, 1);
    grid->addWidget(Caption(this, modem_texts::kHw), row, 0);
    grid->addWidget(lblHw_, row++, 1);
    grid->addWidget(Caption(this, modem_texts::kPocetExp), row, 0);
    grid->addWidget(edtPocetExpanderu_, row++, 1);
    grid->addWidget(Caption(this, modem_texts::kPocetZvoneni), row, 0);
    grid->addWidget(edtPocetZvoneni_, row++, 1);
    grid->addWidget(Caption(this, modem_texts::kUzivatelskePrikazy), row++, 0, 1, 2);
    grid->addWidget(Caption(this, modem_texts::kPrikaz1), row, 0);
    grid->addWidget(edtModCommand1_, row++, 1);
    grid->addWidget(Caption(this, modem_texts::kPrikaz2), row, 0);
    grid->addWidget(edtModCommand2_, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bitBtn1_);
    buttons->addWidget(bitBtn2_);
    grid->addLayout(buttons, row, 0, 1, 2);

    const std::initializer_list<QWidget*> tabOrder = {
        tonova_,          pulsni_,         edtCislo_,       chkZtlumitModem_, edtPocetExpanderu_,
        edtPocetZvoneni_, edtModCommand1_, edtModCommand2_, bitBtn1_,         bitBtn2_};
    // Each widget is chained to the next one: ten widgets, nine setTabOrder calls.
    for (auto it = tabOrder.begin(); it + 1 != tabOrder.end(); ++it) {
        setTabOrder(*it, *(it + 1));
    }

    connect(bitBtn1_, &QPushButton::clicked, this, &TNastaveniModemuForm::BitBtn1Click);
    connect(bitBtn2_, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* field :
         {edtCislo_, edtPocetExpanderu_, edtPocetZvoneni_, edtModCommand1_, edtModCommand2_}) {
        field->installEventFilter(this);
    }
    // Every showing has a dialog of its own: what it shows is known before its size is fixed.
    FormShow();
    // Activating the layout after FormShow makes sizeHint reflect the texts just filled in, so the
    // fixed size fits them.
    grid->activate();
    setFixedSize(sizeHint());
}

void TNastaveniModemuForm::showEvent(QShowEvent* event) {
    // Centring at each show uses the frame size known by then.
    CenterOnDesktop();
    QDialog::showEvent(event);
}

void TNastaveniModemuForm::FormShow() {
    edtCislo_->setText(shown_.cislo);
    chkZtlumitModem_->setChecked(shown_.ztlumit);
    (shown_.pulsni ? pulsni_ : tonova_)->setChecked(true);
    const bool connected = shown_.device.has_value();
    for (QLineEdit* field : {edtPocetExpanderu_, edtModCommand1_, edtModCommand2_}) {
        field->setEnabled(connected);
    }
    // The ring field needs both a device and a ring count; `connected &&` keeps `device->` from
    // being reached without a device.
    edtPocetZvoneni_->setEnabled(connected && shown_.device->ringCount.has_value());
    // Without a device the labels are cleared and the count and command fields stay empty and
    // disabled.
    if (!connected) {
        lblSw_->clear();
        lblHw_->clear();
        return;
    }
    const DeviceModemSettings& device = *shown_.device;
    edtPocetExpanderu_->setText(QString::number(device.expanderCount));
    // A unit without a ring count leaves its field empty as well as disabled.
    if (device.ringCount) {
        edtPocetZvoneni_->setText(QString::number(*device.ringCount));
    }
    // The records are kept as the unit holds them, so an unedited command goes back byte for byte.
    command1Record_ = device.command1Record;
    command2Record_ = device.command2Record;
    edtModCommand1_->setText(Cp1250ToUnicode(ATRecordText(command1Record_)));
    edtModCommand2_->setText(Cp1250ToUnicode(ATRecordText(command2Record_)));
    lblSw_->setText(device.softwareText);
    lblHw_->setText(device.hardwareText);
}

bool TNastaveniModemuForm::Edt_CisloKeyPress(QLineEdit& edit, const QKeyEvent& key) {
    // Enter moves the focus on like Tab, and the key is consumed.
    if (IsEnter(key)) {
        focusNextChild();
        return true;
    }
    if (!TypesACharacter(key)) {
        return false;
    }
    const QChar typed = key.text()[0];
    // Any other character than a digit or a comma is dropped.
    if (typed != u',' && (typed < u'0' || typed > u'9')) {
        return true;
    }
    // A digit or comma is dropped only in a full count field; the number field has no typing limit
    // here.
    return IsCountField(&edit) && IsFull(edit, kCountTypingLimit);
}

bool TNastaveniModemuForm::Edt_ModCommandKeyPress(const QLineEdit& edit, const QKeyEvent& key) {
    // Only a character typed into a field already at the record's command length is dropped;
    // control keys always pass.
    return TypesACharacter(key) && IsFull(edit, at_record::kMaxCommandLength);
}

bool TNastaveniModemuForm::Edt_ModCommand1Exit(QLineEdit& edit) {
    QByteArray& record = &edit == edtModCommand1_ ? command1Record_ : command2Record_;
    // A command left as the unit holds it stays its record: one longer than the operator may type would be
    // cut if it were rebuilt, and written back so.
    if (!edit.isModified() || edit.text() == Cp1250ToUnicode(ATRecordText(record))) {
        return true;
    }
    // An invalid command shows the error box and empties both the field and its record, so the
    // command becomes none; the false result keeps "Zapsat" from closing.
    const std::optional<QByteArray> command = TypedATCommand(edit.text());
    if (!command) {
        showBox_(BoxKind::Error, modem_texts::kInvalidATCommand);
        edit.clear();
        record.clear();
        return false;
    }
    edit.setText(QString::fromLatin1(*command));
    // Empty text gives an empty record, which stands for no command.
    record = command->isEmpty() ? QByteArray() : BuildATRecord(*command);
    return true;
}

void TNastaveniModemuForm::BitBtn1Click() {
    // Enter in a command field presses "Zapsat" without leaving the field: take its text as leaving would.
    if (auto* field = qobject_cast<QLineEdit*>(focusWidget()); field && IsCommandField(field)) {
        if (!Edt_ModCommand1Exit(*field)) {
            return;
        }
    }
    // The PC side is always returned; the device side is added below only when one was shown.
    ModemSettingsValues entered{edtCislo_->text(), chkZtlumitModem_->isChecked(), pulsni_->isChecked(), {}};
    if (shown_.device) {
        // Starting from the shown copy keeps softwareText and hardwareText as they were.
        DeviceModemSettings device = *shown_.device;
        const auto expanders = SettingsCountFromText(edtPocetExpanderu_->text());
        const auto rings = SettingsCountFromText(edtPocetZvoneni_->text());
        // The expander count is checked first. For example, "300" gives nothing, so the box is
        // shown, the focus goes to that field and the dialog stays open. The ring count is checked
        // only while its field is enabled.
        QLineEdit* invalid = !expanders                                ? edtPocetExpanderu_
                             : edtPocetZvoneni_->isEnabled() && !rings ? edtPocetZvoneni_
                                                                       : nullptr;
        if (invalid != nullptr) {
            showBox_(BoxKind::Error, modem_texts::kInvalidCount);
            invalid->setFocus();
            return;
        }
        device.expanderCount = *expanders;
        // A disabled ring field gives no ring count, as for a unit without one.
        device.ringCount = edtPocetZvoneni_->isEnabled() ? rings : std::nullopt;
        device.command1Record = command1Record_;
        device.command2Record = command2Record_;
        entered.device = device;
    }
    entered_ = entered;
    accept();
}

void TNastaveniModemuForm::done(int result) {
    // The fields lose the focus as the dialog closes; with closing_ set, eventFilter does not take
    // a command field then, so "Zrušit" shows no box.
    closing_ = true;
    QDialog::done(result);
}

bool TNastaveniModemuForm::IsCountField(const QObject* control) const {
    return control == edtPocetExpanderu_ || control == edtPocetZvoneni_;
}

bool TNastaveniModemuForm::IsCommandField(const QObject* control) const {
    return control == edtModCommand1_ || control == edtModCommand2_;
}

bool TNastaveniModemuForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The filter is installed only on the five line edits, so the cast holds.
        auto& field = *static_cast<QLineEdit*>(watched);
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (IsCommandField(watched) ? Edt_ModCommandKeyPress(field, key) : Edt_CisloKeyPress(field, key)) {
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut && IsCommandField(watched) && !closing_) {
        // Another window taking the focus, or the field's own menu, does not leave the field.
        const Qt::FocusReason reason = static_cast<const QFocusEvent&>(*event).reason();
        // Only a real leaving of the field builds its record.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            Edt_ModCommand1Exit(*static_cast<QLineEdit*>(watched));
        }
    }
    // Unconsumed keys fall through here and reach the field.
    return QDialog::eventFilter(watched, event);
}

void TNastaveniModemuForm::CenterOnDesktop() {
    // Uses the dialog's own screen, else the primary one; with neither, the dialog stays where it
    // is.
    const QScreen* desktop = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (desktop == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    // The available geometry leaves out panels such as the taskbar.
    frame.moveCenter(desktop->availableGeometry().center());
    move(frame.topLeft());
}
