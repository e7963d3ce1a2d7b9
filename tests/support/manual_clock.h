#pragma once

#include "serial/millisecond_clock.h"

#include <atomic>

// A clock that moves only when the test moves it.
class ManualClock final : public MillisecondClock {
public:
    explicit ManualClock(MsTime start = 1000) : now_(start) {}
    MsTime Now() const override { return now_.load(); }
    void Set(MsTime t) { now_ = t; }
    void Advance(MsTime ms) { now_ += ms; }

private:
    std::atomic<MsTime> now_;
};
