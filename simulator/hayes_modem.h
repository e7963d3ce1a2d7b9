#pragma once

#include "simulator/line_pacer.h"
#include "simulator/simulated_device_family.h"
#include "simulator/simulated_line.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The PC's Hayes modem, the telephone line and the device's modem, as the PC's port sees them. In command
// mode it echoes what it is sent and answers each command line (from "AT" to CR) with a result code
// framed by CR LF; anything before an "AT" is not for it, and LF characters are ignored. A dial command
// ends, after the configured delay, with "CONNECT <speed>" and data mode, or with BUSY, NO CARRIER,
// NO DIALTONE, NO ANSWER, ERROR or nothing, as configured. How result codes are worded and framed, and
// whether they come in two pieces, is configured too (ResultCodeStyle). In data mode bytes pass both ways
// between the PC and the device family; paced at line rate they cross the telephone line at the connect
// speed, 10 bits a byte, so a slow connection is as slow as a real one, while the echo and result codes
// reach the PC at once, at its port's rate. DSR and CTS are on while it is powered, CD while connected, RING
// while the test rings it. When DTR drops during a call the modem hangs up (the &D2 behaviour the tool
// relies on) and reports NO CARRIER, as it does when the carrier goes by itself after the configured time or
// data. Commands are answered whatever DTR is, unless it is configured to ignore them while DTR is down.
class SimulatedHayesModem final : public SimulatedLine {
public:
    enum class State { Command, Dialling, Data };

    // Behaves as the family's configuration says (FamilyConfig::modem).
    explicit SimulatedHayesModem(std::shared_ptr<SimulatedDeviceFamily> family,
                                 LinePacing pacing = LinePacing::Instant);

    const MillisecondClock& Clock() const override { return family_->Clock(); }
    // A modem adapts to whatever rate the PC uses.
    void ApplyPortSettings(const PortLineSettings&) override {}
    void ReceiveAt(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) override;
    std::int64_t Available() override;
    std::vector<TimedByte> ReadTimed(std::int64_t maxSize) override;
    std::optional<std::uint32_t> MsUntilDue() override;
    void SetDtr(bool on) override;
    void SetRts(bool on) override { rts_ = on; }
    TLineStatus Lines() override;

    // --- What happens at the far end or to the modem itself ---

    void SetPowered(bool on);
    // An incoming call: RING on the line and a RING result code while ringing starts in command mode.
    void SetRinging(bool on);
    // The far end hangs up or the line fails.
    void DropCarrier();

    // --- Inspection ---

    State CurrentState() const { return state_; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }
    // Every command line received, from its "AT" to its CR (exclusive), in order.
    const std::vector<std::string>& CommandLines() const { return commandLines_; }
    const std::string& DialledNumber() const { return dialledNumber_; }
    bool PulseDialling() const { return pulseDialling_; }
    // Calls ended after CONNECT, by whichever side.
    std::uint64_t HangUps() const { return hangUps_; }
    SimulatedDeviceFamily& Family() { return *family_; }
    const SimulatedDeviceFamily& Family() const { return *family_; }

private:
    // Output the PC cannot read yet: the rest of a result code that comes in two pieces, and whatever
    // followed it.
    struct HeldPiece {
        std::string bytes;
        MsTime dueAt;
    };

    void CatchUp();
    void UpdateDial();
    void DropCarrierWhenDue();
    void CarryData();
    void ReleaseDuePieces();
    void ReceiveCommandBytes(std::span<const std::uint8_t> bytes, UsTime cameThroughAt);
    void Collect(char c);
    void ReceiveDataBytes(std::span<const std::uint8_t> bytes, UsTime cameThroughAt);
    void DeliverToFamily(std::span<const std::uint8_t> bytes, UsTime cameThroughAt);
    std::size_t BytesBeforeDrop(std::size_t wanted) const;
    void Carried(std::size_t count);
    std::int64_t DataAvailable();
    std::vector<TimedByte> ReadData(std::int64_t maxSize);
    void Execute(const std::string& line);
    void Dial(std::string_view rest);
    void Answer(ModemReply reply);
    void ResultCode(std::string_view code);
    void ToPc(std::string_view bytes);
    void HangUp();

    std::shared_ptr<SimulatedDeviceFamily> family_;
    HayesModemConfig config_;
    LinePacing pacing_;
    // The telephone line, each way; used only when paced at line rate.
    LinePacer lineToFamily_;
    LinePacer lineToPc_;
    State state_ = State::Command;
    bool powered_;
    bool dtr_ = false;
    bool rts_ = false;
    bool ringing_ = false;
    std::string lineBuffer_;
    std::deque<std::uint8_t> toPc_; // echo and result codes, ahead of any data
    std::deque<HeldPiece> held_;    // behind toPc_, and ahead of any data
    MsTime dialDueAt_ = 0;
    MsTime connectedAt_ = 0;
    std::uint64_t bytesCarried_ = 0; // data bytes across the telephone line since CONNECT, both ways
    std::vector<std::string> commandLines_;
    std::string dialledNumber_;
    bool pulseDialling_ = false;
    std::uint64_t hangUps_ = 0;
};
