#include "serial/millisecond_clock.h"

#include "serial/manual_clock.h"

#include <gtest/gtest.h>

namespace {

// The microsecond reading lies within the millisecond the millisecond reading shows (both taken between
// `before` and `after`), whatever either reading's wrap did to the figures.
void ExpectReadingsAgree(MsTime before, UsTime us, MsTime after) {
    EXPECT_LT(UsElapsed(before * 1000u, us), (MsElapsed(before, after) + 1) * 1000u)
        << "ms " << before << ".." << after << ", us " << us;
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

} // namespace
