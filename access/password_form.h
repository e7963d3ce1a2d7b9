#pragma once

#include "access/password_prompt.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The small modal window in which the operator types the device password after the device refused a
// login. Created once at program start and shown again for every attempt. Its two buttons are the only
// ways out: no close box, and a close request from the window system (Alt+F4) is refused. It checks
// nothing: an empty entry is confirmed like any other, the device decides.
class TPasswordForm : public QDialog, public PasswordPrompt {
    Q_OBJECT

public:
    explicit TPasswordForm(QWidget* parent = nullptr);

    bool IsShowing() const override { return isVisible(); }
    void SetPrefillText(const QString& text) override { prefillText_ = text; }
    QString PrefillText() const { return prefillText_; }
    bool ShowModal() override;
    QString EnteredText() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    // Seen before the focused control: Alt+F4 is swallowed.
    bool FormKeyDown(const QKeyEvent& key);
    // Enter in the entry field confirms.
    bool Edit1KeyPress(const QKeyEvent& key);
    void BitBtn1Click();
    void CenterOnDesktop();

    QLabel* label1_;
    QLineEdit* edit1_;
    QPushButton* bitBtn1_;
    QPushButton* bitBtn2_;
    QString prefillText_;
};
