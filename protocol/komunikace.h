#pragma once

#include "protocol/telegram.h"
#include "serial/millisecond_clock.h"
#include "serial/serial_port_driver.h"

#include <QByteArray>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Who queued a telegram. Each removes only its own requests, and the device access's login dialogue goes
// ahead of everything else.
enum class Requester { FirmwareUpdate, DeviceAccess, ModemSettings };

// "Dle výzvy": the controller's prompts make the tool transmit. "Dle PC": the send tick does.
enum class SendingMode { ByPrompt, ByPc };

// What the line to the devices lets through, as the modem path reports it.
enum class LinkPhase {
    Direct,    // a direct line: everything
    NoCarrier, // a modem without a call (the AT dialogue among it): nothing, or the modem reads commands
    LoggingIn, // a call up, bypass not yet set: only the modem-link unit's telegrams
    Bypassed,  // a call up with bypass: everything
};

// The tool's one communication engine. It owns the serial port component and the telegram queue, and the
// queue's rules live here, so that none of the subsystems sharing it has to remember them:
// - the link comes first: the device access's telegrams (the login dialogue, the status writes) go ahead of
//   every other requester's, in their own order;
// - a telegram leaves only when the link lets it through: nothing while a modem has no carrier, and on a call
//   only the modem-link unit's telegrams until bypass is set; what waits keeps its place;
// - each requester removes only its own telegrams;
// - the send tick follows the sending mode: always in "Dle PC"; in "Dle výzvy" only while a telegram for the
//   modem-link unit waits, since the unit never prompts.
// Each send step transmits the first telegram the link lets through (sync byte first, DTR keyed around it)
// and leaves it queued until its requester acknowledges it, so an unanswered telegram goes out again on a
// later step. Nothing here counts retries: the reply handlers decide what a reply means.
//
// Pacing. A telegram is repeated only once its answer could have been handled (its own wire time and the
// longest reply's at the link's rate, and a margin): a step that comes sooner sends nothing, so a slow line
// is never fed repetitions that cross their answers. In reply-paced sending the next telegram also leaves
// as soon as the one in flight has been answered and the line has turned round, instead of at the next
// step.
//
// Keying. With transmit line control DTR rises more than 2 ms before the first byte and falls more than 2 ms
// after the last byte has left the wire, which the port's output queue tells; the waits run on a timer, so
// the UI thread is never held for them.
//
// Reception does not pass through the engine; the receive dispatch is installed as the port's handler.
// Single-threaded: used on the UI thread only.
class TKomunikace {
public:
    static constexpr std::uint32_t kDirectBaud = 4800;
    static constexpr std::uint32_t kModemBaud = 115200;
    static constexpr int kDataAreaSize = 255;

    explicit TKomunikace(const MillisecondClock& clock = MillisecondClock::System());
    ~TKomunikace();
    TKomunikace(const TKomunikace&) = delete;
    TKomunikace& operator=(const TKomunikace&) = delete;

    // --- Building and queuing. Data bytes come from the data area, bytes 1..n. ---

    // Each returns the telegram queued, which its requester awaits the answer to. The device access's go
    // ahead of the others' (behind its own older ones); every other requester's go to the tail.
    // Throws TelegramError, queuing nothing, when a write carries more than 243 bytes.
    TelegramBytes QueueMemoryTelegram(Requester requester, std::uint8_t source, std::uint8_t destination,
                                      bool withData, std::uint8_t group, std::uint32_t address, int n);
    // Throws TelegramError for a destination without a parameter map or an unknown entry.
    TelegramBytes QueueParameterTelegram(Requester requester, std::uint8_t source, std::uint8_t destination,
                                         bool withData, std::uint8_t accessBits, int entry);

    // i is 1..255; anything else throws std::out_of_range.
    void SetDataByte(int i, std::uint8_t value);
    std::uint8_t GetDataByte(int i) const;

    // (65536 - sum of the bytes mod 65536) mod 65536.
    static std::uint16_t WordChecksum(const std::uint8_t* bytes, std::uint16_t count);

    // --- The queue ---

    // Transmits the first telegram the link lets through, unless the send window holds it back, it is the
    // telegram in flight and its answer may still be coming, or a reply-paced transmission is already due.
    // With line control the bytes leave after DTR has settled, a little later, from the engine's timer. A
    // controller's prompt calls it directly.
    void SendStep();
    // The send timer's tick: a send step in "Dle PC"; in "Dle výzvy" only for a telegram to the modem-link
    // unit.
    void SendTick();
    // Removes the first queued telegram equal to `request`: what a reply handler does once the reply it
    // awaits has come. The answered request need not head the queue (a parameter telegram may have been put
    // ahead of it meanwhile). False when it is no longer queued.
    bool AcknowledgeRequest(const TelegramBytes& request);
    // Removes whatever heads the queue. Only for a caller that knows its request is the head: every reply
    // handler of the tool acknowledges its own request instead.
    void AcknowledgeHead();
    void ClearQueue();
    // Removes every telegram the requester queued, the others keeping their order; returns how many.
    std::size_t RemoveRequestsOf(Requester requester);
    // Bytes held, one length byte per telegram included: 0 exactly when the queue is empty.
    std::uint16_t QueuedBytes() const;
    std::uint16_t TelegramCount() const { return telegramCount_; }
    // The queued telegrams from head to tail, for inspection.
    std::vector<TelegramBytes> Queue() const;
    // The last telegram transmitted while it is still queued and unanswered; nothing otherwise.
    std::optional<TelegramBytes> TelegramInFlight() const;

    // A telegram passes the send window when (byte 7 x 256 + byte 6) lies within [low, high]. Open, every
    // telegram passes; closed, only parameter address 0 (the unit's login and status byte), as a run leaves
    // it when it ends.
    void OpenSendWindow() { SetSendWindow(0, 65535); }
    void CloseSendWindow() { SetSendWindow(0, 0); }
    void SetSendWindow(std::uint16_t low, std::uint16_t high);
    std::uint16_t SendWindowLow() const { return windowLow_; }
    std::uint16_t SendWindowHigh() const { return windowHigh_; }

    // --- The link and the send tick ---

    // The line is the direct port, or a modem with no call yet: nothing leaves through a modem in command
    // mode.
    void UseDirectLink();
    void UseModemLink();
    // "CONNECT": only the modem-link unit's telegrams leave until BypassSet.
    void CarrierUp();
    void BypassSet();
    // The call is gone: nothing leaves, and what was in flight will never be answered.
    void CarrierLost();
    LinkPhase Phase() const { return phase_; }

    void SetSendingMode(SendingMode mode);
    SendingMode Mode() const { return mode_; }
    // Told whenever the send tick should start or stop ticking, and at once when set.
    void SetSendTickSwitch(std::function<void(bool on)> sendTickSwitch);
    bool SendTickWanted() const;
    // Told whenever a tick would find nothing to send (true) or something again (false), and at once when
    // set. A send tick that rests meanwhile, keeping its beat, wakes nobody at rest, and the next telegram
    // still leaves on the tick it would have left on.
    void SetSendTickRest(std::function<void(bool resting)> sendTickRest);
    // Off: DTR is left alone; a keying in progress still ends with DTR's drop.
    void SetTransmitLineControl(bool on) { lineControl_ = on; }
    bool TransmitLineControl() const { return lineControl_; }
    // Sees every telegram handed to the port (without its sync byte), for the wire trace and the counts.
    void SetTransmitObserver(std::function<void(std::span<const std::uint8_t>)> observer) {
        transmitObserver_ = std::move(observer);
    }

    // The rate of the link to the devices when it is not the port's own: through a modem, the speed it
    // connected at, with the modems' latency on top. 0 is the port's rate, which every opening of the port
    // returns to.
    void SetLinkRate(std::uint32_t bitsPerSecond) { linkRate_ = bitsPerSecond; }
    std::uint32_t LinkRate() const;
    // Reply-paced sending, in "Dle PC" only: once the telegram in flight is acknowledged, the next leaves
    // after the turnaround guard, and a telegram queued while none is in flight leaves at once; SendStep
    // still repeats what goes unanswered. Off, only SendStep transmits.
    void SetReplyPaced(bool on);
    bool ReplyPaced() const { return replyPacedWanted_ && mode_ == SendingMode::ByPc && !stopped_; }
    // Nothing more leaves on its own: a due reply-paced transmission and a write waiting for DTR to settle
    // are dropped, and the send tick stops for good. For the program's end.
    void StopSending();
    // Does whatever line work has fallen due (the write once DTR has settled, DTR's drop once the telegram
    // has left the wire, a reply-paced transmission). The engine's timer calls it; a test on a manual clock
    // calls it after moving the clock.
    void ServiceLine();
    // Taken right after each transmission; the prompt rule compares against it. Empty until the first one.
    std::optional<MsTime> LastTransmissionTime() const { return lastTransmissionTime_; }
    // Telegrams transmitted since the engine was made: whether anything has left since an earlier look.
    std::uint64_t TransmissionCount() const { return transmissionCount_; }
    // True when nothing was transmitted for more than `span`, or nothing ever was.
    bool QuietForMoreThan(std::chrono::milliseconds span) const;

    // --- Port operations, all on the owned driver ---

    // 1 and 3..10 select that COM port; any other number selects COM2. Ignored while the port is open.
    void SelectPort(int n);
    bool OpenPortAt(std::uint32_t baud);
    void ClosePort();
    bool FlushPort(bool inBuf, bool outBuf);
    // The caller takes DTR over: a keying in progress ends without touching it again.
    bool SetDtr(bool on);
    bool SetRts(bool on);
    // CTS 1, DSR 2, RING 4, CD 8; 0 while closed.
    std::uint8_t LineStatus();
    std::intptr_t PortHandle() const;
    void SetReceiveHandler(TReceiveDataEvent handler);
    // The text and CR LF; true when all of it was written.
    bool SendModemLine(const QByteArray& text);

    TSerialPortDriver& Driver() { return *driver_; }
    const MillisecondClock& Clock() const { return clock_; }

private:
    // DTR with transmit line control: low; raised and settling before the write; raised while the telegram
    // is on the wire; raised after it until the drop.
    enum class Keying { Off, Leading, Holding, Trailing };

    struct QueuedTelegram {
        TelegramBytes bytes;
        Requester requester;
    };
    using QueueIterator = std::deque<QueuedTelegram>::const_iterator;

    // The last telegram transmitted, until it is answered or leaves the queue.
    struct InFlight {
        TelegramBytes telegram;
        MsTime sentAt;
        std::uint32_t answerWindowMs;
    };

    TelegramBytes Enqueue(TelegramBytes telegram, Requester requester);
    TelegramBytes DataArea(int count) const;
    bool LinkLetsThrough(const TelegramBytes& telegram) const;
    // The first queued telegram the link lets through; end() when none.
    QueueIterator NextToSend() const;
    bool NextMayLeave() const;
    void Transmit();
    void Answered(const TelegramBytes& telegram);
    void ForgetInFlightUnlessQueued();
    void ApplyReplyPacing();
    void ReplyPacingChanged(bool wasReplyPaced);
    void TellSendTick();
    void EndKeying();
    // Microseconds until DTR has stood for longer than it needs since keyingSinceUs_; 0 once it has.
    std::uint32_t DtrSettlingLeftUs(UsTime nowUs) const;
    void ScheduleLineWork();

    const MillisecondClock& clock_;
    std::unique_ptr<TSerialPortDriver> driver_;
    std::deque<QueuedTelegram> queue_;
    std::uint16_t telegramCount_ = 0;
    std::array<std::uint8_t, kDataAreaSize + 1> dataArea_{}; // index 0 unused: the area counts from 1
    std::array<std::uint8_t, 270> workBuffer_{};             // byte 0 holds the sync byte
    std::uint16_t windowLow_ = 0;
    std::uint16_t windowHigh_ = 0;
    bool lineControl_ = true;
    std::optional<MsTime> lastTransmissionTime_;
    std::uint64_t transmissionCount_ = 0;
    std::function<void(std::span<const std::uint8_t>)> transmitObserver_;

    std::uint32_t linkRate_ = 0;
    LinkPhase phase_ = LinkPhase::Direct;
    SendingMode mode_ = SendingMode::ByPc;
    std::function<void(bool)> sendTickSwitch_;
    std::optional<bool> sendTickTold_;
    std::function<void(bool)> sendTickRest_;
    std::optional<bool> sendTickRestTold_;
    bool replyPacedWanted_ = false;
    // The program is ending: reply-paced sending stays off.
    bool stopped_ = false;
    std::optional<InFlight> inFlight_;
    // A reply-paced transmission falls due then, on the microsecond reading: the guard is a few byte times.
    std::optional<UsTime> replyPacedSendAt_;
    Keying keying_ = Keying::Off;
    UsTime keyingSinceUs_ = 0;
    QTimer lineTimer_;
};
