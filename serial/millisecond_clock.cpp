#include "serial/millisecond_clock.h"

#include <chrono>

namespace {

MsTime SteadyMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<MsTime>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

class SteadyMillisecondClock final : public MillisecondClock {
public:
    MsTime Now() const override { return SteadyMilliseconds(); }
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
