// The write run's estimate against the run itself: whole runs through a TSession, as the window holds one,
// against the in-process device family on a line paced at its rate (directly at 4800 Bd, through the
// simulated modem at 2400 and 9600 bit/s), the controller prompting every 300 ms as the tool's simulator
// does. Every sending mode ("Dle výzvy", "Dle PC" on the tick, "Dle PC" reply-paced), every packet length,
// with and without verification.
//
// Per run: the estimate the session shows at the click, the time left it shows once half the sub-pages are
// done, and what the run then took; each error against what was measured, beside the goals (±15 % at the
// start, ±10 % at half-way). The line is left to run a second first, so the prompts are seen before the
// click, as they are while the operator chooses the image.
//
// Usage: bench_write_estimate [pages] [--links=direct,2400,9600] [--sending=prompt,tick,reply]
//        [--lengths=26,52,130]   (2 pages and everything by default: several minutes in all)
#include "access/access_texts.h"
#include "bench/bench_matrix.h"
#include "serial/threaded_timer.h"
#include "session/session.h"
#include "session/ticks.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/image_file.h"
#include "tests/support/recording_main_window.h"
#include "tests/support/recording_modem_settings_prompt.h"
#include "tests/support/recording_password_prompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr std::uint32_t kPromptPeriodMs = 300;
constexpr std::uint32_t kConnectDelayMs = 100;
constexpr qint64 kLineSeenMs = 1000;
constexpr double kStartGoal = 0.15;
constexpr double kHalfGoal = 0.10;

struct Link {
    QString key;
    const char* name;
    bool viaModem;
    std::uint32_t rate;
};

const Link kLinks[] = {
    {QStringLiteral("direct"), "direct 4800", false, TKomunikace::kDirectBaud},
    {QStringLiteral("2400"), "modem 2400", true, 2400},
    {QStringLiteral("9600"), "modem 9600", true, 9600},
};

struct Sending {
    QString key;
    const char* name;
    SendingMode mode;
    bool replyPaced;
};

const Sending kSendings[] = {
    {QStringLiteral("prompt"), "Dle výzvy", SendingMode::ByPrompt, false},
    {QStringLiteral("tick"), "Dle PC", SendingMode::ByPc, false},
    {QStringLiteral("reply"), "Dle PC reply", SendingMode::ByPc, true},
};

// The window as far as a run needs it: the send tick on a threaded timer switched by the engine, the
// telegram receiver handed back after a dial, and every time left shown, with the moment it was shown.
class BenchWindow final : public RecordingMainWindow {
public:
    struct Shown {
        std::uint32_t ms;
        qint64 at;
        int subPagesDone;
        int subPages;
    };

    explicit BenchWindow(const QElapsedTimer& wall) : wall_(wall) {
        tick_.SetInterval(static_cast<std::uint16_t>(kSendTick.count()));
        tick_.OnTimer = [this](TThreadedTimer*) { session->Engine().SendTick(); };
    }
    void Attach(TSession& s) {
        session = &s;
        s.Engine().SetSendTickSwitch([this](bool on) { tick_.SetEnabled(on); });
    }
    void ReceiveTelegrams() override { session->ReceiveTelegrams(); }
    void ShowTimeLeft(std::optional<std::uint32_t> ms) override {
        const auto position = session->Update().Position();
        if (ms && position) {
            shown.push_back({*ms, wall_.elapsed(), position->subPagesDone, position->subPages});
        }
    }

    TSession* session = nullptr;
    std::vector<Shown> shown;

private:
    const QElapsedTimer& wall_;
    // Outlives the session, which may switch it off as it goes.
    TThreadedTimer tick_;
};

void ServeUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void ServeFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    ServeUntil([&] { return timer.elapsed() >= ms; });
}

struct Figures {
    double estimate;
    double leftAtHalf;
    double measuredLeftAtHalf;
    double measured;
};

Figures RunOnce(const QString& image, const Link& link, const Sending& sending, int packetLength,
                bool verify) {
    FamilyConfig config;
    config.prompts.periodMs = kPromptPeriodMs;
    config.modem.connectSpeed = link.rate;
    config.modem.connectDelayMs = kConnectDelayMs;
    auto family = std::make_shared<SimulatedDeviceFamily>(config);
    QTemporaryDir dir;
    QElapsedTimer wall;
    wall.start();
    BenchWindow window(wall);
    RecordingPasswordPrompt passwordPrompt;
    passwordPrompt.answers.push_back({QString::fromStdString(config.modemLink.password)});
    RecordingModemSettingsPrompt settingsPrompt;
    TSession session(TSessionSetup{window, window, passwordPrompt, settingsPrompt, MillisecondClock::System(),
                                   SimulatorPortFactory(family, link.viaModem, LinePacing::LineRate),
                                   dir.path() + u'/', dir.filePath(QStringLiteral("KDT350Update.ini")),
                                   packetLength, QString(), static_cast<int>(kModemTick.count())},
                     {});
    window.Attach(session);
    session.Engine().SetSendingMode(sending.mode);
    session.Engine().SetReplyPaced(sending.replyPaced);
    if (link.viaModem) {
        window.checked[Control::Chk_SpojeniPresModem] = true;
        session.Modem().Btn_VytocModemClick();
        ServeUntil([&] {
            return session.Engine().TelegramCount() == 0 && window.status == access_texts::kBypassSet;
        });
    } else if (!session.OpenDirectPort([](TKomunikace& engine) { engine.SelectPort(1); })) {
        std::fprintf(stderr, "the simulated port did not open\n");
        std::exit(1);
    }
    ServeFor(kLineSeenMs);

    window.fileAnswer = image;
    window.checked[Control::Chk_VerifikujZapis] = verify;
    session.Update().Btn_SouborClick();
    const qint64 clickAt = wall.elapsed();
    session.StartWrite();
    ServeUntil([&] { return !session.WriteRunning(); });
    const qint64 endAt = wall.elapsed();

    const BenchWindow::Shown& first = window.shown.front();
    const BenchWindow::Shown* half = &window.shown.back();
    for (const BenchWindow::Shown& s : window.shown) {
        if (2 * s.subPagesDone >= s.subPages) {
            half = &s;
            break;
        }
    }
    return {first.ms / 1000.0, half->ms / 1000.0, (endAt - half->at) / 1000.0, (endAt - clickAt) / 1000.0};
}

double ErrorOf(double shown, double measured) {
    return measured > 0 ? (shown - measured) / measured : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const BenchMatrix matrix = ParseBenchMatrix(app, 2, QStringLiteral("prompt,tick,reply"));
    const int pages = matrix.pages;
    const QStringList& linkKeys = matrix.links;
    const QStringList& sendingKeys = matrix.sendings;
    const QStringList& lengthKeys = matrix.lengths;

    const QTemporaryDir dir;
    const QString image = WriteImageFile(dir.filePath(QStringLiteral("image.enc")), pages);
    std::printf("write run estimate, %d image pages, prompts every %u ms; goals: start within %.0f %%, "
                "time left at half-way within %.0f %%\n",
                pages, kPromptPeriodMs, kStartGoal * 100, kHalfGoal * 100);
    std::printf("%-13s %-12s %6s %6s %9s %9s %8s %11s %11s %8s\n", "sending", "link", "length", "verify",
                "estimate", "measured", "error", "left @half", "took @half", "error");
    int missed = 0;
    int runs = 0;
    for (const Sending& s : kSendings) {
        if (!sendingKeys.contains(s.key)) {
            continue;
        }
        for (const Link& link : kLinks) {
            if (!linkKeys.contains(link.key)) {
                continue;
            }
            for (int length : {26, 52, 130}) {
                if (!lengthKeys.contains(QString::number(length))) {
                    continue;
                }
                for (bool verify : {false, true}) {
                    const Figures f = RunOnce(image, link, s, length, verify);
                    const double startError = ErrorOf(f.estimate, f.measured);
                    const double halfError = ErrorOf(f.leftAtHalf, f.measuredLeftAtHalf);
                    const bool within =
                        std::abs(startError) <= kStartGoal && std::abs(halfError) <= kHalfGoal;
                    missed += within ? 0 : 1;
                    ++runs;
                    std::printf("%-13s %-12s %6d %6s %8.2fs %8.2fs %+7.1f%% %10.2fs %10.2fs %+7.1f%%%s\n",
                                s.name, link.name, length, verify ? "on" : "off", f.estimate, f.measured,
                                startError * 100, f.leftAtHalf, f.measuredLeftAtHalf, halfError * 100,
                                within ? "" : "  <- outside the goal");
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("%d of %d runs within both goals\n", runs - missed, runs);
    return 0;
}
