#pragma once

#include "cli/cli_modem_settings_prompt.h"
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "cli/console_password_prompt.h"
#include "cli/console_window.h"
#include "serial/port_backend.h"
#include "session/session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// One device on one port, driven from the command line: the same session as the window, behind a console
// window. Its exit code comes from the session's typed outcomes alone. It runs its command to an end on the
// Qt event loop, so several sessions run side by side in one process, and it always ends: a run that makes no
// progress for the stall time-out is given up with a message naming what it waited for.
class TCliSession final : public QObject {
    Q_OBJECT

public:
    TCliSession(const CliOptions& options, QString port, PortBackendFactory backends, TCliReporter& reporter,
                QString programFolder, QObject* parent = nullptr);
    ~TCliSession() override;

    void Start();
    // Ctrl-C: a write run is cancelled as "Zrušit zápis" does; anything else simply ends.
    void Cancel();
    // SIGTERM: the program is being ended; a write run is cut, not cancelled, so it may go on later.
    void Terminate();

    bool Ended() const { return exitCode_.has_value(); }
    int ExitCode() const { return exitCode_.value_or(exit_code::kDone); }

signals:
    void Finished();

private:
    enum class Phase { Opening, Dialling, LoggingIn, Running, Ended };

    TSessionEvents Events();
    QString TraceFile() const;
    void OpenDirectPort();
    void RunCommand();
    void RunWrite();
    void OnBox(const QString& text);
    void OnStatus(const QString& text);
    void OnJobEnded(const TFirmwareUpdate::JobEnd& end);
    void OnBypassSet();
    void OnReadBackMismatch(const TFirmwareUpdate::ReadBackMismatch& mismatch);
    void OnModemSettingsMessage();
    void OnModemSettingsEnded(const TSessionEvents::ModemSettingsEnd& end);
    void OnLinkLost(TSessionEvents::LinkLoss loss);
    bool MayRedial() const;
    void ScheduleRedial();
    void Redial();
    QString LinkLostText() const;
    void OnPortLost();
    void RecordEnd(int exitCode, const QString& text);
    // The reply the session waits for: the one whose request is in flight, else any awaited.
    const AwaitedReply& CurrentlyAwaited() const;
    void CheckStall();
    QString ProgressSignature() const;
    QString AwaitedDescription() const;
    void End(int exitCode, const QString& text);
    bool EndDevice(int exitCode, const QString& text);
    std::pair<int, QString> SummaryEnd(int exitCode, const QString& text);
    int Device() const { return options_.devices.at(deviceIndex_); }
    QJsonObject Identification() const;

    const CliOptions options_;
    const QString port_;
    TCliReporter& reporter_;
    const QString programFolder_;

    TConsolePasswordPrompt prompt_;
    TCliModemSettingsPrompt settingsPrompt_;
    std::unique_ptr<TConsoleWindow> window_;
    std::unique_ptr<TSession> session_;

    QTimer sendTick_;
    QTimer modemTick_;
    QTimer stallCheck_;
    int redialsMade_ = 0;
    // The devices of a list: the one in turn, and the rows of those done.
    qsizetype deviceIndex_ = 0;
    QElapsedTimer deviceTime_;
    std::vector<TCliReporter::DeviceRow> deviceRows_;
    QElapsedTimer sinceProgress_;
    QString lastSignature_;

    Phase phase_ = Phase::Opening;
    std::optional<int> exitCode_;
};
