// The tool at rest: the main window open, COM1 on the simulated device family as a first start maps it (the
// line paced at 4800 Bd, the controller prompting every 300 ms), nothing to send. The port is watched, the
// send tick rests, and every prompt is read as it arrives and flashes the receive LED. Prints, per sending
// mode, the CPU the program used as a share of one core, beside the goal of at most 0.2 %; and once more with
// the window hidden, where nothing is painted, which shows what the LED's two repaints a prompt cost.
//
// Usage: bench_idle_window [seconds]   (default 20 per line; without a display it runs offscreen)
#include "app/main_form.h"
#include "tests/app/recording_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Nobody is there to answer: a box would mean the port did not open, and the figures would be worthless.
class NoDialogs final : public RecordingDialogs {
public:
    void Show(BoxKind, const QString& text) override {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
        std::exit(1);
    }
};

double IdleShare(int sendingMode, bool shown, int seconds) {
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("KDT350Update.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[Porty]\r\nCOM1=simulator\r\n[Program]\r\nCekej na vyzvu=%1\r\n")
                  .arg(sendingMode)
                  .toLatin1());
    ini.close();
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
    const double cpuBefore = ProcessCpuSeconds();
    QTimer::singleShot(seconds * 1000, qApp, [] { QApplication::exit(); });
    QApplication::exec();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    return 100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("the window at rest, COM1 on the simulated devices, %d s per line\n", seconds);
    std::printf("  \"Dle výzvy\"                 %6.3f %% of a core   (goal <= 0.2 %%)\n",
                IdleShare(0, true, seconds));
    std::printf("  \"Dle PC\"                    %6.3f %% of a core   (goal <= 0.2 %%)\n",
                IdleShare(1, true, seconds));
    std::printf("  \"Dle výzvy\", window hidden  %6.3f %% of a core   (nothing painted)\n",
                IdleShare(0, false, seconds));
    return 0;
}
