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

// The microsecond reading lies within the millisecond the millisecond reading shows (both taken between
// `before` and `after`), whatever either reading's wrap did to the figures.
void ExpectReadingsAgree(MsTime before, UsTime us, MsTime after) {
    EXPECT_LT(UsElapsed(before * 1000u, us), (MsElapsed(before, after) + 1) * 1000u)
        << "ms " << before << ".." << after << ", us " << us;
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

// Moved by milliseconds and by microseconds, across the wrap of the millisecond reading (2^32 ms) and of
// the microsecond one (2^32 us, 4294967.296 ms): the readings agree, and each span reads as the time moved.
TEST(ManualClockTest, BothReadingsMoveTogetherAcrossTheirWraps) {
    for (const MsTime start : {MsTime{0xFFFFFFFEu}, MsTime{4294967}}) {
        SCOPED_TRACE(start);
        ManualClock clock(start);
        const struct {
            std::uint32_t us;
            bool inWholeMs;
        } steps[] = {{295, false}, {1, false}, {704, false}, {1000, true}, {2500, false}, {3000, true}};
        for (const auto& step : steps) {
            const UsTime us = clock.NowUs();
            if (step.inWholeMs) {
                clock.Advance(step.us / 1000);
            } else {
                clock.AdvanceUs(step.us);
            }
            EXPECT_EQ(UsElapsed(us, clock.NowUs()), step.us);
            ExpectReadingsAgree(clock.Now(), clock.NowUs(), clock.Now());
        }
        EXPECT_EQ(MsElapsed(start, clock.Now()), 7u) << "7.5 ms moved in all";
        clock.Set(start);
        EXPECT_EQ(clock.NowUs(), start * 1000u);
    }
}

// The system clock shifted to just below the millisecond wrap keeps its microsecond reading in step.
TEST(OffsetMillisecondClockTest, TheMicrosecondReadingFollowsTheShift) {
    const OffsetMillisecondClock clock(0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i) {
        const MsTime before = clock.Now();
        const UsTime us = clock.NowUs();
        ExpectReadingsAgree(before, us, clock.Now());
    }
    EXPECT_TRUE(UsReached(0x00000010u, 0xFFFFFFF0u)) << "a due time just before the wrap is reached after it";
    EXPECT_FALSE(UsReached(0xFFFFFFF0u, 0x00000010u));
}
