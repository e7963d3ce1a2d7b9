#pragma once

#include <cstdint>

// The tool's one millisecond clock: 32 bits that wrap after 49.7 days, like the platform tick it stands in
// for. Never compare two readings with < or >: use MsReached and MsSince, which stay right across the wrap.
using MsTime = std::uint32_t;

// True once `now` is at or past `due`, for any two readings less than 2^31 ms apart.
constexpr bool MsReached(MsTime now, MsTime due) { return static_cast<std::int32_t>(now - due) >= 0; }

// Milliseconds from `since` to `now`; negative when the clock went backwards.
constexpr std::int32_t MsSince(MsTime since, MsTime now) { return static_cast<std::int32_t>(now - since); }

class MillisecondClock {
public:
    virtual ~MillisecondClock() = default;
    virtual MsTime Now() const = 0;

    // The steady clock of the machine; what everything uses unless a test hands in another.
    static const MillisecondClock& System();
};

// The system clock shifted by a fixed amount, so tests can start just below the 32-bit wrap and still run
// in real time.
class OffsetMillisecondClock final : public MillisecondClock {
public:
    explicit OffsetMillisecondClock(MsTime startAt);
    MsTime Now() const override;

private:
    MsTime offset_;
};
