/*
 * Shows the program's boxes and dialogs modally over parent_, which as a QPointer becomes null
 * once that window is destroyed. Each message box starts with no buttons and gets the tool's own
 * button texts added. Yes/No answers are read from clickedButton. The password form is made on
 * first use and kept. The modem settings form is made afresh on each call.
 */
#include "app/qt_dialog_presenter.h"

#include "app/main_window_texts.h"
#include "app/qt_name_filter.h"
#include "modem/modem_settings_form.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Plain boxes carry the application title as their caption.
QString CaptionOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return main_texts::kWarningCaption;
    case BoxKind::Error:
        return main_texts::kErrorCaption;
    case BoxKind::Information:
        return main_texts::kInformationCaption;
    case BoxKind::Plain:
        break;
    }
    return main_texts::kApplicationTitle;
}

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Warning:
        return QMessageBox::Warning;
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogPresenter::Show(BoxKind kind, const QString& text) {
    QMessageBox box(IconOf(kind), CaptionOf(kind), text, QMessageBox::NoButton, parent_);
    // OK is both the default and the escape button, so Enter and Escape both close the box.
    QPushButton* ok = box.addButton(main_texts::kOkButton, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool QtDialogPresenter::Confirm(const QString& text) {
    QMessageBox box(QMessageBox::Warning, main_texts::kWarningCaption, text, QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(main_texts::kYesButton, QMessageBox::YesRole);
    QPushButton* no = box.addButton(main_texts::kNoButton, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Only a press of Yes gives true; No, Escape or closing the box gives false.
    return box.clickedButton() == yes;
}

// Works like Confirm, but as a question box with the Ano/Ne button texts.
bool QtDialogPresenter::Ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, main_texts::kQuestionCaption, text, QMessageBox::NoButton,
                    parent_);
    QPushButton* yes = box.addButton(main_texts::kAnoButton, QMessageBox::YesRole);
    QPushButton* no = box.addButton(main_texts::kNeButton, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

QString QtDialogPresenter::AskForFile(const QString& filter, const QString& startFolder,
                                      const QString& defaultSuffix) {
    QFileDialog dialog(parent_, QString(), startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name is taken as it stands; the write run checks that the file exists.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtNameFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    // A cancelled dialog, or one with no selection, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

// Without a parent: the presenter outlives the window, and a child would be deleted with it.
PasswordPrompt& QtDialogPresenter::PasswordDialog() {
    if (!passwordForm_) {
        passwordForm_ = std::make_unique<TPasswordForm>();
    }
    return *passwordForm_;
}

// The form shows its own boxes through Show, so they get the same captions and OK button. The
// result is whatever Entered() holds once the modal run ends.
std::optional<ModemSettingsValues> QtDialogPresenter::ShowModal(const ModemSettingsValues& shown) {
    TNastaveniModemuForm form(
        shown, [this](BoxKind kind, const QString& text) { Show(kind, text); }, parent_);
    form.exec();
    return form.Entered();
}
