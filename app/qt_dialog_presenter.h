#pragma once

#include "access/password_form.h"
#include "app/dialog_presenter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The boxes and the file dialog as the operator meets them: QMessageBox with our captions and button texts,
// QFileDialog, TPasswordForm, TNastaveniModemuForm. Boxes are modal over the parent window once one is set.
class QtDialogPresenter final : public DialogPresenter, private ModemSettingsPrompt {
public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }

    void Show(BoxKind kind, const QString& text) override;
    bool Confirm(const QString& text) override;
    bool Ask(const QString& text) override;
    QString AskForFile(const QString& filter, const QString& startFolder,
                       const QString& defaultSuffix) override;
    PasswordPrompt& PasswordDialog() override;
    ModemSettingsPrompt& ModemSettingsDialog() override { return *this; }

private:
    std::optional<ModemSettingsValues> ShowModal(const ModemSettingsValues& shown) override;

    QPointer<QWidget> parent_;
    std::unique_ptr<TPasswordForm> passwordForm_;
};
