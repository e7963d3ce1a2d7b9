#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The device's side of the modem settings, as the modem-link unit reported them.
struct DeviceModemSettings {
    std::uint8_t expanderCount = 0;
    // Nothing for a unit without a ring count (software before 2.12).
    std::optional<std::uint8_t> ringCount;
    // The two user AT command records (at_command_record.h); empty for no command.
    QByteArray command1Record;
    QByteArray command2Record;
    // What Lbl_SW and Lbl_HW show; not edited.
    QString softwareText;
    QString hardwareText;

    bool operator==(const DeviceModemSettings&) const = default;
};

// What the modem settings dialog shows and what it gives back on "Zapsat": the PC side of the modem link
// (number dialled, muting, tone or pulse dialling) and, only while the link is up, the device's side.
struct ModemSettingsValues {
    QString cislo;
    bool ztlumit = false;
    bool pulsni = false;
    std::optional<DeviceModemSettings> device;

    bool operator==(const ModemSettingsValues&) const = default;
};
