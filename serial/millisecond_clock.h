#pragma once

#include <chrono>
#include <cstdint>

// The tool's one millisecond clock: 32 bits that wrap after 49.7 days, like the platform tick it stands in
// for. Never compare two readings with < or >: use MsElapsed and MsReached, which stay right across the wrap.
// A reading may have any value, bit 31 set or not: the clock counts from boot.
using MsTime = std::uint32_t;

// Milliseconds from `since` to `now`: the unsigned 32-bit difference, right for any two readings less than
// 49.7 days apart. Something that has not happened yet has no reading to pass here; keep it apart (an empty
// optional) and count it as long ago, never as a reading of 0.
constexpr std::uint32_t MsElapsed(MsTime since, MsTime now) {
    return now - since;
}

// True once `now` is at or past `due`, for a due time set less than 2^31 ms ahead of a reading.
constexpr bool MsReached(MsTime now, MsTime due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

// The finer reading of the same clock, for waits of a few byte times that whole milliseconds would stretch
// by a third or more: 32 bits of microseconds, wrapping after 71.6 minutes. The same rules hold: compare
// two readings only through UsElapsed and UsReached, and only across spans well below the wrap.
using UsTime = std::uint32_t;

constexpr std::uint32_t UsElapsed(UsTime since, UsTime now) {
    return now - since;
}

// True once `now` is at or past `due`, for a due time set less than 2^31 us (35 minutes) ahead of a reading.
constexpr bool UsReached(UsTime now, UsTime due) {
    return static_cast<std::int32_t>(now - due) >= 0;
}

class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    virtual MsTime Now() const = 0;
    // The same time in microseconds: a reading of Now() and one of NowUs() taken together agree to the
    // millisecond (NowUs() / 1000 == Now() modulo the wraps).
    virtual UsTime NowUs() const = 0;

    // The moment on the steady clock at which this clock reads `reading` (a reading ahead), for a wait to
    // aim at. A clock that does not follow the steady clock gives the span to it counted from now in whole
    // milliseconds, up to a millisecond short: the waiter looks at the clock again and waits on.
    virtual std::chrono::steady_clock::time_point SteadyTimeOf(MsTime reading) const;

    // The steady clock of the machine; what everything uses unless a test hands in another.
    static const MillisecondClock& System();
};

// The system clock shifted by a fixed amount, so tests can start just below the 32-bit wrap and still run
// in real time.
class OffsetMillisecondClock final : public MillisecondClock {
public:
    explicit OffsetMillisecondClock(MsTime startAt);
    MsTime Now() const override;
    std::chrono::steady_clock::time_point SteadyTimeOf(MsTime reading) const override;
    UsTime NowUs() const override;

private:
    MsTime offset_;
};
