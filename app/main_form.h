#pragma once

#include "app/crash_log.h"
#include "app/dialog_presenter.h"
#include "app/main_form_controls.h"
#include "common/file_locations.h"
#include "common/main_window_interface.h"
#include "common/program_control.h"
#include "serial/millisecond_clock.h"
#include "serial/port_backend.h"
#include "serial/threaded_timer.h"
#include "session/program_settings.h"
#include "session/session.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

// The main window: the port, device and sending-mode choices, the buttons of the write run, the
// identification labels, the gauge, the receive LED and the status bar. It holds the session (the engine,
// the dispatch and the subsystems, wired there) and the send and modem timers; the subsystems see the
// window as the operator's view (MainWindowInterface) and as the program around them (ProgramControl).
//
// The configuration file KDT350Update.ini and the operation log KDT350Update.log lie in the program folder
// given at construction. The session is made in FormCreate, and the subsystems are entered only through the
// window's event handlers, which wrap every call in RunHandler.
class TMainForm final : public QWidget, public MainWindowInterface, public ProgramControl {
    Q_OBJECT

public:
    // Runs FormCreate: reads the configuration, opens the configured COM port (a failure is reported through
    // `dialogs`, which must outlive the window) and sets the sending mode. `portBackends` makes the port
    // behind a COM name; left empty, the ports of the configuration file are used (device paths and the
    // simulator). `clock` times the engine and the send timer and must outlive the window. `files` says
    // where the configuration, the logs and the service record lie.
    TMainForm(const FileLocations& files, DialogPresenter& dialogs, PortBackendFactory portBackends = {},
              const MillisecondClock& clock = MillisecondClock::System(), QWidget* parent = nullptr);
    // Releases what a close has not released yet; writes the configuration only if a close was requested.
    ~TMainForm() override;

    // --- MainWindowInterface ---
    void SetMainButtons(bool on) override;
    void SetWriteMode(bool on) override;
    void ClearInfoLabels() override;
    void ShowInfoCaptions() override;
    void SetInfoLabel(InfoLabel label, const QString& text) override;
    QString InfoLabelText(InfoLabel label) const override;
    void SetEnabled(Control control, bool on) override;
    bool IsEnabled(Control control) const override;
    void SetVisible(Control control, bool on) override;
    bool IsVisible(Control control) const override;
    void SetChecked(Control control, bool on) override;
    bool IsChecked(Control control) const override;
    int DevicePosition() const override;
    void SetStatusText(const QString& text) override;
    QString StatusText() const override;
    void SetGaugeMax(int max) override;
    void SetGaugeProgress(int progress) override;
    int GaugeProgress() const override;
    void SetGaugeShowText(bool show) override;
    void ShowTimeLeft(std::optional<std::uint32_t> ms) override;
    void ShowMessage(BoxKind kind, const QString& text) override;
    bool Confirm(const QString& text) override;
    bool Ask(const QString& text) override;
    bool Log(const QString& text) override;
    QString AskForImageFile(const QString& filter, const QString& startFolder) override;
    void SetFileLabel(const QString& text) override;
    QString FileLabel() const override;

    // --- ProgramControl ---
    void ReopenPort() override;
    void ReceiveTelegrams() override;
    void PostModemSettingsMessage() override;
    bool WriteRunning() const override;
    bool ModemLinkInUse() const override;
    bool Terminating() const override { return terminating_; }

    // Tmr_SendTLG is ticking.
    bool SendTimerEnabled() const;
    // Tmr_Modem is ticking.
    bool ModemTimerEnabled() const;

    // --- Event handlers ---
    void Cmb_ComPortChange();
    void Cmb_ZarizeniChange();
    void Rgp_OdesilaniClick();
    void Chk_SpojeniPresModemClick();
    void Btn_VytocModemClick();
    void Btn_OdpojModemClick();
    void Btn_NastaveniModemuClick();
    void Tmr_SendTLGTimer();
    void Tmr_ModemTimer();
    void Led_PrijemTimer();
    void Btn_SouborClick();
    void Btn_ZapsatProgramClick();
    void Btn_PrerusitClick();
    void Btn_NactiInfoClick();
    void Btn_SpustitUpdateClick();
    void Btn_ResetClick();
    void Btn_RestoreClick();

    // Runs one event handler of the window or of a subsystem. A handler may serve the event queue (a modal
    // box, a pumped wait) and the window may be closed meanwhile: the close then stops the timers and marks
    // the program as terminating at once, but releases the subsystems and the engine only after the
    // outermost handler has returned, so no code still on the stack meets a released object. Once they are
    // released, handlers no longer run.
    void RunHandler(const std::function<void()>& handler);

    // --- Window state ---
    const FileLocations& Files() const { return files_; }
    QString IniFilePath() const;
    // Data bytes per firmware telegram (26, 52 or 130) and the sub-pages of one page.
    int PacketLength() const { return packetLength_; }
    int SubPagesPerPage() const { return subPagesPerPage_; }
    // The one engine; null once the close has released it.
    TKomunikace* Engine() { return session_ ? &session_->Engine() : nullptr; }

protected:
    // Message 1424 (the modem settings dialog) besides the widget's own events.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreateSession(const ProgramSettings& settings);
    void ConnectControls();
    void FormClose();
    void FinishClose();
    void StopTimersAndTerminate();
    void Release();
    void ReportPortFailure();
    void PortLost();
    void ApplyUpdateStartState();
    void ApplyModemSettingsState();
    void DelegateToUpdate(void (TFirmwareUpdate::*handler)());
    void DelegateToModem(void (TModemLink::*handler)());
    QWidget* WidgetOf(Control control) const;
    QLabel* LabelOf(InfoLabel label) const;

    const FileLocations files_;
    const TCrashLog crashLog_;
    DialogPresenter& dialogs_;
    PortBackendFactory portBackends_;
    const MillisecondClock& clock_;
    TMainFormControls ui_;

    int packetLength_ = 0;
    int subPagesPerPage_ = 0;
    // The reason shown for the last port that did not open, so a later success can take it back.
    QString portFailureStatus_;

    bool terminating_ = false;
    bool closeRequested_ = false;
    bool released_ = false;
    int handlerDepth_ = 0;
    bool centred_ = false;
    // What SetMainButtons (or a subsystem) last asked of "SPUSTIT Update"; the device choice may hold it off.
    bool updateStartWanted_ = false;

    std::unique_ptr<TThreadedTimer> Tmr_SendTLG;
    std::unique_ptr<TThreadedTimer> Tmr_Modem;
    std::unique_ptr<TSession> session_;
};
