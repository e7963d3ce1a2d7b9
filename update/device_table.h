#pragma once

#include "update/variable_tables.h"

#include <QString>

#include <cstdint>

// How a device gives its identification: the controller in one block, an expander as five texts read one
// after the other.
enum class Identification { OneBlock, TextChain };

// What differs between the devices of the list: one row per device list position. The write run, the
// identification commands and the window ask the row instead of testing for the controller.
struct TDeviceRow {
    QString name;            // as the device list shows it
    std::uint8_t busAddress; // 0 the controller, 32-46 the expanders
    Identification identification;
    bool readBackApplies; // written sub-pages may be read back and compared ("Verifikuj zápis")
    bool hasUpdateStart;  // "SPUSTIT Update" starts the newly written program
    TVariableDescriptor firmwareBase;
};

inline constexpr int kDeviceCount = 16;

// Row of device list position 0-15; throws std::out_of_range for any other.
const TDeviceRow& DeviceAt(int position);
