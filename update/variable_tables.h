#pragma once

#include <array>
#include <cstdint>

// A device variable: its address (the device uses the low 24 bits) and its length in bytes.
struct TVariableDescriptor {
    std::uint32_t address;
    std::uint32_t length;
};

// The two constant tables every firmware, identification and service telegram takes its address and length
// from. Entries the tool never reads are left empty.
extern const std::array<TVariableDescriptor, 56> kControllerVariables;
extern const std::array<TVariableDescriptor, 32> kExpanderVariables;

// Entries the tool uses.
namespace variable {
inline constexpr int kControllerIdentification = 0; // controller table
inline constexpr int kControllerFirmwareBase = 22;  // controller table; its length is the row size
inline constexpr int kExpanderSoftware = 22;        // expander table, 22-26: the five texts in chain order
inline constexpr int kExpanderHardware = 23;
inline constexpr int kExpanderDeviceId = 24;
inline constexpr int kExpanderSerialNumber = 25;
inline constexpr int kExpanderDate = 26;
inline constexpr int kExpanderFirmwareBase = 27;
inline constexpr int kExpanderUpdateStart = 28;
inline constexpr int kExpanderReset = 30;
inline constexpr int kExpanderDefaultData = 31;
} // namespace variable
