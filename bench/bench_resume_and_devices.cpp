// What a cut run and a call for many devices cost through the simulated modem at 2400 bit/s, the line paced
// at its rate, driven as the command line drives it (reply-paced, dialled, logged in):
//
//  1. A controller image written in full, and the same run cut at 90 % and started again from the journal it
//     left (the journal the full run wrote at 90 % put back after it): each from the start of the command to
//     its end, the dial and the login included. Goal: the resumed run takes at most 15 % of the full one.
//  2. The same expander image into 15 expanders through one call (--device 1-15), and into each through a
//     call of its own: each of those split into its dial and login (until the modem-link unit has set
//     bypass) and its write run (the rest, to the end of the command). Goal: the one call takes at most the
//     sum of the write runs plus one dial and one login.
//
// Usage: bench_resume_and_devices [controller pages (255)] [expander pages (4)] [--part=resume,devices]
// (everything by default: some twenty minutes, nearly all of it the line's time).
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "cli/cli_session.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulator_port_backend.h"
#include "update/write_journal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr std::uint32_t kConnectSpeed = 2400;
constexpr std::uint32_t kConnectDelayMs = 2000;
constexpr int kCutPercent = 90;
constexpr int kExpanders = 15;
const QString kPort = QStringLiteral("COM2");

QString WriteImage(const QTemporaryDir& dir, const QString& name, int pages) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QByteArray bytes(pages * 256, 0);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 256);
    }
    file.write(bytes);
    return path;
}

std::shared_ptr<SimulatedDeviceFamily> Family(const std::vector<int>& expanders) {
    FamilyConfig config;
    config.modem.connectSpeed = kConnectSpeed;
    config.modem.connectDelayMs = kConnectDelayMs;
    config.SetExpandersPresent(expanders);
    return std::make_shared<SimulatedDeviceFamily>(config);
}

CliOptions Options(const QTemporaryDir& dir, QStringList arguments) {
    arguments.prepend(QStringLiteral("bench"));
    arguments << QStringLiteral("--port") << kPort << QStringLiteral("--dial") << QStringLiteral("123")
              << QStringLiteral("--password") << QStringLiteral("KDT350MD") << QStringLiteral("--mode")
              << QStringLiteral("reply") << QStringLiteral("--hangup") << QStringLiteral("--ini")
              << dir.filePath(QStringLiteral("KDT350Update.ini"));
    const CliParseResult parsed = ParseCliArguments(arguments, dir.path());
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n", qPrintable(parsed.text));
        std::exit(1);
    }
    return *parsed.options;
}

// Runs one command to its end; `watch` is called between events. The seconds it took.
double Run(const QTemporaryDir& dir, const CliOptions& options, std::shared_ptr<SimulatedDeviceFamily> family,
           const std::function<void(double seconds)>& watch = {}) {
    std::FILE* events = std::tmpfile();
    TCliReporter reporter(TCliReporter::Style::Json, events);
    TCliSession session(options, kPort, SimulatorPortFactory(std::move(family), true, LinePacing::LineRate),
                        reporter, dir.path());
    QElapsedTimer wall;
    wall.start();
    session.Start();
    while (!session.Ended()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (watch) {
            watch(static_cast<double>(wall.elapsed()) / 1000.0);
        }
    }
    std::fclose(events);
    if (session.ExitCode() != exit_code::kDone) {
        std::fprintf(stderr, "a run ended with exit code %d\n", session.ExitCode());
        std::exit(1);
    }
    return static_cast<double>(wall.elapsed()) / 1000.0;
}

void ResumeFigures(int pages) {
    QTemporaryDir dir;
    const QString image = WriteImage(dir, QStringLiteral("controller.enc"), pages);
    const QString journal = WriteJournalPath(dir.path(), kPort, 0);
    const QString kept = journal + QStringLiteral(".cut");
    const auto family = Family({});

    bool cut = false;
    const double full = Run(dir, Options(dir, {"write", image}), family, [&](double) {
        const auto j = cut ? std::nullopt : LoadWriteJournal(journal);
        if (j && j->confirmedSubPages * 100 >= j->totalSubPages * kCutPercent) {
            cut = QFile::copy(journal, kept);
        }
    });
    if (!cut || !QFile::rename(kept, journal)) {
        std::fprintf(stderr, "the journal at %d %% could not be kept\n", kCutPercent);
        std::exit(1);
    }
    const double resumed = Run(dir, Options(dir, {"write", image, "--resume"}), family);
    std::printf("controller, %d pages, modem %u bit/s, reply-paced, verified:\n", pages, kConnectSpeed);
    std::printf("  full run                 %8.1f s\n", full);
    std::printf("  resumed after a cut at %d %% %6.1f s  = %.1f %% of the full run (goal: at most 15 %%)\n",
                kCutPercent, resumed, 100.0 * resumed / full);
    std::fflush(stdout);
}

void DeviceFigures(int pages) {
    QTemporaryDir dir;
    const QString image = WriteImage(dir, QStringLiteral("expander.enc"), pages);
    std::vector<int> positions(kExpanders);
    std::iota(positions.begin(), positions.end(), 1);

    double sumOfRuns = 0;
    double sumOfCalls = 0;
    for (const int position : positions) {
        const auto family = Family(positions);
        double loggedInAt = 0;
        const double whole = Run(dir, Options(dir, {"write", image, "--device", QString::number(position)}),
                                 family, [&](double seconds) {
                                     if (loggedInAt == 0 && family->ModemLinkUnit().Bypass()) {
                                         loggedInAt = seconds;
                                     }
                                 });
        sumOfCalls += loggedInAt;
        sumOfRuns += whole - loggedInAt;
    }
    const double oneCall = sumOfCalls / kExpanders;
    const double together =
        Run(dir, Options(dir, {"write", image, "--device", QStringLiteral("1-%1").arg(kExpanders)}),
            Family(positions));
    std::printf("%d expanders, %d pages each, modem %u bit/s, reply-paced:\n", kExpanders, pages,
                kConnectSpeed);
    std::printf("  dial and login (mean)    %8.1f s\n", oneCall);
    std::printf("  sum of the write runs    %8.1f s\n", sumOfRuns);
    std::printf("  through one call         %8.1f s  (goal: at most %.1f s, the runs and one dial and login: "
                "%s)\n",
                together, sumOfRuns + oneCall, together <= sumOfRuns + oneCall ? "met" : "missed");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("pages"), QStringLiteral("controller image pages (255)"));
    parser.addPositionalArgument(QStringLiteral("expander-pages"),
                                 QStringLiteral("expander image pages (4)"));
    const QCommandLineOption part(QStringLiteral("part"), QStringLiteral("resume, devices or both"),
                                  QStringLiteral("parts"), QStringLiteral("resume,devices"));
    parser.addOption(part);
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    const int pages = positional.value(0, QStringLiteral("255")).toInt();
    const int expanderPages = positional.value(1, QStringLiteral("4")).toInt();
    const QStringList parts = parser.value(part).split(QLatin1Char(','));
    if (pages < 2 || expanderPages < 2) {
        std::fprintf(stderr, "at least 2 pages\n");
        return 2;
    }
    if (parts.contains(QStringLiteral("resume"))) {
        ResumeFigures(pages);
    }
    if (parts.contains(QStringLiteral("devices"))) {
        DeviceFigures(expanderPages);
    }
    return 0;
}
