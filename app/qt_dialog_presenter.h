#pragma once

#include "access/password_form.h"
#include "app/dialog_presenter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// The boxes and the file dialog as the operator meets them: QMessageBox with our captions and button texts,
// QFileDialog, TPasswordForm. Boxes are modal over the parent window once one is set.
class QtDialogPresenter final : public DialogPresenter {
public:
    void SetParentWindow(QWidget* parent) { parent_ = parent; }

    void Show(BoxKind kind, const QString& text) override;
    bool Confirm(const QString& text) override;
    QString AskForFile(const QString& filter, const QString& startFolder,
                       const QString& defaultSuffix) override;
    PasswordPrompt& PasswordDialog() override;

private:
    QPointer<QWidget> parent_;
    std::unique_ptr<TPasswordForm> passwordForm_;
};
