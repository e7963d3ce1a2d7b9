// How fast a controller's prompt is answered: the window open in "Dle výzvy", COM1 mapped to a
// pseudo-terminal whose far end plays the controller. An info read waits in the queue and is never answered,
// so each prompt that finds the line quiet (more than 200 ms since the last transmission, and the answer
// window of the request in flight passed) draws its repetition. Per prompt: from its last byte written at the
// far end to the first byte of the answer readable there. Prints the median and the 99th percentile beside
// the goals (2 ms, 10 ms), twice: with DTR keyed around each telegram, as on the direct line, where DTR must
// stand more than 2 ms before the first byte, so that lead alone is above the median's goal; and without the
// keying, as on a modem link, which shows what the program itself takes to answer.
//
// Usage: bench_prompt_answer [prompts]   (100 by default per line, about two minutes; without a display it
// runs offscreen)
#include "app/main_form.h"
#include "bench/bench_window.h"
#include "simulator/device_telegrams.h"
#include "tests/support/pty_pair.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// Well past the quiet spell and the answer window of an identification read at 4800 Bd.
constexpr auto kPromptGap = std::chrono::milliseconds(450);
constexpr auto kAnswerDeadline = std::chrono::seconds(2);
constexpr double kMedianGoalMs = 2;
constexpr double kP99GoalMs = 10;

void Drain(int fd) {
    std::uint8_t buffer[512];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// The far end: a prompt, the wait for the first byte of the answer, the rest of it read away.
std::vector<double> PlayController(int master, int prompts, const std::atomic<bool>& stop) {
    const TelegramBytes prompt = MemoryPrompt(0x00);
    std::vector<double> latencies;
    while (static_cast<int>(latencies.size()) < prompts && !stop) {
        std::this_thread::sleep_for(kPromptGap);
        Drain(master);
        [[maybe_unused]] const auto written = ::write(master, prompt.data(), prompt.size());
        const Steady::time_point sent = Steady::now();
        pollfd watch{master, POLLIN, 0};
        const int ready =
            ::poll(&watch, 1, static_cast<int>(std::chrono::milliseconds(kAnswerDeadline).count()));
        const Steady::time_point answered = Steady::now();
        if (ready > 0) {
            latencies.push_back(std::chrono::duration<double, std::milli>(answered - sent).count());
        }
    }
    return latencies;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

struct Figures {
    std::vector<double> latencies;
    int prompts = 0;
};

Figures Measure(bool keyed, int prompts) {
    PtyPair pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        std::exit(1);
    }
    QTemporaryDir folder;
    WriteWindowConfiguration(folder.path(), pty.SlavePath(), 0);
    NoDialogs dialogs;
    TMainForm window(FileLocations::InOneFolder(folder.path()), dialogs);
    window.show();
    window.findChild<QAbstractButton*>(QStringLiteral("Btn_NactiInfo"))->click();
    // After the click: the info read reopens the direct port, which keys DTR again.
    window.Engine()->SetTransmitLineControl(keyed);

    std::atomic<bool> stop = false;
    Figures figures{{}, prompts};
    std::thread controller([&] {
        figures.latencies = PlayController(pty.MasterFd(), prompts, stop);
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    stop = true;
    controller.join();
    return figures;
}

void Print(const char* line, const Figures& figures) {
    std::printf("%s, %zu of %d prompts answered\n", line, figures.latencies.size(), figures.prompts);
    std::printf("  median %7.3f ms   (goal <= %.0f ms)\n", Percentile(figures.latencies, 0.5), kMedianGoalMs);
    std::printf("  p99    %7.3f ms   (goal <= %.0f ms)\n", Percentile(figures.latencies, 0.99), kP99GoalMs);
    std::printf("  max    %7.3f ms\n", Percentile(figures.latencies, 1.0));
}

} // namespace

int main(int argc, char** argv) {
    UseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const int prompts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    std::printf("prompt to answer, \"Dle výzvy\", the window open\n");
    Print("DTR keyed (direct line; DTR leads the first byte by more than 2 ms)", Measure(true, prompts));
    Print("DTR not keyed (as on a modem link)", Measure(false, prompts));
    return 0;
}
