// kdt350-simulator: the simulated device family on a pseudo-terminal, paced like a real serial line.

#include "simulator/family_report.h"
#include "simulator/program/program_options.h"
#include "simulator/program/pseudo_terminal.h"
#include "simulator/sample_image.h"
#include "simulator/simulator_port_backend.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// How long a wait for the client may last before the line is looked at again: the pacing's resolution.
constexpr int kPollIntervalMs = 5;
constexpr std::size_t kReadChunk = 4096;
// The line's send queue is made big enough that nothing a client writes is ever refused.
constexpr std::uint32_t kPortQueueBytes = 1u << 20;
// What the devices sent while no client read it is kept up to this much; older bytes are lost, as they
// would be on a line with nobody listening.
constexpr std::size_t kMaxUnreadBytes = 1u << 16;

// Standard input ends the program when it closes, but only where it can: /dev/null (a background run)
// reads as closed at once.
bool StdinCanClose() {
    struct stat info {};
    if (fstat(STDIN_FILENO, &info) != 0) {
        return false;
    }
    return isatty(STDIN_FILENO) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

void Serve(const PseudoTerminal& terminal, PortBackend& port, bool watchStdin) {
    std::array<std::uint8_t, kReadChunk> buffer{};
    std::vector<std::uint8_t> unread;
    while (stopRequested == 0) {
        std::array<pollfd, 2> fds = {{{terminal.MasterFd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
        const int ready = poll(fds.data(), watchStdin ? 2 : 1, kPollIntervalMs);
        if (ready < 0 && errno != EINTR) {
            std::perror("poll");
            return;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            const ssize_t got = read(terminal.MasterFd(), buffer.data(), buffer.size());
            if (got > 0) {
                port.Write(buffer.data(), got);
            }
        }
        if (ready > 0 && watchStdin && (fds[1].revents & (POLLIN | POLLHUP)) != 0 &&
            read(STDIN_FILENO, buffer.data(), buffer.size()) <= 0) {
            return;
        }
        if (const std::int64_t waiting = port.BytesWaiting(); waiting > 0) {
            const std::size_t before = unread.size();
            unread.resize(before + static_cast<std::size_t>(waiting));
            unread.resize(before + static_cast<std::size_t>(port.Read(unread.data() + before, waiting)));
        }
        if (!unread.empty()) {
            const ssize_t written = write(terminal.MasterFd(), unread.data(), unread.size());
            if (written > 0) {
                unread.erase(unread.begin(), unread.begin() + written);
            }
            if (unread.size() > kMaxUnreadBytes) {
                unread.erase(unread.begin(), unread.end() - static_cast<std::ptrdiff_t>(kMaxUnreadBytes));
            }
        }
    }
}

// Written whole or not at all: a cut file would be refused by the tool as a wrong size.
int WriteSampleImage(const QString& path, int pages) {
    QSaveFile file(path);
    const QByteArray image = SampleImage(pages);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        std::cerr << "kdt350-simulator: cannot write " << path.toStdString() << ": "
                  << file.errorString().toStdString() << std::endl;
        return 1;
    }
    std::cout << path.toStdString() << ": " << pages << " pages" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const auto parsed = ParseProgramOptions(QCoreApplication::arguments());
    if (const auto* error = std::get_if<ProgramOptionsError>(&parsed)) {
        (error->ok ? std::cout : std::cerr) << error->text.toStdString() << std::endl;
        return error->ok ? 0 : 2;
    }
    const ProgramOptions& options = std::get<ProgramOptions>(parsed);
    if (!options.sampleImage.isEmpty()) {
        return WriteSampleImage(options.sampleImage, options.sampleImagePages);
    }
    try {
        auto family = std::make_shared<SimulatedDeviceFamily>(options.simulator.family);
        std::shared_ptr<SimulatedHayesModem> modem;
        std::shared_ptr<SimulatedLine> line = family;
        if (options.simulator.withModem) {
            modem = std::make_shared<SimulatedHayesModem>(family, LinePacing::LineRate);
            line = modem;
        }
        const PseudoTerminal terminal;
        SimulatorPortBackend port(line, LinePacing::LineRate);
        port.Open();
        PortLineSettings settings;
        settings.baudRate = options.simulator.family.lineBaud;
        // A pseudo-terminal carries no control lines: the client's DTR counts as raised for good.
        settings.dtrOnOpen = true;
        settings.outQueueSize = kPortQueueBytes;
        port.ApplySettings(settings);

        std::signal(SIGINT, RequestStop);
        std::signal(SIGTERM, RequestStop);
        std::cout << terminal.SlavePath() << std::endl;
        Serve(terminal, port, StdinCanClose());

        const QJsonObject report = FamilyReport(*family, modem.get());
        std::cout << (options.json ? QJsonDocument(report).toJson().toStdString()
                                   : FamilyReportText(report).toStdString())
                  << std::flush;
    } catch (const std::exception& error) {
        std::cerr << "kdt350-simulator: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
