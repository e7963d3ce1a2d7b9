// A dial attempt the far modem never answers: the tool waits out the dial command's 60 s with the event
// queue served, the port polled and the modem timer advancing the gauge. Prints the CPU the whole attempt
// cost as a share of one core, which must stay well under 1 %.
//
// Usage: bench_modem_dial
#include "modem/modem_link.h"
#include "serial/threaded_timer.h"
#include "session/ticks.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/recording_main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr auto kMonitorMs = static_cast<std::uint32_t>(kModemTick.count());

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FamilyConfig config;
    config.modem.dialOutcome = DialOutcome::Silence;
    const auto family = std::make_shared<SimulatedDeviceFamily>(config);
    TKomunikace engine;
    engine.Driver().SetBackendFactory(SimulatorPortFactory(family, true));
    RecordingMainWindow window;
    window.checked[Control::Chk_SpojeniPresModem] = true;
    QTemporaryDir dir;
    TModemLink link(engine, window, window, dir.filePath(QStringLiteral("KDT350Update.ini")), kMonitorMs);
    TThreadedTimer monitor;
    monitor.SetInterval(kMonitorMs);
    monitor.OnTimer = [&](TThreadedTimer*) { link.Tmr_ModemTimer(); };
    monitor.SetEnabled(true);

    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = ProcessCpuSeconds();
    link.Btn_VytocModemClick();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;

    std::printf("dial attempt without an answer\n");
    std::printf("  wall time        %7.1f s\n", seconds);
    std::printf("  CPU time         %7.3f s\n", cpu);
    std::printf("  share of a core  %7.3f %%\n", 100.0 * cpu / seconds);
    std::printf("  gauge            %d of %d, box \"%s\"\n", window.gaugeProgress, window.gaugeMax,
                window.boxes.empty() ? "" : qPrintable(window.boxes.back().text));
    return 0;
}
