// Whole write runs against the in-process device family in the sending mode "Dle PC", on a line paced at its
// rate (10 bits a byte both ways): directly at 4800 Bd, and through the simulated modem connected at 2400 and
// at 9600 bit/s (the port at 115 200 Bd, dialled and logged in by the modem link). Each run goes in the tick
// pacing (one send step per 350 ms tick on its threaded timer) and in reply-paced sending ("Odesilat po
// odpovedi=1"), for every packet length, with and without verification.
//
// Per run: wall time from the click to the end; telegrams transmitted (what the devices heard); repetitions
// (telegrams heard beyond those the run needs); and, from the first transmission to the end, the ratio to the
// protocol's minimum, one transmission per tick and the run over once the last reply is in, and the ratio to
// the wire limit, every byte of the needed requests and their replies crossing the line one after another
// (half duplex) at the link's rate. The devices answer a read naming n bytes with a telegram of 12 + n bytes
// and confirm a write with one of 12.
//
// Usage: bench_write_run [pages] [--links=direct,2400,9600] [--sending=tick,reply] [--lengths=26,52,130]
// (4 pages and everything by default: a few minutes in all).
#include "access/access_texts.h"
#include "access/device_access.h"
#include "bench/bench_matrix.h"
#include "modem/modem_link.h"
#include "protocol/line_timing.h"
#include "protocol/receive_dispatch.h"
#include "serial/threaded_timer.h"
#include "session/ticks.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/image_file.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_password_prompt.h"
#include "update/firmware_update.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::uint32_t kConnectDelayMs = 100;
// Reply-paced sending should come within this of the wire limit on every link and packet length: what is
// left is the line's turnaround between an answer and the next telegram.
constexpr double kReplyPacedWireGoal = 1.10;
// A memory telegram naming n bytes is 12 + n bytes long with them.
constexpr std::size_t kMemoryTelegramOverhead = 12;
constexpr std::size_t kCountOffset = 6;

struct Link {
    QString key;
    const char* name;
    bool viaModem;
    std::uint32_t rate;
};

const Link kLinks[] = {
    {QStringLiteral("direct"), "direct 4800 Bd", false, TKomunikace::kDirectBaud},
    {QStringLiteral("2400"), "modem 2400", true, 2400},
    {QStringLiteral("9600"), "modem 9600", true, 9600},
};

struct Figures {
    double wallSeconds;
    std::size_t transmitted;
    std::size_t repetitions;
    double vsMinimum;
    double vsWire;
};

// The window as far as a run needs it, as TMainForm has it: the send tick on a threaded timer, switched by
// the engine, in "Dle PC"; the telegram receiver installed when the modem link hands the port back.
class BenchWindow final : public RecordingMainWindow {
public:
    BenchWindow(TKomunikace& engine, bool replyPaced, std::function<void()> receiveTelegrams)
        : engine_(engine), receiveTelegrams_(std::move(receiveTelegrams)) {
        tick_.SetInterval(static_cast<std::uint16_t>(kSendTick.count()));
        tick_.OnTimer = [this](TThreadedTimer*) { engine_.SendTick(); };
        engine_.SetSendingMode(SendingMode::ByPc);
        engine_.SetReplyPaced(replyPaced);
        engine_.SetSendTickSwitch([this](bool on) { tick_.SetEnabled(on); });
    }
    ~BenchWindow() override { engine_.SetSendTickSwitch(nullptr); }
    void ReceiveTelegrams() override { receiveTelegrams_(); }

private:
    TKomunikace& engine_;
    const std::function<void()> receiveTelegrams_;
    TThreadedTimer tick_;
};

// Sleeps between events as the tool's event loop does (the port's poll wakes it at least every 80 ms), so the
// benchmark's own spinning takes no time from the threads that pace the line.
void ServeUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The needed requests among those heard: a telegram equal to the one before is its repetition.
std::vector<TelegramBytes> NeededRequests(const std::vector<TelegramBytes>& heard) {
    std::vector<TelegramBytes> needed;
    for (const TelegramBytes& t : heard) {
        if (needed.empty() || needed.back() != t) {
            needed.push_back(t);
        }
    }
    return needed;
}

// The sync byte, the request, and its reply: a read is answered with the n bytes it names, a write is
// confirmed with its address alone.
std::size_t ExchangeBytes(const TelegramBytes& request) {
    const bool write = DecodeMemoryTelegram(request)->dataFlag;
    return 1 + request.size() + kMemoryTelegramOverhead + (write ? 0 : request[kCountOffset]);
}

Figures RunOnce(const QString& image, const Link& link, bool replyPaced, int packetLength, bool verify) {
    FamilyConfig config;
    config.modem.connectSpeed = link.rate;
    config.modem.connectDelayMs = kConnectDelayMs;
    auto family = std::make_shared<SimulatedDeviceFamily>(config);
    TKomunikace engine;
    engine.Driver().SetBackendFactory(SimulatorPortFactory(family, link.viaModem, LinePacing::LineRate));
    TReceiveDispatch dispatch(engine);
    const auto receiveTelegrams = [&] {
        engine.SetReceiveHandler([&](TSerialPortDriver* s, const std::uint8_t* d, std::uint32_t n) {
            dispatch.TelegramReceiveData(s, d, n);
        });
    };
    BenchWindow window(engine, replyPaced, receiveTelegrams);
    TFirmwareUpdate update(engine, window, window, packetLength);
    dispatch.SetControllerReplyHandler([&](auto t) { update.HandleControllerReply(t); });

    QTemporaryDir dir;
    const QString iniFile = dir.filePath(QStringLiteral("KDT350Update.ini"));
    std::unique_ptr<TModemLink> modem;
    RecordingPasswordPrompt passwordPrompt;
    passwordPrompt.answers.push_back({QString::fromStdString(config.modemLink.password)});
    std::unique_ptr<TDeviceAccess> access;
    if (link.viaModem) {
        // As the window wires it: CONNECT starts the login, the password dialog answers the unit's refusal of
        // an empty password, and the unit forwards to the devices once it has let the tool in.
        window.checked[Control::Chk_SpojeniPresModem] = true;
        modem = std::make_unique<TModemLink>(engine, window, window, iniFile,
                                             static_cast<std::uint32_t>(kModemTick.count()));
        access = std::make_unique<TDeviceAccess>(engine, window, passwordPrompt, iniFile,
                                                 [&modem] { modem->Btn_OdpojModemClick(); });
        modem->AddLinkConnectedHandler([&access] { access->LinkConnected(); });
        dispatch.SetParameterReplyHandler([&access](auto t) { access->HandleParameterReply(t); });
        modem->Btn_VytocModemClick();
        if (!modem->ModemConnected()) {
            std::fprintf(stderr, "the simulated modem did not connect\n");
            std::exit(1);
        }
        ServeUntil([&] { return engine.TelegramCount() == 0 && window.status == access_texts::kBypassSet; });
    } else {
        receiveTelegrams();
        engine.OpenPortAt(TKomunikace::kDirectBaud);
        engine.OpenSendWindow();
    }

    window.fileAnswer = image;
    window.checked[Control::Chk_VerifikujZapis] = verify;
    update.Btn_SouborClick();
    const std::size_t heardBefore = family->ReceivedTelegrams().size();

    const std::optional<MsTime> lastBefore = engine.LastTransmissionTime();
    std::optional<MsTime> firstTransmission;
    QElapsedTimer wall;
    wall.start();
    update.Btn_ZapsatProgramClick();
    ServeUntil([&] {
        if (!firstTransmission && engine.LastTransmissionTime() != lastBefore) {
            firstTransmission = engine.LastTransmissionTime();
        }
        return !update.WriteRunning();
    });
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const double busySeconds =
        static_cast<double>(MsElapsed(*firstTransmission, MillisecondClock::System().Now())) / 1000.0;

    const std::vector<TelegramBytes> heard(family->ReceivedTelegrams().begin() +
                                               static_cast<std::ptrdiff_t>(heardBefore),
                                           family->ReceivedTelegrams().end());
    const std::vector<TelegramBytes> needed = NeededRequests(heard);
    std::size_t wireBytes = 0;
    for (const TelegramBytes& request : needed) {
        wireBytes += ExchangeBytes(request);
    }
    const double wireSeconds = static_cast<double>(line_timing::WireMs(wireBytes, link.rate)) / 1000.0;
    const double minimumSeconds =
        static_cast<double>((needed.size() - 1) * static_cast<std::size_t>(kSendTick.count()) +
                            line_timing::WireMs(ExchangeBytes(needed.back()), link.rate)) /
        1000.0;
    return {seconds, heard.size(), heard.size() - needed.size(), busySeconds / minimumSeconds,
            busySeconds / wireSeconds};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const BenchMatrix matrix = ParseBenchMatrix(app, 4, QStringLiteral("tick,reply"));
    const int pages = matrix.pages;
    const QStringList& linkKeys = matrix.links;
    const QStringList& modes = matrix.sendings;
    const QStringList& lengthKeys = matrix.lengths;

    const QTemporaryDir dir;
    const QString image = WriteImageFile(dir.filePath(QStringLiteral("image.enc")), pages);
    std::printf("write run, %d image pages, \"Dle PC\"\n", pages);
    std::printf("%-15s %-6s %6s %7s %9s %12s %12s %10s %8s  %s\n", "link", "mode", "length", "verify",
                "wall [s]", "transmitted", "repetitions", "vs minimum", "vs wire", "goal (reply-paced)");
    for (const Link& link : kLinks) {
        if (!linkKeys.contains(link.key)) {
            continue;
        }
        for (const QString& mode : {QStringLiteral("tick"), QStringLiteral("reply")}) {
            if (!modes.contains(mode)) {
                continue;
            }
            for (int length : {26, 52, 130}) {
                if (!lengthKeys.contains(QString::number(length))) {
                    continue;
                }
                for (bool verify : {false, true}) {
                    const bool replyPaced = mode == QStringLiteral("reply");
                    const Figures f = RunOnce(image, link, replyPaced, length, verify);
                    std::printf("%-15s %-6s %6d %7s %9.2f %12zu %12zu %10.2f %8.2f  ", link.name,
                                qPrintable(mode), length, verify ? "on" : "off", f.wallSeconds, f.transmitted,
                                f.repetitions, f.vsMinimum, f.vsWire);
                    if (replyPaced) {
                        std::printf("<= %.2f %s\n", kReplyPacedWireGoal,
                                    f.vsWire <= kReplyPacedWireGoal ? "met" : "missed");
                    } else {
                        std::printf("-\n");
                    }
                    std::fflush(stdout);
                }
            }
        }
    }
    return 0;
}
