#pragma once

#include <chrono>

// The dial command's time-out: how long a modem may take to report a connection before the call is given
// up. The dial gauge fills once in the same time, so the operator sees how much of it is left.
inline constexpr std::chrono::milliseconds kDialTimeout = std::chrono::seconds{60};
