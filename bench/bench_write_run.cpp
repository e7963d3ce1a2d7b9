// A whole write run against the in-process device family, paced like a real 4800 Bd line, in the sending
// mode "Dle PC": the 350 ms send tick on its threaded timer, the port polled every 80 ms. Prints, per packet
// length and verification: wall time, telegrams transmitted, repetitions (ticks that sent a telegram
// already sent) and the ratio of the wall time to the protocol's own minimum, one transmission per tick for
// the identification and for every sub-page (twice with verification).
//
// Usage: bench_write_run [pages]   (default 4)
#include "protocol/receive_dispatch.h"
#include "serial/threaded_timer.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/recording_main_window.h"
#include "update/firmware_update.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kSendTickMs = 350;

struct Figures {
    double wallSeconds;
    std::size_t transmitted;
    std::size_t repetitions;
    double ratio;
};

Figures RunOnce(const QString& image, int pages, int packetLength, bool verify) {
    auto family = std::make_shared<SimulatedDeviceFamily>(FamilyConfig{});
    TKomunikace engine;
    engine.Driver().SetBackendFactory(SimulatorPortFactory(family, false, LinePacing::LineRate));
    TReceiveDispatch dispatch(engine);
    RecordingMainWindow window;
    TFirmwareUpdate update(engine, window, window, packetLength);
    dispatch.SetControllerReplyHandler([&](auto t) { update.HandleControllerReply(t); });
    engine.SetReceiveHandler([&](TSerialPortDriver* s, const std::uint8_t* d, std::uint32_t n) {
        dispatch.TelegramReceiveData(s, d, n);
    });
    engine.OpenPortAt(TKomunikace::kDirectBaud);
    engine.SetSendWindow(0, 65535);

    TThreadedTimer sendTick;
    sendTick.SetInterval(kSendTickMs);
    sendTick.OnTimer = [&](TThreadedTimer*) { engine.SendStep(); };

    window.fileAnswer = image;
    window.checked[Control::Chk_VerifikujZapis] = verify;
    update.Btn_SouborClick();

    QElapsedTimer wall;
    wall.start();
    update.Btn_ZapsatProgramClick();
    sendTick.SetEnabled(true);
    while (update.WriteRunning()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    sendTick.SetEnabled(false);

    const int subPages = (260 / packetLength) * (pages + 1);
    const std::size_t needed = 1 + static_cast<std::size_t>(subPages * (verify ? 2 : 1));
    const std::size_t transmitted = family->ReceivedTelegrams().size();
    const double minimum = static_cast<double>(needed) * kSendTickMs / 1000.0;
    return {seconds, transmitted, transmitted - needed, seconds / minimum};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
    QTemporaryDir dir;
    const QString image = dir.filePath("image.enc");
    QFile file(image);
    file.open(QIODevice::WriteOnly);
    QByteArray bytes(pages * 256, 0);
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    file.write(bytes);
    file.close();

    std::printf("write run, %d image pages, 4800 Bd, \"Dle PC\"\n", pages);
    std::printf("%6s %7s %10s %12s %12s %8s\n", "length", "verify", "wall [s]", "transmitted", "repetitions",
                "ratio");
    for (int length : {26, 52, 130}) {
        for (bool verify : {false, true}) {
            const Figures f = RunOnce(image, pages, length, verify);
            std::printf("%6d %7s %10.2f %12zu %12zu %8.2f\n", length, verify ? "on" : "off", f.wallSeconds,
                        f.transmitted, f.repetitions, f.ratio);
            std::fflush(stdout);
        }
    }
    return 0;
}
