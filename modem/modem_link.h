#pragma once

#include "common/main_window_interface.h"
#include "common/program_control.h"
#include "modem/at_reply.h"
#include "protocol/komunikace.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The modem path on the PC side: the AT dialogue with the PC modem up to "CONNECT", hang-up, the carrier
// watch and the controls of the modem mode. It owns the state of the modem link.
//
// The AT dialogue waits on the UI thread with the event queue served (`pump`), so the port's input, the
// timer ticks and the window keep running while a command is outstanding. Every wait reads the engine's
// clock, counts elapsed time as the unsigned difference of two readings, looks again after every event and
// ends at once when the program is ending.
class TModemLink {
public:
    // One step of every wait: serves the events that are due, or sleeps until one comes, but not longer than
    // `maxWaitMs`.
    using Pump = std::function<void(std::uint32_t maxWaitMs)>;
    // Sleeps in the event loop rather than in 5 ms naps: a reply is taken the moment the port delivers it,
    // and a minute's dial costs the CPU next to nothing.
    static void ServeEventsOrSleep(std::uint32_t maxWaitMs);

    // `iniFile` is read for the dial settings at each dial; `monitorIntervalMs` is Tmr_Modem's interval,
    // which sets the dial gauge's scale.
    TModemLink(TKomunikace& engine, MainWindowInterface& window, ProgramControl& control, QString iniFile,
               std::uint32_t monitorIntervalMs, Pump pump = ServeEventsOrSleep);

    // Run, in the order added, on "CONNECT" before the line is handed to the telegrams (the device access
    // starts its login), and when the carrier watch finds the call gone.
    void AddLinkConnectedHandler(std::function<void()> handler) {
        linkConnected_.push_back(std::move(handler));
    }
    void AddLinkLostHandler(std::function<void()> handler) { linkLost_.push_back(std::move(handler)); }

    // --- The AT layer ---

    // Sends the command and CR LF, then waits up to `timeoutMs` for a final result code: true when it is
    // `expected`. Any other ends the wait at once with false, as do the program's end and "Odpojit mdm"
    // during a dial.
    bool SendModemCommand(const QByteArray& command, const QByteArray& expected, std::uint32_t timeoutMs);
    // The port's receive handler during the AT dialogue. The first final result code after a command is its
    // reply.
    void ModemReceiveData(TSerialPortDriver* sender, const std::uint8_t* data, std::uint32_t size);

    // --- Window handlers ---

    void Btn_VytocModemClick();
    // Hangs up; during a dial it gives the dial up as failed.
    void Btn_OdpojModemClick();
    void Chk_SpojeniPresModemClick();
    void Tmr_ModemTimer();
    // The modem and programming controls for a busy (dialling or connected) or an idle line.
    void SetModemControls(bool busy);
    void ShowModemControls(bool visible);

    // --- State ---

    const QByteArray& ModemRxBuffer() const { return rxBuffer_; }
    // The final result code that answered the last command, worded as in at_reply; empty while none has.
    const QByteArray& ModemReply() const { return reply_; }
    // The speed the call connected at: 0 while it is being dialled, and when its CONNECT named none.
    std::uint32_t ModemConnectSpeed() const { return connectSpeed_; }
    bool ModemConnected() const { return connected_; }
    bool ModemDialling() const { return dialling_; }
    // A dial attempt is running or the line is up: the port belongs to the modem and must not be reopened.
    bool LinkInUse() const { return dialInProgress_ || connected_; }

    // The newest output of the modem that is kept; older bytes cannot matter to a reply.
    static constexpr qsizetype kRxBufferLimit = 1024;

private:
    bool Dial();
    bool WaitFor(std::uint32_t timeoutMs, const std::function<bool()>& done);
    bool CommandStep(const QByteArray& command, const QByteArray& expected, std::uint32_t timeoutMs,
                     const QString& failure);
    void ReportDialFailed();
    void Connected();
    void CleanUp();
    QString LineStatusText();

    TKomunikace& engine_;
    MainWindowInterface& window_;
    ProgramControl& control_;
    const QString iniFile_;
    const int dialGaugeMax_;
    const Pump pump_;
    std::vector<std::function<void()>> linkConnected_;
    std::vector<std::function<void()>> linkLost_;

    QByteArray rxBuffer_;
    ResultCodeReader resultCodes_;
    QByteArray reply_;
    std::uint32_t connectSpeed_ = 0;
    bool connected_ = false;
    bool dialling_ = false;
    bool dialInProgress_ = false;
    // "Odpojit mdm" was pressed during the dial attempt: every wait of it ends.
    bool dialAbandoned_ = false;
    // The dial attempt shows its progress on the gauge; a write run cut by a lost carrier keeps the gauge.
    bool dialGauge_ = false;
    // A dial attempt took the port over (115 200 Bd, the AT receiver): leaving the modem mode gives it back
    // to the direct link.
    bool portTakenOver_ = false;
};
