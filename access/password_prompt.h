#pragma once

#include <QString>

// What the login asks of the password dialog. The dialog implements it with widgets; the login logic, which
// links no widgets, and its tests see only this.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;

    virtual bool IsShowing() const = 0;
    // The text the entry field starts with at the next showing, then forgotten; empty for none.
    virtual void SetPrefillText(const QString& text) = 0;
    // Shows the prompt and returns when the operator has closed it: true for confirm, false for cancel.
    // Timers and received telegrams keep being served meanwhile.
    virtual bool ShowModal() = 0;
    // What the entry field held when the prompt closed, whichever way it closed.
    virtual QString EnteredText() const = 0;
};
