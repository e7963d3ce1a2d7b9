#pragma once

#include "update/variable_tables.h"

#include <QString>

#include <cstdint>

// What differs between the devices of the list: one row per device list position, asked by the write run
// and the identification commands instead of testing for the controller here and there.
struct TDeviceRow {
    QString name;               // as the device list shows it
    std::uint8_t busAddress;    // 0 the controller, 32-46 the expanders
    bool controller;            // identification in one block; the only device read back after writing
    TVariableDescriptor firmwareBase;
};

inline constexpr int kDeviceCount = 16;

// Row of device list position 0-15; throws std::out_of_range for any other.
const TDeviceRow& DeviceAt(int position);
