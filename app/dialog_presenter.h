#pragma once

#include "access/password_prompt.h"
#include "common/main_window_interface.h"
#include "modem/modem_settings_prompt.h"

#include <QString>

// Every modal box, the file dialog, the password and the modem settings dialog of the main window go through
// here, so the window's logic can run where nobody answers a box: tests hand in a recorder, the program the
// Qt dialogs.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;

    // A box with an OK button, captioned by its kind: "Varování", "Chyba", "Informace", or the application
    // title for a plain box.
    virtual void Show(BoxKind kind, const QString& text) = 0;
    // A warning box with "&Yes" and "&No": true only for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // A question box captioned "Dotaz" with "Ano" and "Ne": true only for "Ano".
    virtual bool Ask(const QString& text) = 0;

    // The file-open dialog. `filter` is in Qt's form ("Images (*.enc);;All (*)"), its first entry
    // preselected; `defaultSuffix` is added to a typed name without one. The chosen path, or empty when the
    // operator cancelled.
    virtual QString AskForFile(const QString& filter, const QString& startFolder,
                               const QString& defaultSuffix) = 0;

    // The password dialog, made once and shown again for every attempt of a login.
    virtual PasswordPrompt& PasswordDialog() = 0;
    // The modem settings dialog, made afresh for every showing; its error boxes are this presenter's.
    virtual ModemSettingsPrompt& ModemSettingsDialog() = 0;
};
