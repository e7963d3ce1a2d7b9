#pragma once

#include "serial/millisecond_clock.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// An interval timer whose ticks are timed on a thread of their own, so a busy UI thread does not stretch the
// period, and whose handlers still run on the owner's thread, one at a time.
//
// Timing: each tick is due one Interval after the previous tick was released to the owner's thread. The
// worker sleeps until the moment the clock reads the due time, so the period is exact to the millisecond
// while handlers are short, the worker costs nothing between ticks, and a late handler delays every later
// tick. At most one tick is outstanding: the worker waits until the tick's handlers have returned (or the
// timer is destroyed), and the tick waits as long as the owner's thread does not process events.
//
// ElapsedTime counts the enabled time, up or (with CountDown) down, and is updated at each tick; with a
// TickLimit the timer stops itself (see DoTimer) and raises OnStop.
//
// Every member is for the owner's thread. A tick already handed over when the timer is disabled is still
// delivered; none is delivered once destruction has begun. An exception escaping OnTimer or OnStop goes to
// ReportUnhandledException and the timer keeps running.
class TThreadedTimer : public QObject {
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TThreadedTimer* sender)>;

    static constexpr std::uint16_t kDefaultIntervalMs = 1000;

    // The clock is read on the worker thread too, and must outlive the timer.
    explicit TThreadedTimer(QObject* owner = nullptr,
                            const MillisecondClock& clock = MillisecondClock::System());
    ~TThreadedTimer() override;
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    bool Enabled() const;
    // Enabling restarts the period from now and continues ElapsedTime from its value at the last tick.
    // Ignored while Interval is 0.
    void SetEnabled(bool enabled);

    // A resting timer keeps its beat but hands over no tick, so it wakes nobody, its own worker included.
    // Once it stops resting, the next tick comes on the first beat not yet past, counted on from the last
    // tick released (or the enabling), however long the rest. ElapsedTime is brought up to date at the
    // next tick delivered.
    void SetResting(bool resting);

    std::uint16_t Interval() const;
    // 0 disables the timer. A tick already scheduled keeps its due time; the new period follows it.
    void SetInterval(std::uint16_t intervalMs);

    // Kept as set: the worker runs under the system's time-sharing policy, which has no priorities to give.
    TThreadPriority ThreadPriority() const { return priority_; }
    void SetThreadPriority(TThreadPriority priority) { priority_ = priority; }

    std::int32_t ElapsedTime() const;
    // Counting continues from the value given, from now on.
    void SetElapsedTime(std::int32_t elapsedMs);

    bool CountDown() const;
    // Reverses the count from its present value, without a jump.
    void SetCountDown(bool countDown);

    std::int32_t TickLimit() const { return tickLimit_; }
    void SetTickLimit(std::int32_t limit) { tickLimit_ = limit; }

    // ElapsedTime / Interval, truncated toward zero; 0 while Interval is 0.
    std::int32_t TickCount() const;

    TNotifyEvent OnTimer;
    TNotifyEvent OnStop;

protected:
    // One tick, on the owner's thread: OnTimer, then the stop rule (TimerStopRuleMet). Counting up the timer
    // stops once TickLimit > 0 and TickCount >= TickLimit; counting down once TickCount <= TickLimit or
    // ElapsedTime <= 0. On a stop it disables itself, then raises OnStop.
    virtual void DoTimer();

private:
    void RunWorker();
    void HandOverTick(MsTime now);
    void DeliverTick();
    std::int32_t ElapsedAt(MsTime now) const;

    const MillisecondClock& clock_;
    TThreadPriority priority_ = tpHigher;
    std::int32_t tickLimit_ = -1;

    // Shared with the worker. The standard primitives rather than Qt's: a thread sanitizer sees every
    // hand-over through them, where Qt's wait condition lives in a library it does not instrument.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool enabled_ = false;
    std::uint16_t interval_ = kDefaultIntervalMs;
    bool countDown_ = false;
    std::int32_t elapsed_ = 0;
    std::int32_t baseElapsed_ = 0; // ElapsedTime at baseTime_
    MsTime baseTime_ = 0;
    MsTime dueTime_ = 0;
    // When the period running now began: the last tick's release, or the enabling. The beat counts from it.
    MsTime periodStart_ = 0;
    bool resting_ = false;
    bool tickOutstanding_ = false;
    bool quit_ = false;

    // Started last, once everything it reads is in place.
    std::thread worker_;
};
