// The two interval timers the tool runs all the time once the modem link is wired (the send timer, 350 ms,
// and the modem timer, 500 ms), with empty handlers: the CPU they cost while the tool sits idle, and how
// late their handlers run against the ticks' due times.
//
// Usage: bench_timer [seconds]   (10 by default)
#include "serial/millisecond_clock.h"
#include "serial/threaded_timer.h"
#include "session/ticks.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

double ProcessCpuSeconds() {
#ifdef Q_OS_WIN
    FILETIME creation, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
#endif
}

// The steady clock in milliseconds, unwrapped: the system millisecond clock is its low 32 bits.
double SteadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Lateness of each handler against its tick's due time. A tick is due one Interval after the previous
// release, and ElapsedTime tells each release on the millisecond clock, counted from the enabling.
class LatenessProbe {
public:
    LatenessProbe(TThreadedTimer& timer, std::uint16_t intervalMs) : timer_(timer) {
        timer.SetInterval(intervalMs);
        timer.OnTimer = [this](TThreadedTimer* sender) {
            const double dueMs = enabledAtMs_ + previousElapsed_ + sender->Interval();
            lateness_.push_back(SteadyMs() - dueMs);
            previousElapsed_ = sender->ElapsedTime();
        };
    }

    // Enables so that the enabling's clock reading is known: retried if a millisecond boundary fell within.
    void Enable() {
        for (;;) {
            const double before = std::floor(SteadyMs());
            timer_.SetEnabled(true);
            if (std::floor(SteadyMs()) == before) {
                enabledAtMs_ = before;
                return;
            }
            timer_.SetEnabled(false);
        }
    }

    const std::vector<double>& Lateness() const { return lateness_; }

private:
    TThreadedTimer& timer_;
    double enabledAtMs_ = 0;
    std::int32_t previousElapsed_ = 0;
    std::vector<double> lateness_;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void PrintLateness(const char* name, const std::vector<double>& lateness) {
    std::printf("%-18s ticks %4zu   lateness median %7.3f ms   max %7.3f ms\n", name, lateness.size(),
                Median(lateness), Maximum(lateness));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    TThreadedTimer sendTimer;
    TThreadedTimer modemTimer;
    modemTimer.SetThreadPriority(tpNormal);
    LatenessProbe sendProbe(sendTimer, static_cast<std::uint16_t>(kSendTick.count()));
    LatenessProbe modemProbe(modemTimer, static_cast<std::uint16_t>(kModemTick.count()));

    const double wallStartMs = SteadyMs();
    const double cpuStart = ProcessCpuSeconds();
    sendProbe.Enable();
    modemProbe.Enable();
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    const double wallSeconds = (SteadyMs() - wallStartMs) / 1000;
    sendTimer.SetEnabled(false);
    modemTimer.SetEnabled(false);

    std::vector<double> all = sendProbe.Lateness();
    all.insert(all.end(), modemProbe.Lateness().begin(), modemProbe.Lateness().end());
    std::printf("two timers, empty handlers, %.1f s wall\n", wallSeconds);
    std::printf("CPU time  %.3f ms per second of wall time = %.3f %% of one core (goal < 1 %%)\n",
                cpuSeconds * 1000 / wallSeconds, cpuSeconds * 100 / wallSeconds);
    PrintLateness("Tmr_SendTLG 350 ms", sendProbe.Lateness());
    PrintLateness("Tmr_Modem 500 ms", modemProbe.Lateness());
    PrintLateness("both", all);
    std::printf("goal: median lateness < 1 ms\n");
    return 0;
}
