#pragma once

#include "serial/millisecond_clock.h"

#include <cstdint>

// The test double beside the clock: it moves only when told to, so a test decides exactly when a late
// reply, a dial outcome or a prompt falls due, and a run repeats to the millisecond.
class ManualClock final : public MillisecondClock {
public:
    explicit ManualClock(MsTime start = 0) : now_(start) {}

    MsTime Now() const override { return now_; }
    void Advance(std::uint32_t ms) { now_ += ms; }
    void Set(MsTime now) { now_ = now; }

private:
    MsTime now_;
};
