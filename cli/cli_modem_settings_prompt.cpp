/*
 * Plays the modem settings dialog for the command line. ShowModal keeps the values the dialog was
 * given. When a requested device change cannot be made, it records why and returns nothing.
 * Otherwise it returns the shown values with each requested change laid over them.
 * ModemSettingsReport turns a set of values into a JSON object, adding the device's fields only
 * when they were read.
 */
#include "cli/cli_modem_settings_prompt.h"

#include "common/cp1250.h"
#include "modem/at_command_record.h"

namespace {

// An empty command is kept as an empty record rather than built into one, so an empty --at1 or
// --at2 leaves the device's record empty.
QByteArray RecordOf(const QByteArray& command) {
    return command.isEmpty() ? QByteArray() : BuildATRecord(command);
}

} // namespace

std::optional<ModemSettingsValues> TCliModemSettingsPrompt::ShowModal(const ModemSettingsValues& shown) {
    // Kept before any check, so Shown() reports what the dialog would have displayed even when the
    // answer is "Zrušit" (nullopt).
    shown_ = shown;
    if (!changes_.Any()) {
        return std::nullopt;
    }
    // Nothing is written unless all of it can be: half a change is worse than none.
    if (changes_.AnyOfTheDevice() && !shown.device) {
        refusal_ = QStringLiteral("the device's modem settings could not be read; nothing was changed");
        return std::nullopt;
    }
    // A unit whose settings carry no ring count cannot take one, so a --rings request ends the
    // whole change here and nothing else is applied.
    if (changes_.rings && !shown.device->ringCount) {
        refusal_ = QStringLiteral("the unit has no ring count (software before 2.12); nothing was changed");
        return std::nullopt;
    }
    ModemSettingsValues entered = shown;
    entered.cislo = changes_.number.value_or(shown.cislo);
    entered.ztlumit = changes_.mute.value_or(shown.ztlumit);
    entered.pulsni = changes_.pulse.value_or(shown.pulsni);
    if (entered.device) {
        DeviceModemSettings& device = *entered.device;
        device.expanderCount = changes_.expanders.value_or(device.expanderCount);
        // The requested optional count is assigned whole, so the device's ringCount becomes
        // engaged with the new value.
        if (changes_.rings) {
            device.ringCount = changes_.rings;
        }
        if (changes_.command1) {
            device.command1Record = RecordOf(*changes_.command1);
        }
        if (changes_.command2) {
            device.command2Record = RecordOf(*changes_.command2);
        }
    }
    entered_ = entered;
    return entered;
}

QJsonObject ModemSettingsReport(const ModemSettingsValues& values) {
    QJsonObject report{
        {QStringLiteral("number"), values.cislo},
        {QStringLiteral("dialling"), values.pulsni ? QStringLiteral("pulse") : QStringLiteral("tone")},
        {QStringLiteral("mute"), values.ztlumit}};
    // Without the device's side, only the PC's three fields are reported.
    if (!values.device) {
        return report;
    }
    const DeviceModemSettings& device = *values.device;
    report[QStringLiteral("software")] = device.softwareText;
    report[QStringLiteral("hardware")] = device.hardwareText;
    report[QStringLiteral("expanders")] = device.expanderCount;
    if (device.ringCount) {
        report[QStringLiteral("rings")] = *device.ringCount;
    }
    // The stored AT records are turned back into command text and converted from code page 1250 to
    // Unicode for the JSON.
    report[QStringLiteral("at1")] = Cp1250ToUnicode(ATRecordText(device.command1Record));
    report[QStringLiteral("at2")] = Cp1250ToUnicode(ATRecordText(device.command2Record));
    return report;
}
