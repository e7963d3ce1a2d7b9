#pragma once

#include "cli/cli_options.h"
#include "modem/modem_settings_prompt.h"

#include <QJsonObject>

// The modem settings dialog as the command line has it: nothing is shown; what the dialog would show is kept
// for the report, and "Zapsat" is pressed with the command line's changes made, or "Zrušit" when there are
// none or they cannot be made.
class TCliModemSettingsPrompt final : public ModemSettingsPrompt {
public:
    explicit TCliModemSettingsPrompt(ModemSettingsChanges changes) : changes_(std::move(changes)) {}

    std::optional<ModemSettingsValues> ShowModal(const ModemSettingsValues& shown) override;

    // What the dialog would have shown, and what it gave back; nothing before it was asked.
    const std::optional<ModemSettingsValues>& Shown() const { return shown_; }
    const std::optional<ModemSettingsValues>& Entered() const { return entered_; }
    // Why the changes asked for could not be made; empty when they could.
    const QString& Refusal() const { return refusal_; }

private:
    const ModemSettingsChanges changes_;
    std::optional<ModemSettingsValues> shown_;
    std::optional<ModemSettingsValues> entered_;
    QString refusal_;
};

// The values for the report: the PC's side, and the device's where it was read.
QJsonObject ModemSettingsReport(const ModemSettingsValues& values);
