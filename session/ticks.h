#pragma once

#include <chrono>

// The window and the command line drive one session at the same pace, so the device sees the same
// telegram rate and the modem the same watch, whichever front end holds it.
inline constexpr std::chrono::milliseconds kSendTick{350};
inline constexpr std::chrono::milliseconds kModemTick{500};
