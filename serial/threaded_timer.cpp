#include "serial/threaded_timer.h"

#include "common/unhandled_exception.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// The sleep ends this far ahead of the due time and the rest is spun on the clock: the clock counts whole
// milliseconds, so the sleep cannot aim closer without risking a late tick.
constexpr std::uint32_t kSpinMs = 1;

QThread::Priority QtPriorityOf(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return QThread::IdlePriority;
    case tpLowest:
        return QThread::LowestPriority;
    case tpLower:
        return QThread::LowPriority;
    case tpNormal:
        return QThread::NormalPriority;
    case tpHigher:
        return QThread::HighPriority;
    case tpHighest:
        return QThread::HighestPriority;
    case tpTimeCritical:
        return QThread::TimeCriticalPriority;
    }
    return QThread::NormalPriority;
}

} // namespace

void TTimerThread::run() {
    timer_.RunWorker();
}

TThreadedTimer::TThreadedTimer(QObject* owner, const MillisecondClock& clock)
    : QObject(owner), clock_(clock), worker_(*this) {
    worker_.start(QtPriorityOf(priority_));
}

TThreadedTimer::~TThreadedTimer() {
    SetEnabled(false);
    {
        const QMutexLocker lock(&mutex_);
        quit_ = true;
        // Also frees a worker waiting for the owner's thread to run a tick: that thread is here, joining it.
        wake_.wakeAll();
    }
    worker_.wait();
    // A tick still queued for us goes with the QObject, so none is delivered from here on.
}

bool TThreadedTimer::Enabled() const {
    const QMutexLocker lock(&mutex_);
    return enabled_;
}

void TThreadedTimer::SetEnabled(bool enabled) {
    const QMutexLocker lock(&mutex_);
    if (enabled == enabled_ || (enabled && interval_ == 0)) {
        return;
    }
    if (enabled) {
        const MsTime now = clock_.Now();
        baseElapsed_ = elapsed_;
        baseTime_ = now;
        dueTime_ = now + interval_;
    }
    enabled_ = enabled;
    wake_.wakeAll();
}

std::uint16_t TThreadedTimer::Interval() const {
    const QMutexLocker lock(&mutex_);
    return interval_;
}

void TThreadedTimer::SetInterval(std::uint16_t intervalMs) {
    const QMutexLocker lock(&mutex_);
    if (intervalMs == interval_) {
        return;
    }
    if (intervalMs == 0 && enabled_) {
        enabled_ = false;
        wake_.wakeAll();
    }
    interval_ = intervalMs;
}

void TThreadedTimer::SetThreadPriority(TThreadPriority priority) {
    if (priority == priority_) {
        return;
    }
    priority_ = priority;
    worker_.setPriority(QtPriorityOf(priority));
}

std::int32_t TThreadedTimer::ElapsedTime() const {
    const QMutexLocker lock(&mutex_);
    return elapsed_;
}

void TThreadedTimer::SetElapsedTime(std::int32_t elapsedMs) {
    const QMutexLocker lock(&mutex_);
    elapsed_ = elapsedMs;
    baseElapsed_ = elapsedMs;
    baseTime_ = clock_.Now();
}

bool TThreadedTimer::CountDown() const {
    const QMutexLocker lock(&mutex_);
    return countDown_;
}

void TThreadedTimer::SetCountDown(bool countDown) {
    const QMutexLocker lock(&mutex_);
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
    const QMutexLocker lock(&mutex_);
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
    if (!StopRuleMet()) {
        return;
    }
    SetEnabled(false);
    if (OnStop) {
        const TNotifyEvent onStop = OnStop;
        onStop(this);
    }
}

bool TThreadedTimer::StopRuleMet() const {
    const std::int32_t ticks = TickCount();
    if (!CountDown()) {
        return tickLimit_ > 0 && ticks >= tickLimit_;
    }
    return ticks <= tickLimit_ || ElapsedTime() <= 0;
}

void TThreadedTimer::RunWorker() {
    QMutexLocker lock(&mutex_);
    while (!quit_) {
        if (!enabled_) {
            wake_.wait(&mutex_);
            continue;
        }
        const MsTime now = clock_.Now();
        if (!MsReached(now, dueTime_)) {
            WaitTowardsDueTime(lock, now);
            continue; // anything may have changed meanwhile: look again
        }
        HandOverTick(now);
        while (tickOutstanding_ && !quit_) {
            wake_.wait(&mutex_);
        }
    }
}

void TThreadedTimer::WaitTowardsDueTime(QMutexLocker<QMutex>& lock, MsTime now) {
    // The due time lies ahead (the caller checked), so this is the wait still to go.
    const std::uint32_t remaining = MsElapsed(now, dueTime_);
    if (remaining > kSpinMs) {
        wake_.wait(&mutex_, QDeadlineTimer(remaining - kSpinMs, Qt::PreciseTimer));
        return;
    }
    const MsTime due = dueTime_;
    lock.unlock();
    while (!quit_ && !MsReached(clock_.Now(), due)) {
        QThread::yieldCurrentThread();
    }
    lock.relock();
}

void TThreadedTimer::HandOverTick(MsTime now) {
    // The next period starts at this release, so a handler that overruns delays the ticks after it.
    dueTime_ = now + interval_;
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
    const QMutexLocker lock(&mutex_);
    tickOutstanding_ = false;
    wake_.wakeAll();
}
