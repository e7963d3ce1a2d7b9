#pragma once

#include "common/main_window_interface.h"
#include "modem/modem_settings_values.h"

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modem settings dialog, made afresh for every showing: the PC side of the modem link always, the
// device's side only when it comes with the values shown. It checks what it gives back: an edited command
// is turned into its record when its field is left (an unedited one keeps the record the unit holds), and
// "Zapsat" closes the dialog only with both enabled counts within 0-255. Its error boxes go through
// `showBox`, so the program decides how they are shown.
class TNastaveniModemuForm : public QDialog {
    Q_OBJECT

public:
    using ShowBox = std::function<void(BoxKind kind, const QString& text)>;

    // The limit of typing in a count field: a value the program puts there is shown whole.
    static constexpr int kCountTypingLimit = 2;

    TNastaveniModemuForm(const ModemSettingsValues& shown, ShowBox showBox, QWidget* parent = nullptr);

    // What the dialog held when "Zapsat" closed it; nothing before, or after "Zrušit".
    const std::optional<ModemSettingsValues>& Entered() const { return entered_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The values shown, once, before the dialog is first shown.
    void FormShow();
    // Shared by the number and the two count fields: true when the key is consumed.
    bool Edt_CisloKeyPress(QLineEdit& edit, const QKeyEvent& key);
    // Shared by the two command fields: true when the key is consumed, a character past what a record takes.
    bool Edt_ModCommandKeyPress(const QLineEdit& edit, const QKeyEvent& key);
    // Shared by the two command fields: false when the text was no AT command.
    bool Edt_ModCommand1Exit(QLineEdit& edit);
    void BitBtn1Click();
    bool IsCountField(const QObject* control) const;
    bool IsCommandField(const QObject* control) const;
    void CenterOnDesktop();

    const ModemSettingsValues shown_;
    const ShowBox showBox_;

    QRadioButton* tonova_;
    QRadioButton* pulsni_;
    QLineEdit* edtCislo_;
    QCheckBox* chkZtlumitModem_;
    QLabel* lblSw_;
    QLabel* lblHw_;
    QLineEdit* edtPocetExpanderu_;
    QLineEdit* edtPocetZvoneni_;
    QLineEdit* edtModCommand1_;
    QLineEdit* edtModCommand2_;
    QPushButton* bitBtn1_;
    QPushButton* bitBtn2_;

    QByteArray command1Record_;
    QByteArray command2Record_;
    std::optional<ModemSettingsValues> entered_;
    // Set once the dialog is closing: a field that loses the focus then is not being left by the operator.
    bool closing_ = false;
};
