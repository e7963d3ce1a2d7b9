#pragma once

#include "serial/millisecond_clock.h"

#include <atomic>
#include <cstdint>

// The test double beside the clock: it moves only when told to, so a test decides exactly when a late
// reply, a dial outcome or a prompt falls due, and a run repeats to the millisecond.
//
// It may be handed to a TThreadedTimer: the reading is atomic, so the timer's worker may read it while the
// test advances it. An advance does not wake the worker: it sees the new time at its next look, at most one
// interval of real time later, so a test waits for the tick rather than expecting it at once.
class ManualClock final : public MillisecondClock {
public:
    explicit ManualClock(MsTime start = 0) : now_(start) {}

    MsTime Now() const override { return now_.load(); }
    void Advance(std::uint32_t ms) { now_.fetch_add(ms); }
    void Set(MsTime now) { now_.store(now); }

private:
    std::atomic<MsTime> now_;
};
