#pragma once

#include "access/device_access.h"
#include "access/password_prompt.h"
#include "common/main_window_interface.h"
#include "common/program_control.h"
#include "modem/modem_link.h"
#include "modem/modem_settings.h"
#include "protocol/komunikace.h"
#include "protocol/receive_dispatch.h"
#include "protocol/wire_trace.h"
#include "serial/millisecond_clock.h"
#include "serial/port_backend.h"
#include "session/line_timing_learner.h"
#include "session/reply_route.h"
#include "session/service_action.h"
#include "session/write_resume.h"
#include "update/firmware_update.h"
#include "update/service_record.h"
#include "update/write_estimate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

// What a session needs of the front end that holds it. The references must outlive the session.
struct TSessionSetup {
    MainWindowInterface& window;
    ProgramControl& control;
    PasswordPrompt& passwordPrompt;
    ModemSettingsPrompt& settingsPrompt;
    const MillisecondClock& clock;
    PortBackendFactory portBackends;
    // The service record lies here.
    QString programFolder;
    QString iniFile;
    int packetLength = 0;
    // The wire trace's file; none when empty.
    QString traceFile;
    int modemTickMs = 0;
};

// How the session tells its front end what happened: typed, so that nobody has to read an operator text to
// know. Each may be left empty.
struct TSessionEvents {
    enum class LinkLoss { Line, LoginRefusedForGood };

    // After the service record of the job is written.
    std::function<void(const TFirmwareUpdate::JobEnd&)> jobEnded;
    std::function<void(const TFirmwareUpdate::ReadBackMismatch&)> readBackMismatch;
    std::function<void()> bypassSet;
    // After the write run has taken the loss (it waits for the next call).
    std::function<void(LinkLoss)> linkLost;
    // The driver has closed the port that went from under it.
    std::function<void()> portLost;
    // The modem settings have ended: the dialog closed with nothing to write, or the unit has withdrawn the
    // write access its writes needed. Told before their service record is written.
    struct ModemSettingsEnd {
        // As the error box named them.
        QStringList confirmedOtherwise;
        // The PC's part (the number, muting, dialling) could be written to the configuration file.
        bool pcStored = true;
    };
    std::function<void(const ModemSettingsEnd&)> modemSettingsEnded;
    std::function<void()> telegramRouted;
    std::function<void(const QString& error)> handlerFailed;
    // Every received chunk is handled inside this (the window's RunHandler); called directly when empty.
    std::function<void(const std::function<void()>& handle)> runReceiveHandler;
};

// The one core a front end holds: the engine, the receive dispatch, the wire trace, the firmware update, the
// modem link, the device access and the modem settings, wired to one another once, and the service
// history of what they did. The front end keeps its widgets or its console and its timers; it enters the
// subsystems through the accessors, and hears of the outcomes through TSessionEvents.
class TSession {
public:
    TSession(TSessionSetup setup, TSessionEvents events);
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TKomunikace& Engine() { return *engine_; }
    const TKomunikace& Engine() const { return *engine_; }
    TFirmwareUpdate& Update() { return *update_; }
    const TFirmwareUpdate& Update() const { return *update_; }
    TModemLink& Modem() { return *modem_; }
    const TModemLink& Modem() const { return *modem_; }
    TDeviceAccess& Access() { return *access_; }
    const TDeviceAccess& Access() const { return *access_; }
    TModemSettings& Settings() { return *settings_; }
    const TModemSettings& Settings() const { return *settings_; }
    const TServiceHistory& History() const { return history_; }

    // The direct line: closes the port, lets `choosePort` name the one to open (else the one named), opens it
    // at the direct rate with DTR keying the transmitter, drops what the opening left in the receiver and
    // starts receiving. False when it does not open; the driver says why.
    bool OpenDirectPort(const std::function<void(TKomunikace&)>& choosePort = {});
    // After CONNECT: what arrives first is the unit's answer to the login, not the noise of a port opening.
    void ReceiveTelegrams();

    // --- The operator's actions, counted from here for the service record ---
    void StartWrite();
    void ReadInfo();
    void StartUpdate();
    // "Nastavení modemu", and message 1424 that opens its dialog.
    void OpenModemSettings();
    void HandleModemSettingsMessage();
    // Ends a write run in progress as "Zrušit zápis" does, with `reason` in its service record. The run's
    // journal stays: it was not the operator who ended it, and the next run may go on from it.
    void AbandonWrite(const QString& reason);

    // How long a run of `imagePages` pages should take at the link's rate (the connect speed through a
    // modem, the port's rate on the direct line), paced as the engine sends, with the prompt period and the
    // latency the line has shown so far.
    std::uint32_t EstimateWriteMs(int imagePages, bool verify) const;
    // The write run's time left: what is left of it reckoned as the line has shown itself, scaled by how
    // its time so far compares with the reckoning. None while no run is in progress. The window interface
    // is told it at the start and at every step of the run.
    std::optional<std::uint32_t> TimeLeftMs() const;

    // The service record of an action that ended without recording itself (a port that never opened, a dial
    // that failed, a run given up before it began); nothing when it has. Counted from the last action begun.
    void RecordEnd(ServiceAction action, const QString& result,
                   const std::function<void(ServiceRecord&)>& adjust = {});
    // Starts the count of an action that is no job of the write run; a run in progress keeps its own.
    void BeginAction();

    // The calls the front end has dialled again for the action in progress, for its service record.
    void SetRedials(int redials) { redials_ = redials; }

    bool WriteRunning() const { return update_ && update_->WriteRunning(); }
    bool ModemLinkInUse() const { return modem_ && modem_->LinkInUse(); }

private:
    void Wire();
    void InstallTelegramReceiver();
    // For the wire trace: why a received telegram will move nothing; nothing when it is a prompt or a
    // subsystem takes it.
    std::optional<IgnoredReply> WhyIgnored(std::span<const std::uint8_t> telegram) const;
    void OnJobEnded(const TFirmwareUpdate::JobEnd& end);
    void OnLinkLost();
    void OnWriteAccessClosed();
    void EndModemSettings();
    ServiceRecord RecordOf(ServiceAction action) const;
    QString RecordedPortName() const;
    void LogWriteEstimate();
    WriteLine CurrentLine() const;
    void TellTimeLeft();

    TSessionSetup setup_;
    TSessionEvents events_;
    TServiceHistory history_;
    bool recorded_ = false;
    int redials_ = 0;
    // Between a dialog's values going to the unit and the unit withdrawing write access.
    bool settingsWriting_ = false;
    bool settingsStored_ = true;
    std::optional<QString> abandonReason_;
    TWriteResume resume_;
    TLineTimingLearner lineTiming_;
    // When the write run in progress was started.
    MsTime runStartedAt_ = 0;

    // Released in the reverse order: the subsystems reach into the dispatch and the engine.
    std::unique_ptr<TWireTrace> trace_;
    std::unique_ptr<TKomunikace> engine_;
    std::unique_ptr<TReceiveDispatch> dispatch_;
    std::unique_ptr<TFirmwareUpdate> update_;
    std::unique_ptr<TModemLink> modem_;
    std::unique_ptr<TDeviceAccess> access_;
    std::unique_ptr<TModemSettings> settings_;
    std::unique_ptr<TReplyRoute> route_;
};
