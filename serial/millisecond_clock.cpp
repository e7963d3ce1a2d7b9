#include "serial/millisecond_clock.h"

#include <chrono>

namespace {

MsTime SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<MsTime>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

UsTime SteadyMicroseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<UsTime>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

class SteadyMillisecondClock final : public MillisecondClock {
public:
    MsTime Now() const override { return SteadyMilliseconds(); }
    UsTime NowUs() const override { return SteadyMicroseconds(); }
};

} // namespace

const MillisecondClock& MillisecondClock::System() {
    static const SteadyMillisecondClock clock;
    return clock;
}

OffsetMillisecondClock::OffsetMillisecondClock(MsTime startAt) : offset_(startAt - SteadyMilliseconds()) {}

MsTime OffsetMillisecondClock::Now() const {
    return SteadyMilliseconds() + offset_;
}

// The offset scaled to microseconds: the wrap of the product is the wrap of the 32-bit reading.
UsTime OffsetMillisecondClock::NowUs() const {
    return SteadyMicroseconds() + offset_ * 1000u;
}
