#pragma once

#include "serial/millisecond_clock.h"

#include <cstdint>
#include <span>
#include <vector>

// A byte on its way along the simulated chain, with the moment (a reading of the line's clock) it came
// through the leg behind it or, leaving a device, went onto the line. The next leg reckons from that moment,
// not from whenever the byte is moved on, so the simulation's own wakes add no time to the line.
struct TimedByte {
    std::uint8_t value;
    UsTime at;

    bool operator==(const TimedByte&) const = default;
};

inline std::vector<std::uint8_t> ValuesOf(std::span<const TimedByte> bytes) {
    std::vector<std::uint8_t> values;
    values.reserve(bytes.size());
    for (const TimedByte& byte : bytes) {
        values.push_back(byte.value);
    }
    return values;
}
