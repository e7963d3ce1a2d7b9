// The tool at rest: the main window open, COM1 on the simulated device family as a first start maps it (the
// line paced at 4800 Bd, the controller prompting every 300 ms), nothing to send. The port is watched, the
// send tick rests, and every prompt is read as it arrives and flashes the receive LED. Prints, per sending
// mode, the CPU the program used as a share of one core, beside the goal of at most 0.2 %; once more with the
// window hidden, where nothing is painted, which shows what the LED's two repaints a prompt cost; and once
// with COM1 on a pseudo-terminal whose far end, a thread of its own, prompts every 300 ms, counting the
// tool's threads alone, as in the field, where the devices' own work is not the PC's.
//
// Usage: bench_idle_window [seconds]   (default 20 per line; without a display it runs offscreen)
#include "app/main_form.h"
#include "bench/bench_window.h"
#include "simulator/device_telegrams.h"
#include "tests/support/pty_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The program's CPU over `seconds` at rest as a share of one core, less what the far end of the line, if it
// runs in this process, used meanwhile.
double IdleShare(
    const QString& port, int sendingMode, bool shown, int seconds,
    const std::function<double()>& farEndCpuSeconds = [] { return 0.0; }) {
    QTemporaryDir folder;
    WriteWindowConfiguration(folder.path(), port, sendingMode);
    NoDialogs dialogs;
    TMainForm window(FileLocations::InOneFolder(folder.path()), dialogs);
    window.setVisible(shown);
    // Let the window settle before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = ProcessCpuSeconds() - farEndCpuSeconds();
    QTimer::singleShot(seconds * 1000, qApp, [] { QApplication::exit(); });
    QApplication::exec();
    const double cpu = ProcessCpuSeconds() - farEndCpuSeconds() - cpuBefore;
    return 100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0);
}

// A controller at the far end of a pseudo-terminal: a prompt every 300 ms, whatever comes back read away.
double IdleShareOnPty(int seconds) {
    PtyPair pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        std::exit(1);
    }
    std::atomic<bool> stop = false;
    std::atomic<double> farEndCpu = 0.0;
    std::thread controller([&] {
        const TelegramBytes prompt = MemoryPrompt(0x00);
        std::uint8_t drained[512];
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            while (::read(pty.MasterFd(), drained, sizeof drained) > 0) {
            }
            [[maybe_unused]] const auto written = ::write(pty.MasterFd(), prompt.data(), prompt.size());
            farEndCpu = ThreadCpuSeconds();
        }
    });
    const double share = IdleShare(pty.SlavePath(), 0, true, seconds, [&] { return farEndCpu.load(); });
    stop = true;
    controller.join();
    return share;
}

} // namespace

int main(int argc, char** argv) {
    UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString simulator = QStringLiteral("simulator");
    std::printf("the window at rest, %d s per line\n", seconds);
    std::printf("  COM1 on the simulated devices:\n");
    std::printf("    \"Dle výzvy\"                  %6.3f %% of a core   (goal <= 0.2 %%)\n",
                IdleShare(simulator, 0, true, seconds));
    std::printf("    \"Dle PC\"                     %6.3f %% of a core   (goal <= 0.2 %%)\n",
                IdleShare(simulator, 1, true, seconds));
    std::printf("    \"Dle výzvy\", window hidden   %6.3f %% of a core   (nothing painted)\n",
                IdleShare(simulator, 0, false, seconds));
    std::printf("  COM1 on a pseudo-terminal, the controller outside the tool:\n");
    std::printf("    \"Dle výzvy\"                  %6.3f %% of a core   (goal <= 0.2 %%)\n",
                IdleShareOnPty(seconds));
    return 0;
}
