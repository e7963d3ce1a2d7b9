// kdt350update-cli: the tool's work without a window, for production lines and service scripts.
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "cli/cli_session.h"
#include "cli/interrupt_request.h"
#include "common/configuration_keys.h"
#include "common/file_locations.h"
#include "ports/configured_port_backends.h"
#include "ports/first_start_configuration.h"
#include "ports/serial_devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdt350update-cli"));
    const FileLocations files = LocateFiles(QCoreApplication::applicationDirPath());
    const CliParseResult parsed = ParseCliArguments(QCoreApplication::arguments(), files.configFolder,
                                                    QLatin1Char('\n') + FileLocationsText(files));
    // Without options the text is help or an error: on stdout only when the exit code is kDone,
    // else on stderr.
    if (!parsed.options) {
        std::fprintf(parsed.exitCode == exit_code::kDone ? stdout : stderr, "%s\n",
                     parsed.text.toUtf8().constData());
        return parsed.exitCode;
    }
    const CliOptions& options = *parsed.options;
    // JSON when asked for, else the terminal style only when standard output is a terminal.
    const TCliReporter::Style style = options.json                 ? TCliReporter::Style::Json
                                      : isatty(STDOUT_FILENO) != 0 ? TCliReporter::Style::Terminal
                                                                   : TCliReporter::Style::Plain;
    TCliReporter reporter(style);
    // The window's files: the same configuration, log and service record. Another configuration named by
    // --ini has its log and service record beside it.
    const bool ownConfiguration =
        QFileInfo(options.iniFile).absoluteFilePath() ==
        QDir(files.configFolder).absoluteFilePath(QString::fromLatin1(config_keys::kIniFileName));
    const QString programFolder =
        ownConfiguration ? files.stateFolder : QFileInfo(options.iniFile).absolutePath();
    // The folders and first-start configuration are made only for the own configuration, and only
    // when configuration and state live in different folders.
    if (ownConfiguration && files.configFolder != files.stateFolder) {
        CreateFileFolders(files);
        WriteFirstStartConfiguration(options.iniFile);
    }
    // Listing the ports ends the program before any session exists.
    if (options.listPorts) {
        reporter.SerialDevices(SerialDevicesPresent(options.iniFile));
        return exit_code::kDone;
    }
    const PortBackendFactory backends = ConfiguredPortBackends(options.iniFile);

    // One session per port, all sharing the options, port backends, reporter and program folder.
    std::vector<std::unique_ptr<TCliSession>> sessions;
    for (const QString& port : options.ports) {
        sessions.push_back(std::make_unique<TCliSession>(options, port, backends, reporter, programFolder));
    }
    const auto allEnded = [&] {
        return std::ranges::all_of(sessions, [](const auto& s) { return s->Ended(); });
    };
    for (const auto& session : sessions) {
        // Every session's end checks all of them; the quit is queued on a zero timer so it runs
        // after the emitting session returns, and only once the last one has ended.
        QObject::connect(session.get(), &TCliSession::Finished, &app, [&] {
            if (allEnded()) {
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            }
        });
    }

    WatchInterruptSignals();
    // The signal handler only stores a request; this timer takes it every 100 ms on the event loop
    // and hands it to every session, so Cancel and Terminate run in Qt's context.
    QTimer interruptWatch;
    QObject::connect(&interruptWatch, &QTimer::timeout, &app, [&] {
        switch (TakeInterruptRequest()) {
        case InterruptRequest::Cancel:
            for (const auto& session : sessions) {
                session->Cancel();
            }
            break;
        case InterruptRequest::Terminate:
            for (const auto& session : sessions) {
                session->Terminate();
            }
            break;
        case InterruptRequest::None:
            break;
        }
    });
    interruptWatch.start(100);

    for (const auto& session : sessions) {
        // Starts are queued so each session begins inside the event loop that exec starts.
        QTimer::singleShot(0, session.get(), [s = session.get()] { s->Start(); });
    }
    QCoreApplication::exec();

    // The exit code is the largest one over all sessions; a session that never ended counts as
    // kDone.
    int worst = exit_code::kDone;
    for (const auto& session : sessions) {
        worst = std::max(worst, session->ExitCode());
    }
    return worst;
}
