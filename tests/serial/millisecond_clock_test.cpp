#include "serial/millisecond_clock.h"

#include "serial/manual_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Steady = std::chrono::steady_clock;

MsTime SteadyReadingAt(Steady::time_point at, MsTime shift) {
    return static_cast<MsTime>(
               std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()) +
           shift;
}

} // namespace

// A timer sleeps until the moment named and then reads the clock: a moment a hair early reads the
// millisecond before and costs a whole extra wait, one a millisecond late delays every tick.
TEST(MillisecondClockTest, SteadyTimeOfNamesTheFirstMomentTheClockReadsTheReading) {
    const OffsetMillisecondClock belowTheWrap(0xFFFFFFF0);
    struct Case {
        const char* name;
        const MillisecondClock& clock;
        MsTime shift;
    };
    const MsTime offset = belowTheWrap.Now() - SteadyReadingAt(Steady::now(), 0);
    const Case cases[] = {
        {"system", MillisecondClock::System(), 0},
        {"offset across the wrap", belowTheWrap, offset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t ahead : {1u, 7u, 40u}) {
            const MsTime reading = c.clock.Now() + ahead;
            const Steady::time_point at = c.clock.SteadyTimeOf(reading);
            EXPECT_EQ(SteadyReadingAt(at, c.shift), reading);
            EXPECT_EQ(SteadyReadingAt(at - std::chrono::nanoseconds(1), c.shift), reading - 1);
        }
        // A reading already reached is due at once.
        const Steady::time_point reached = c.clock.SteadyTimeOf(c.clock.Now() - 3);
        EXPECT_LE(reached, Steady::now());
    }
}

// A clock that does not follow real time can only say how far on it will look again.
TEST(MillisecondClockTest, ManualClockNamesAMomentNoFurtherThanTheMillisecondsToGo) {
    const ManualClock clock(0xFFFFFFFE);
    const Steady::time_point before = Steady::now();
    const Steady::time_point at = clock.SteadyTimeOf(clock.Now() + 5);
    EXPECT_GE(at, before + std::chrono::milliseconds(5));
    EXPECT_LE(at, Steady::now() + std::chrono::milliseconds(5));
}
