// kdt350update-cli: the tool's work without a window, for production lines and service scripts.
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "cli/cli_session.h"
#include "ports/configured_port_backends.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted = true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdt350update-cli"));
    const CliParseResult parsed =
        ParseCliArguments(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
    if (!parsed.options) {
        std::fprintf(parsed.exitCode == exit_code::kDone ? stdout : stderr, "%s\n",
                     parsed.text.toUtf8().constData());
        return parsed.exitCode;
    }
    const CliOptions& options = *parsed.options;
    const TCliReporter::Style style = options.json                 ? TCliReporter::Style::Json
                                      : isatty(STDOUT_FILENO) != 0 ? TCliReporter::Style::Terminal
                                                                   : TCliReporter::Style::Plain;
    TCliReporter reporter(style);
    // The window's program folder: the same configuration, log and service record.
    const QString programFolder = QFileInfo(options.iniFile).absolutePath();
    const PortBackendFactory backends = ConfiguredPortBackends(options.iniFile);

    std::vector<std::unique_ptr<TCliSession>> sessions;
    for (const QString& port : options.ports) {
        sessions.push_back(std::make_unique<TCliSession>(options, port, backends, reporter, programFolder));
    }
    const auto allEnded = [&] {
        return std::ranges::all_of(sessions, [](const auto& s) { return s->Ended(); });
    };
    for (const auto& session : sessions) {
        QObject::connect(session.get(), &TCliSession::Finished, &app, [&] {
            if (allEnded()) {
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            }
        });
    }

    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, &app, [&] {
        if (interrupted.exchange(false)) {
            for (const auto& session : sessions) {
                session->Cancel();
            }
        }
    });
    interruptWatch.start(100);

    for (const auto& session : sessions) {
        QTimer::singleShot(0, session.get(), [s = session.get()] { s->Start(); });
    }
    QCoreApplication::exec();

    int worst = exit_code::kDone;
    for (const auto& session : sessions) {
        worst = std::max(worst, session->ExitCode());
    }
    return worst;
}
