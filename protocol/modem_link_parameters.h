#pragma once

#include <cstdint>

// What the tool asks of the modem-link unit (destination 20): the access bits of its parameter telegrams and
// the entries of its parameter map (protocol/telegram.cpp) that the login and the modem settings use.
namespace modem_link {

inline constexpr std::uint8_t kAccessSettings = 1; // modem settings; a password change
inline constexpr std::uint8_t kAccessLogin = 2;
inline constexpr std::uint8_t kAccessDevice = 3; // status byte, identification texts

inline constexpr int kLoginEntry = 0;
inline constexpr int kStatusEntry = 1;
inline constexpr int kPasswordChangeEntry = 6;
inline constexpr int kExpanderCountEntry = 7;
inline constexpr int kCommand1FirstEntry = 8;
inline constexpr int kCommand1SecondEntry = 9;
inline constexpr int kCommand2FirstEntry = 10;
inline constexpr int kCommand2SecondEntry = 11;
inline constexpr int kSoftwareTextsEntry = 12;
inline constexpr int kHardwareTextsEntry = 13;
inline constexpr int kRingCountEntry = 14;

// The unit's status byte (entry 1): write enabled, and bypass, which lets the devices behind the unit
// answer. Bit 1 is asked for together with both after a login; the tool has no other use for it.
inline constexpr std::uint8_t kStatusWriteEnabled = 0x01;
inline constexpr std::uint8_t kStatusBit1 = 0x02;
inline constexpr std::uint8_t kStatusBypass = 0x04;

} // namespace modem_link
