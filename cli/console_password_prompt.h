#pragma once

#include "access/password_prompt.h"

#include <QString>

#include <optional>

// The password dialog of the command line: the password given with --password, else the stored one (the
// dialog's prefill), else what the user types on the terminal without echo; in a script without either it
// answers empty, which the device refuses.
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
};
