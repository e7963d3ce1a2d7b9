#pragma once

#include "access/device_access.h"
#include "access/modem_path.h"
#include "cli/cli_modem_settings_prompt.h"
#include "cli/cli_options.h"
#include "cli/cli_reporter.h"
#include "cli/console_password_prompt.h"
#include "cli/console_window.h"
#include "modem/modem_link.h"
#include "modem/modem_settings.h"
#include "protocol/komunikace.h"
#include "protocol/receive_dispatch.h"
#include "protocol/wire_trace.h"
#include "serial/port_backend.h"
#include "update/firmware_update.h"
#include "update/service_record.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

// One device on one port, driven from the command line: the same engine, dispatch, firmware update, modem
// link and device access as the window, behind a console window. It runs its command to an end on the Qt
// event loop, so several sessions run side by side in one process, and it always ends: a run that makes no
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

    bool Ended() const { return exitCode_.has_value(); }
    int ExitCode() const { return exitCode_.value_or(exit_code::kDone); }

signals:
    void Finished();

private:
    enum class Phase { Opening, Dialling, LoggingIn, Running, Ended };

    void OpenDirectPort();
    bool OpenPort(std::uint32_t baud);
    void RunCommand();
    void OnBox(BoxKind kind, const QString& text);
    void OnStatus(const QString& text);
    void OnMainButtons(bool on);
    void OnReadBackMismatch(const TFirmwareUpdate::ReadBackMismatch& mismatch);
    void OnTransmitted(std::span<const std::uint8_t> telegram);
    void OnModemSettingsMessage();
    void OnWriteAccessClosed();
    void OnLinkLost();
    void InstallTelegramReceiver();
    void EndModemSettings();
    // The reply the session waits for: the one whose request is in flight, else any awaited.
    const AwaitedReply& CurrentlyAwaited() const;
    void CheckStall();
    QString ProgressSignature() const;
    QString AwaitedDescription() const;
    void End(int exitCode, const QString& text);
    QJsonObject Identification() const;

    const CliOptions options_;
    const QString port_;
    TCliReporter& reporter_;
    const QString programFolder_;

    TConsolePasswordPrompt prompt_;
    TCliModemSettingsPrompt settingsPrompt_;
    std::unique_ptr<TConsoleWindow> window_;
    TKomunikace engine_;
    TReceiveDispatch dispatch_{engine_};
    std::unique_ptr<TWireTrace> trace_;
    std::unique_ptr<TFirmwareUpdate> update_;
    std::unique_ptr<TModemLink> modem_;
    std::unique_ptr<TDeviceAccess> access_;
    std::unique_ptr<TModemSettings> settings_;
    TServiceHistory history_{programFolder_, engine_.Clock()};

    QTimer sendTick_;
    QTimer modemTick_;
    QTimer stallCheck_;
    QElapsedTimer sinceProgress_;
    QString lastSignature_;

    Phase phase_ = Phase::Opening;
    std::optional<int> exitCode_;
    int mismatches_ = 0;
    // The box that said the PC's modem settings were not stored: the session's end, once the device's part
    // is done.
    QString settingsNotStored_;
};
