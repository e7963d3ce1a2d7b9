#include "simulator/line_pacer.h"

#include "serial/manual_clock.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The simulated port and modem wake only for what the pacer says is due. A byte that came through after its
// taker last looked is due at once: reported as nothing, it waited for a poll that a port without polling
// never makes, and the telegram stood still on the line.
TEST(LinePacer, AByteThroughButNotTakenIsDueAtOnce) {
    ManualClock clock{0xFFFFFFF0u};
    LinePacer pacer(clock);
    pacer.SetBaud(9600); // about 1.04 ms a byte
    EXPECT_EQ(pacer.MsUntilNextThrough(), std::nullopt) << "nothing pushed";

    const std::array<std::uint8_t, 3> bytes{0xA5, 0x01, 0x02};
    pacer.Push(bytes);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 2u);
    EXPECT_EQ(pacer.MsUntilAllThrough(), 4u);

    clock.Advance(2);
    EXPECT_EQ(pacer.Ready(), 1u);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 0u) << "the first byte is through and still waits";
    EXPECT_EQ(pacer.Take(1), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(pacer.MsUntilNextThrough(), 1u);

    clock.Advance(5);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 0u);
    EXPECT_EQ(pacer.MsUntilAllThrough(), std::nullopt) << "every byte pushed is through";
    EXPECT_EQ(pacer.Take(8).size(), 2u);
    EXPECT_EQ(pacer.MsUntilNextThrough(), std::nullopt);
}

// What a hop along the chain hands a leg, and when the byte then comes through. At 10 000 Bd a byte takes
// exactly 1 ms. Times are microseconds from the moment of the push; the clock's microsecond reading wraps
// 16 ms in, so every case crosses the wrap.
TEST(LinePacer, ABytePassedOnLateCrossesAsOfWhenItCameThroughBehindWhatIsOnTheLine) {
    struct Case {
        const char* what;
        std::uint32_t baud;
        std::int64_t aheadOnTheLineBytes; // pushed just now, before the byte
        std::int64_t enteredUs;           // when the byte came through the leg before
        std::int64_t throughUs;
    };
    constexpr std::int64_t kLongAgoUs = std::int64_t{-40} * 60 * 1'000'000; // past half the wrap
    const Case cases[] = {
        {"came through 3.5 ms before it was handed on", 10'000, 0, -3'500, -2'500},
        {"came through 0.5 ms before", 10'000, 0, -500, 500},
        {"queues behind a byte on the line", 10'000, 1, -3'500, 2'000},
        {"a time ahead counts as now", 10'000, 0, 700, 1'000},
        {"a reading from beyond the wrap counts as now", 10'000, 0, kLongAgoUs, 1'000},
        {"an instant line passes it on as it came", 0, 0, -500, -500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock{0xFFFFFFF0u};
        LinePacer pacer(clock);
        pacer.SetBaud(c.baud);
        const UsTime now = clock.NowUs();
        pacer.Push(std::vector<std::uint8_t>(static_cast<std::size_t>(c.aheadOnTheLineBytes), 0x00));
        const std::array<std::uint8_t, 1> byte{0xA5};
        pacer.Push(byte, now + static_cast<UsTime>(c.enteredUs));

        if (c.throughUs > 0) {
            clock.AdvanceUs(static_cast<std::uint32_t>(c.throughUs - 1));
            EXPECT_EQ(pacer.Ready(), static_cast<std::size_t>(c.aheadOnTheLineBytes))
                << "one microsecond early";
            EXPECT_EQ(pacer.MsUntilAllThrough(), 1u) << "rounded up, so one wake finds it through";
            clock.AdvanceUs(1);
        }
        EXPECT_EQ(pacer.MsUntilAllThrough(), std::nullopt);
        const std::vector<TimedByte> taken = pacer.TakeTimed(8);
        ASSERT_EQ(taken.size(), static_cast<std::size_t>(c.aheadOnTheLineBytes + 1));
        EXPECT_EQ(taken.back(), (TimedByte{0xA5, now + static_cast<UsTime>(c.throughUs)}));
    }
}

// Three legs, each looked at only 10 ms after the one before it: every byte crosses each leg as of when it
// came through the one before, so the lateness of the looks adds nothing, while each leg still sends its
// bytes one after another.
TEST(LinePacer, LateLooksAlongAChainAddNothingToWhenBytesComeThrough) {
    ManualClock clock{0xFFFFFFF0u};
    const UsTime start = clock.NowUs();
    LinePacer fast(clock);
    LinePacer slow(clock);
    LinePacer fastAgain(clock);
    fast.SetBaud(100'000); // 100 us a byte
    slow.SetBaud(10'000);  // 1 ms a byte
    fastAgain.SetBaud(100'000);

    fast.Push(std::array<std::uint8_t, 3>{1, 2, 3});
    clock.Advance(10);
    slow.Push(fast.TakeTimed(8));
    clock.Advance(10);
    fastAgain.Push(slow.TakeTimed(8));
    clock.Advance(10);

    const auto at = [start](std::uint32_t us) { return start + us; };
    EXPECT_EQ(fastAgain.TakeTimed(8),
              (std::vector<TimedByte>{{1, at(1'200)}, {2, at(2'200)}, {3, at(3'200)}}));
}

// A byte through and never taken stays through however long the line is left alone, past the wrap of the
// microsecond reading, and the next byte handed on is timed against the line as it is then.
TEST(LinePacer, KeepsItsTimesAcrossALongIdleSpell) {
    ManualClock clock{0xFFFFFFF0u};
    LinePacer pacer(clock);
    pacer.SetBaud(10'000);
    pacer.Push(std::array<std::uint8_t, 1>{1});
    clock.Advance(80 * 60 * 1000);
    EXPECT_EQ(pacer.Ready(), 1u);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 0u);
    EXPECT_EQ(pacer.Take(8), std::vector<std::uint8_t>{1});

    const UsTime now = clock.NowUs();
    pacer.Push(std::array<std::uint8_t, 1>{2}, now - 300);
    clock.AdvanceUs(700);
    EXPECT_EQ(pacer.TakeTimed(8), (std::vector<TimedByte>{{2, now + 700}}));
}

} // namespace
