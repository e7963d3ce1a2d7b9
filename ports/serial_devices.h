#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// A serial device present on this machine, as the system describes it, and the COM names of the tool that
// reach it (by an entry in [Porty] or by the default /dev/ttyS<n-1>).
struct SerialDevice {
    QString path;
    QString description;
    QString manufacturer;
    std::optional<std::uint16_t> vendorId; // USB devices only
    std::optional<std::uint16_t> productId;
    QString serialNumber;
    QStringList comNames;
};

// The COM names looked at: the window's nine and the command line's further ones alike.
inline constexpr int kListedComNames = 32;

std::vector<SerialDevice> SerialDevicesPresent(const QString& iniFile);
