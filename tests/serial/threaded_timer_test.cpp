#include "serial/threaded_timer.h"

#include "common/unhandled_exception.h"
#include "serial/manual_clock.h"
#include "serial/timer_stop_rule.h"
#include "tests/support/qt_app.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// For asserting that nothing happens: serves events for a span of several periods.
void PumpFor(std::chrono::milliseconds span) {
    WaitUntil([] { return false; }, span);
}

constexpr std::uint16_t kShortIntervalMs = 20;
constexpr auto kQuietSpan = 200ms; // ten short periods

class ThreadedTimerTest : public ::testing::Test {
protected:
    // Ticks are delivered through the event loop of the thread that owns the timer.
    void SetUp() override { EnsureQtApp(); }
};

// A manual clock as the timer's worker reads it: counts the worker's readings of the time the clock shows,
// so a test knows the worker has looked since the clock last moved.
class WorkerWatchedClock final : public MillisecondClock {
public:
    explicit WorkerWatchedClock(const ManualClock& clock) : clock_(clock) {}

    MsTime Now() const override {
        const MsTime now = clock_.Now();
        if (std::this_thread::get_id() != testThread_) {
            const std::lock_guard lock(mutex_);
            if (now != lastSeen_) {
                lastSeen_ = now;
                reads_ = 0;
            }
            ++reads_;
        }
        return now;
    }
    UsTime NowUs() const override { return clock_.NowUs(); }

    int WorkerReadsAt(MsTime time) const {
        const std::lock_guard lock(mutex_);
        return lastSeen_ == time ? reads_ : 0;
    }

private:
    const ManualClock& clock_;
    const std::thread::id testThread_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable MsTime lastSeen_ = 0;
    mutable int reads_ = 0;
};

// A timer of the short interval, enabled on a manual clock whose readings by the worker can be counted,
// counting its ticks.
struct ManualClockTimer {
    explicit ManualClockTimer(MsTime start) : manual(start) {
        timer.OnTimer = [this](TThreadedTimer*) { ++ticks; };
        timer.SetInterval(kShortIntervalMs);
        timer.SetEnabled(true);
    }

    ManualClock manual;
    const WorkerWatchedClock clock{manual};
    TThreadedTimer timer{nullptr, clock};
    int ticks = 0;
};

// Each tick's ElapsedTime must lie at least one Interval above the one before: the period starts at the
// previous release and the millisecond clock cannot run short.
void ExpectSpacedByInterval(const std::vector<std::int32_t>& elapsed, std::int32_t interval, int direction) {
    for (std::size_t i = 1; i < elapsed.size(); ++i) {
        EXPECT_GE(direction * (elapsed[i] - elapsed[i - 1]), interval) << "tick " << i;
    }
}

} // namespace

TEST_F(ThreadedTimerTest, CountUpWithTickLimitStopsAtTheLimitAndRaisesOnStopOnce) {
    constexpr std::uint16_t kIntervalMs = 50;
    TThreadedTimer timer;
    std::vector<std::int32_t> elapsed;
    int stops = 0;
    bool enabledAtStop = true;
    timer.OnTimer = [&](TThreadedTimer* sender) { elapsed.push_back(sender->ElapsedTime()); };
    timer.OnStop = [&](TThreadedTimer* sender) {
        ++stops;
        enabledAtStop = sender->Enabled();
    };
    timer.SetInterval(kIntervalMs);
    timer.SetTickLimit(10);
    timer.SetEnabled(true);

    ASSERT_TRUE(WaitUntil([&] { return stops > 0; }));
    PumpFor(4 * std::chrono::milliseconds(kIntervalMs));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(enabledAtStop);
    EXPECT_FALSE(timer.Enabled());
    // The count follows the elapsed time, so a late tick may reach the limit early; on time it takes ten.
    ASSERT_FALSE(elapsed.empty());
    EXPECT_LE(elapsed.size(), 10u);
    EXPECT_GE(elapsed.back() / kIntervalMs, 10);
    for (std::size_t i = 0; i + 1 < elapsed.size(); ++i) {
        EXPECT_LT(elapsed[i] / kIntervalMs, 10) << "went on after reaching the limit at tick " << i;
    }
    ExpectSpacedByInterval(elapsed, kIntervalMs, +1);
    EXPECT_EQ(timer.TickCount(), elapsed.back() / kIntervalMs);
}

TEST_F(ThreadedTimerTest, DisableStopsTicksAndReenablingContinuesElapsedTime) {
    TThreadedTimer timer;
    std::vector<std::int32_t> elapsed;
    timer.OnTimer = [&](TThreadedTimer* sender) {
        elapsed.push_back(sender->ElapsedTime());
        if (elapsed.size() == 3) {
            sender->SetEnabled(false);
        }
    };
    timer.SetInterval(kShortIntervalMs);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return elapsed.size() == 3; }));

    // The pause is long against the period, so counting it would show.
    PumpFor(2 * kQuietSpan);
    EXPECT_EQ(elapsed.size(), 3u);
    EXPECT_EQ(timer.ElapsedTime(), elapsed[2]);

    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return elapsed.size() == 4; }));
    EXPECT_GE(elapsed[3] - elapsed[2], kShortIntervalMs);
    EXPECT_LT(elapsed[3] - elapsed[2], kShortIntervalMs + 2 * kQuietSpan.count() - 50);
    timer.SetEnabled(false);
}

TEST_F(ThreadedTimerTest, IntervalZeroDisablesAndCannotBeEnabled) {
    TThreadedTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    timer.SetEnabled(true);
    ASSERT_TRUE(timer.Enabled());
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.TickCount(), 0);

    timer.SetInterval(kShortIntervalMs);
    EXPECT_FALSE(timer.Enabled());
    PumpFor(kQuietSpan);
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    EXPECT_TRUE(WaitUntil([&] { return ticks > 0; }));
}

TEST_F(ThreadedTimerTest, CountDownFromZeroStopsAfterOneTick) {
    TThreadedTimer timer;
    int ticks = 0;
    int stops = 0;
    timer.OnTimer = [&](TThreadedTimer*) { ++ticks; };
    timer.OnStop = [&](TThreadedTimer*) { ++stops; };
    timer.SetInterval(kShortIntervalMs);
    timer.SetCountDown(true);
    timer.SetEnabled(true);

    ASSERT_TRUE(WaitUntil([&] { return stops > 0; }));
    PumpFor(kQuietSpan);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_LE(timer.ElapsedTime(), -kShortIntervalMs);
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(ThreadedTimerTest, ReversingCountDownWhileEnabledContinuesWithoutAJump) {
    TThreadedTimer timer;
    std::vector<std::int32_t> elapsed;
    int stops = 0;
    timer.OnTimer = [&](TThreadedTimer* sender) {
        elapsed.push_back(sender->ElapsedTime());
        if (elapsed.size() == 4) {
            sender->SetCountDown(true);
        }
    };
    timer.OnStop = [&](TThreadedTimer*) { ++stops; };
    timer.SetInterval(kShortIntervalMs);
    timer.SetEnabled(true);

    ASSERT_TRUE(WaitUntil([&] { return stops > 0; }));
    EXPECT_EQ(stops, 1);
    ASSERT_GE(elapsed.size(), 5u);
    const std::vector<std::int32_t> up(elapsed.begin(), elapsed.begin() + 4);
    const std::vector<std::int32_t> down(elapsed.begin() + 3, elapsed.end());
    ExpectSpacedByInterval(up, kShortIntervalMs, +1);
    // Down from where it stood, not from zero or from a restarted count.
    EXPECT_LT(down[1], down[0]);
    EXPECT_GE(down[1], down[0] - kShortIntervalMs - 2 * kQuietSpan.count());
    EXPECT_LE(elapsed.back(), 0);
    for (std::size_t i = 0; i + 1 < down.size(); ++i) {
        EXPECT_GT(down[i], 0) << "went on after reaching zero";
    }
}

TEST_F(ThreadedTimerTest, DestroyedFromItsOwnHandlerTicksNoMore) {
    int ticks = 0;
    auto* timer = new TThreadedTimer;
    timer->OnTimer = [&](TThreadedTimer* sender) {
        ++ticks;
        delete sender;
    };
    timer->SetInterval(kShortIntervalMs);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
    PumpFor(kQuietSpan);
    EXPECT_EQ(ticks, 1);
}

// A stop asked for while a tick is handed over to the owner's thread but not yet run: disabling the timer,
// or an interval of 0, still delivers that tick and no later one; destroying it delivers none. On a manual
// clock the worker hands over exactly one tick before the request, and none could fall due without it.
TEST_F(ThreadedTimerTest, AStopRequestMeetsATickAlreadyHandedOver) {
    struct Case {
        const char* what;
        std::function<void(std::unique_ptr<TThreadedTimer>&)> stop;
        int delivered;
    };
    const Case cases[] = {
        {"disabled", [](auto& timer) { timer->SetEnabled(false); }, 1},
        {"interval 0", [](auto& timer) { timer->SetInterval(0); }, 1},
        {"destroyed", [](auto& timer) { timer.reset(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(0x80000000u);
        auto timer = std::make_unique<TThreadedTimer>(nullptr, clock);
        int ticks = 0;
        timer->OnTimer = [&](TThreadedTimer*) { ++ticks; };
        timer->SetInterval(kShortIntervalMs);
        timer->SetEnabled(true);
        clock.Advance(kShortIntervalMs);
        // Without serving events: the worker updates ElapsedTime as it hands a tick over, then waits for it.
        const QDeadlineTimer deadline(10s);
        while (timer->ElapsedTime() == 0 && !deadline.hasExpired()) {
            QThread::yieldCurrentThread();
        }
        ASSERT_EQ(timer->ElapsedTime(), kShortIntervalMs);
        ASSERT_EQ(ticks, 0);

        c.stop(timer);
        // Ten periods more on the clock: a timer still running would have a tick due.
        clock.Advance(10 * kShortIntervalMs);
        ASSERT_TRUE(WaitUntil([&] { return ticks >= c.delivered; }));
        PumpFor(kQuietSpan);
        EXPECT_EQ(ticks, c.delivered);
        if (timer) {
            EXPECT_FALSE(timer->Enabled());
            EXPECT_EQ(timer->ElapsedTime(), kShortIntervalMs) << "the time after the stop was counted";
        }
    }
}

TEST_F(ThreadedTimerTest, DestroyedRightAfterATickTicksNoMore) {
    int ticks = 0;
    auto* timer = new TThreadedTimer;
    timer->OnTimer = [&](TThreadedTimer*) { ++ticks; };
    timer->SetInterval(kShortIntervalMs);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks > 0; }));
    const int ticksBefore = ticks;
    delete timer;
    PumpFor(kQuietSpan);
    EXPECT_EQ(ticks, ticksBefore);
}

TEST_F(ThreadedTimerTest, NestedEventLoopInAHandlerGetsNoOverlappingTickAndDelaysTheNext) {
    constexpr auto kHandlerSpan = 5 * std::chrono::milliseconds(kShortIntervalMs);
    TThreadedTimer timer;
    std::vector<std::int32_t> elapsed;
    bool inHandler = false;
    int overlaps = 0;
    timer.OnTimer = [&](TThreadedTimer* sender) {
        overlaps += inHandler ? 1 : 0;
        inHandler = true;
        elapsed.push_back(sender->ElapsedTime());
        if (elapsed.size() == 1) {
            PumpFor(kHandlerSpan); // as a pumped wait or a modal box would
        }
        inHandler = false;
    };
    timer.SetInterval(kShortIntervalMs);
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return elapsed.size() >= 3; }));
    timer.SetEnabled(false);
    EXPECT_EQ(overlaps, 0);
    // The next period begins only when the long handler has let the worker go.
    EXPECT_GE(elapsed[1] - elapsed[0], kHandlerSpan.count());
    ExpectSpacedByInterval(elapsed, kShortIntervalMs, +1);
}

TEST_F(ThreadedTimerTest, ScheduledTickKeepsItsDueTimeWhenTheIntervalChanges) {
    constexpr std::uint16_t kLongIntervalMs = 400;
    TThreadedTimer timer;
    std::vector<std::int32_t> elapsed;
    timer.OnTimer = [&](TThreadedTimer* sender) { elapsed.push_back(sender->ElapsedTime()); };
    timer.SetInterval(kLongIntervalMs);
    timer.SetEnabled(true);
    timer.SetInterval(kShortIntervalMs);
    ASSERT_TRUE(WaitUntil([&] { return elapsed.size() >= 2; }));
    timer.SetEnabled(false);
    EXPECT_GE(elapsed[0], kLongIntervalMs);
    EXPECT_GE(elapsed[1] - elapsed[0], kShortIntervalMs);
    EXPECT_LT(elapsed[1] - elapsed[0], kLongIntervalMs);
}

// Unsigned readings go wrong at the wrap to zero, signed ones half-way there; both starts are crossed.
TEST_F(ThreadedTimerTest, KeepsTickingAcrossTheClockWraps) {
    constexpr MsTime kLeadMs = 100;
    for (const MsTime wrapAt : {MsTime{0}, MsTime{0x80000000u}}) {
        SCOPED_TRACE(wrapAt);
        const OffsetMillisecondClock clock(wrapAt - kLeadMs);
        TThreadedTimer timer(nullptr, clock);
        std::vector<std::int32_t> elapsed;
        timer.OnTimer = [&](TThreadedTimer* sender) { elapsed.push_back(sender->ElapsedTime()); };
        timer.SetInterval(kShortIntervalMs);
        timer.SetEnabled(true);
        ASSERT_TRUE(WaitUntil([&] { return elapsed.size() >= 12; }));
        timer.SetEnabled(false);
        EXPECT_TRUE(MsReached(clock.Now(), wrapAt)) << "the clock should have passed the wrap";
        EXPECT_GE(elapsed.back(), 12 * kShortIntervalMs);
        ExpectSpacedByInterval(elapsed, kShortIntervalMs, +1);
    }
}

TEST_F(ThreadedTimerTest, HandlerExceptionGoesToTheLastResortAndTicksGoOn) {
    std::vector<std::string> reported;
    SetUnhandledExceptionHandler(
        [&](const std::exception_ptr& error) { reported.push_back(DescribeException(error)); });
    TThreadedTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TThreadedTimer*) {
        if (++ticks == 1) {
            throw std::runtime_error("handler failed");
        }
    };
    timer.SetInterval(kShortIntervalMs);
    timer.SetEnabled(true);
    const bool ticking = WaitUntil([&] { return ticks >= 3; });
    timer.SetEnabled(false);
    SetUnhandledExceptionHandler({});
    EXPECT_TRUE(ticking);
    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
}

TEST_F(ThreadedTimerTest, OnAManualClockTicksWhenTheTestAdvancesPastTheIntervalAndNotBefore) {
    constexpr MsTime kStart = 0xFFFFFFF8; // the due time lies past the wrap
    ManualClockTimer r(kStart);

    r.manual.Advance(kShortIntervalMs - 1);
    // Two looks at the last millisecond before the due time: a tick handed over at the first holds the
    // worker until it is delivered, and waiting here delivers it.
    ASSERT_TRUE(WaitUntil([&] { return r.clock.WorkerReadsAt(kStart + kShortIntervalMs - 1) >= 2; }));
    EXPECT_EQ(r.ticks, 0);

    r.manual.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return r.ticks == 1; }));
    r.timer.SetEnabled(false);
    // Counted on the manual clock, not in real time.
    EXPECT_EQ(r.timer.ElapsedTime(), kShortIntervalMs);
}

// A rest wakes nobody, and the tick after it comes on the beat the timer kept: the next multiple of the
// period since the enabling, also after a rest longer than half the clock's range.
TEST_F(ThreadedTimerTest, AfterARestTheNextTickComesOnTheKeptBeat) {
    struct Case {
        std::uint32_t restMs;
        std::uint32_t toNextBeatMs;
    };
    for (const Case c : {Case{3 * kShortIntervalMs / 2, kShortIntervalMs / 2}, Case{0x9000000Au, 6}}) {
        SCOPED_TRACE(c.restMs);
        constexpr MsTime kStart = 0x80000000u;
        ManualClockTimer r(kStart);
        r.timer.SetResting(true);
        r.manual.Advance(c.restMs);
        PumpFor(kQuietSpan);
        EXPECT_EQ(r.ticks, 0) << "a resting timer ticked";

        r.timer.SetResting(false);
        r.manual.Advance(c.toNextBeatMs - 1);
        const MsTime beforeBeat = kStart + c.restMs + c.toNextBeatMs - 1;
        ASSERT_TRUE(WaitUntil([&] { return r.clock.WorkerReadsAt(beforeBeat) >= 2; }));
        EXPECT_EQ(r.ticks, 0) << "ticked before the beat";
        r.manual.Advance(1);
        EXPECT_TRUE(WaitUntil([&] { return r.ticks == 1; }));
        r.timer.SetEnabled(false);
    }
}

// The stop rule alone, judged after a tick's handlers: every boundary of the tick limit, counting up and
// down, with the elapsed time at, above and below zero.
TEST(TimerStopRule, StopsAtTheLimitCountingUpAndAtTheLimitOrZeroCountingDown) {
    struct Case {
        const char* what;
        bool countDown;
        std::int32_t tickCount;
        std::int32_t elapsedMs;
        std::int32_t tickLimit;
        bool stops;
    };
    // clang-format off
    const Case cases[] = {
        // what                                         down   ticks elapsed limit  stops
        {"up, no limit (-1)",                           false, 1000, 20000,  -1,    false},
        {"up, a limit of 0 is no limit",                false, 5,    100,    0,     false},
        {"up, one below the limit",                     false, 9,    180,    10,    false},
        {"up, at the limit",                            false, 10,   200,    10,    true},
        {"up, a late tick past the limit",              false, 12,   240,    10,    true},
        {"up, a limit of 1 at the first tick",          false, 1,    20,     1,     true},
        {"up, the first tick short of a period",        false, 0,    19,     1,     false},
        {"up, a negative elapsed time never stops",     false, -3,   -60,    -1,    false},
        {"down from 0, the first tick",                 true,  -1,   -20,    -1,    true},
        {"down, above the limit and zero",              true,  3,    60,     1,     false},
        {"down, at the limit",                          true,  1,    20,     1,     true},
        {"down, below the limit",                       true,  0,    10,     1,     true},
        {"down, elapsed time exactly 0",                true,  0,    0,      -5,    true},
        {"down, count 0 above a negative limit",        true,  0,    5,      -5,    false},
        {"down, no limit reached but below zero",       true,  -1,   -1,     -5,    true},
        {"down, a limit above the count stops at once", true,  4,    80,     100,   true},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(TimerStopRuleMet(c.countDown, c.tickCount, c.elapsedMs, c.tickLimit), c.stops) << c.what;
    }
}
