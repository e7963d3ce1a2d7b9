#pragma once

#include "access/password_prompt.h"

#include <QString>

#include <optional>

// The password dialog of the command line. The password given (--password, --password-file, standard input
// or KDT350_PASSWORD), else the stored one (the dialog's prefill), is offered first. Once the device has
// refused it, a terminal asks the user, without echo, as often as the device asks again; Ctrl-C there
// cancels at once. In a script the offered password (or an empty one) is all there is, and the device's
// third refusal ends the run.
class TConsolePasswordPrompt final : public PasswordPrompt {
public:
    explicit TConsolePasswordPrompt(std::optional<QString> given) : given_(std::move(given)) {}

    bool IsShowing() const override { return false; }
    void SetPrefillText(const QString& text) override { prefill_ = text; }
    bool ShowModal() override;
    QString EnteredText() const override { return entered_; }

private:
    std::optional<QString> given_;
    QString prefill_;
    QString entered_;
    bool offered_ = false;
};
