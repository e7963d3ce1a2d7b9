#pragma once

#include "serial/millisecond_clock.h"

#include <atomic>
#include <cstdint>

// The test double beside the clock: it moves only when told to, so a test decides exactly when a late
// reply, a dial outcome or a prompt falls due, and a run repeats to the millisecond (or, for a wait of a
// few byte times, to the microsecond).
//
// It may be handed to a TThreadedTimer: the reading is atomic, so the timer's worker may read it while the
// test advances it. An advance does not wake the worker: it sees the new time at its next look, at most one
// interval of real time later, so a test waits for the tick rather than expecting it at once.
class ManualClock final : public MillisecondClock {
public:
    explicit ManualClock(MsTime start = 0) : us_(std::uint64_t{start} * kUsPerMs) {}

    // Both readings are cut from one 64-bit count of microseconds, so they wrap as the real ones do.
    MsTime Now() const override { return static_cast<MsTime>(us_.load() / kUsPerMs); }
    UsTime NowUs() const override { return static_cast<UsTime>(us_.load()); }
    void Advance(std::uint32_t ms) { us_.fetch_add(std::uint64_t{ms} * kUsPerMs); }
    void AdvanceUs(std::uint32_t us) { us_.fetch_add(us); }
    void Set(MsTime now) { us_.store(std::uint64_t{now} * kUsPerMs); }

private:
    static constexpr std::uint64_t kUsPerMs = 1000;

    std::atomic<std::uint64_t> us_;
};
