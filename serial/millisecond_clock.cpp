#include "serial/millisecond_clock.h"

namespace {

using Steady = std::chrono::steady_clock;

MsTime MillisecondsOf(Steady::time_point at) {
    return static_cast<MsTime>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

MsTime SteadyMilliseconds() {
    return MillisecondsOf(Steady::now());
}

// `shift` + the steady milliseconds reads `reading` from the start of the millisecond that many whole
// milliseconds on from the present one. Taken from one look at the steady clock, so a millisecond boundary
// between two looks cannot put the moment a millisecond off.
Steady::time_point SteadyTimeOfShifted(MsTime reading, MsTime shift) {
    const Steady::time_point now = Steady::now();
    const auto thisMillisecond = std::chrono::floor<std::chrono::milliseconds>(now);
    const MsTime nowReading = MillisecondsOf(now) + shift;
    if (MsReached(nowReading, reading)) {
        return now;
    }
    return thisMillisecond + std::chrono::milliseconds(MsElapsed(nowReading, reading));
}

UsTime SteadyMicroseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<UsTime>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

class SteadyMillisecondClock final : public MillisecondClock {
public:
    MsTime Now() const override { return SteadyMilliseconds(); }
    Steady::time_point SteadyTimeOf(MsTime reading) const override { return SteadyTimeOfShifted(reading, 0); }
    UsTime NowUs() const override { return SteadyMicroseconds(); }
};

} // namespace

Steady::time_point MillisecondClock::SteadyTimeOf(MsTime reading) const {
    const MsTime now = Now();
    if (MsReached(now, reading)) {
        return Steady::now();
    }
    return Steady::now() + std::chrono::milliseconds(MsElapsed(now, reading));
}

const MillisecondClock& MillisecondClock::System() {
    static const SteadyMillisecondClock clock;
    return clock;
}

OffsetMillisecondClock::OffsetMillisecondClock(MsTime startAt) : offset_(startAt - SteadyMilliseconds()) {}

MsTime OffsetMillisecondClock::Now() const {
    return SteadyMilliseconds() + offset_;
}

Steady::time_point OffsetMillisecondClock::SteadyTimeOf(MsTime reading) const {
    return SteadyTimeOfShifted(reading, offset_);
}

// The offset scaled to microseconds: the wrap of the product is the wrap of the 32-bit reading.
UsTime OffsetMillisecondClock::NowUs() const {
    return SteadyMicroseconds() + offset_ * 1000u;
}
