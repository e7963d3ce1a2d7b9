#include "serial/threaded_timer.h"

#include "common/unhandled_exception.h"
#include "serial/timer_stop_rule.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

TThreadedTimer::TThreadedTimer(QObject* owner, const MillisecondClock& clock)
    : QObject(owner), clock_(clock), worker_([this] { RunWorker(); }) {}

TThreadedTimer::~TThreadedTimer() {
    SetEnabled(false);
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        // Also frees a worker waiting for the owner's thread to run a tick: that thread is here, joining it.
        wake_.notify_all();
    }
    worker_.join();
    // A tick still queued for us goes with the QObject, so none is delivered from here on.
}

bool TThreadedTimer::Enabled() const {
    const std::lock_guard lock(mutex_);
    return enabled_;
}

void TThreadedTimer::SetEnabled(bool enabled) {
    const std::lock_guard lock(mutex_);
    if (enabled == enabled_ || (enabled && interval_ == 0)) {
        return;
    }
    if (enabled) {
        const MsTime now = clock_.Now();
        baseElapsed_ = elapsed_;
        baseTime_ = now;
        periodStart_ = now;
        dueTime_ = now + interval_;
    }
    enabled_ = enabled;
    wake_.notify_all();
}

void TThreadedTimer::SetResting(bool resting) {
    const std::lock_guard lock(mutex_);
    if (resting == resting_) {
        return;
    }
    resting_ = resting;
    if (!resting && enabled_) {
        // Whole periods since the last release, rounded up, and at least one. Counted as the unsigned
        // difference, so a rest across the clock's wrap, or longer than half its range, still lands within
        // one period from now.
        const std::uint64_t since = MsElapsed(periodStart_, clock_.Now());
        const std::uint64_t periods = std::max<std::uint64_t>(1, (since + interval_ - 1) / interval_);
        dueTime_ = periodStart_ + static_cast<MsTime>(periods * interval_);
    }
    wake_.notify_all();
}

std::uint16_t TThreadedTimer::Interval() const {
    const std::lock_guard lock(mutex_);
    return interval_;
}

void TThreadedTimer::SetInterval(std::uint16_t intervalMs) {
    const std::lock_guard lock(mutex_);
    if (intervalMs == interval_) {
        return;
    }
    if (intervalMs == 0 && enabled_) {
        enabled_ = false;
        wake_.notify_all();
    }
    interval_ = intervalMs;
}

std::int32_t TThreadedTimer::ElapsedTime() const {
    const std::lock_guard lock(mutex_);
    return elapsed_;
}

void TThreadedTimer::SetElapsedTime(std::int32_t elapsedMs) {
    const std::lock_guard lock(mutex_);
    elapsed_ = elapsedMs;
    baseElapsed_ = elapsedMs;
    baseTime_ = clock_.Now();
}

bool TThreadedTimer::CountDown() const {
    const std::lock_guard lock(mutex_);
    return countDown_;
}

void TThreadedTimer::SetCountDown(bool countDown) {
    const std::lock_guard lock(mutex_);
    if (countDown == countDown_) {
        return;
    }
    countDown_ = countDown;
    if (enabled_) {
        baseTime_ = clock_.Now();
        baseElapsed_ = elapsed_;
    }
}

std::int32_t TThreadedTimer::TickCount() const {
    const std::lock_guard lock(mutex_);
    return interval_ == 0 ? 0 : elapsed_ / static_cast<std::int32_t>(interval_);
}

void TThreadedTimer::DoTimer() {
    const QPointer<TThreadedTimer> alive(this);
    // Called through copies, so a handler may reassign the event or destroy the timer while it runs.
    if (OnTimer) {
        const TNotifyEvent onTimer = OnTimer;
        onTimer(this);
        if (!alive) {
            return;
        }
    }
    if (!TimerStopRuleMet(CountDown(), TickCount(), ElapsedTime(), tickLimit_)) {
        return;
    }
    SetEnabled(false);
    if (OnStop) {
        const TNotifyEvent onStop = OnStop;
        onStop(this);
    }
}

void TThreadedTimer::RunWorker() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!enabled_ || resting_) {
            wake_.wait(lock);
            continue;
        }
        const MsTime now = clock_.Now();
        if (!MsReached(now, dueTime_)) {
            // The clock says when it will read the due time, to the microsecond, so one wait reaches it
            // without spinning on the clock.
            wake_.wait_until(lock, clock_.SteadyTimeOf(dueTime_));
            continue; // anything may have changed meanwhile: look again
        }
        HandOverTick(now);
        wake_.wait(lock, [this] { return !tickOutstanding_ || quit_; });
    }
}

void TThreadedTimer::HandOverTick(MsTime now) {
    // The next period starts at this release, so a handler that overruns delays the ticks after it.
    dueTime_ = now + interval_;
    periodStart_ = now;
    elapsed_ = ElapsedAt(now);
    // Counting on from each tick keeps every span short, however long the timer runs.
    baseElapsed_ = elapsed_;
    baseTime_ = now;
    tickOutstanding_ = true;
    QMetaObject::invokeMethod(this, &TThreadedTimer::DeliverTick, Qt::QueuedConnection);
}

std::int32_t TThreadedTimer::ElapsedAt(MsTime now) const {
    const std::int64_t span = static_cast<MsTime>(now - baseTime_);
    const std::int64_t elapsed =
        countDown_ ? std::int64_t{baseElapsed_} - span : std::int64_t{baseElapsed_} + span;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        elapsed, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void TThreadedTimer::DeliverTick() {
    const QPointer<TThreadedTimer> alive(this);
    try {
        DoTimer();
    } catch (...) {
        ReportUnhandledException(std::current_exception());
    }
    if (!alive) {
        return; // destroyed by a handler; its destructor has already let the worker go
    }
    const std::lock_guard lock(mutex_);
    tickOutstanding_ = false;
    wake_.notify_all();
}
