#pragma once

#include "protocol/telegram.h"
#include "simulator/family_config.h"
#include "simulator/faults.h"
#include "simulator/simulated_controller.h"
#include "simulator/simulated_expander.h"
#include "simulator/simulated_line.h"
#include "simulator/simulated_modem_link_unit.h"
#include "simulator/telegram_assembler.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

// The device family on its bus: the controller, the expanders that are present and the modem-link unit.
// Bytes from the tool are assembled into telegrams; each telegram goes to the device it is addressed to,
// and that device's answer goes out on the line. The controller prompts at the configured period. The
// configured faults act on the requests and replies crossing the bus.
//
// As a SimulatedLine the family stands on a direct link: its serial interface has no control lines, and it
// understands only a port set to its line rate and 8N1. A line keyed by DTR (FamilyConfig::dtrKeyed) hears
// the tool only while its DTR is up.
class SimulatedDeviceFamily final : public SimulatedLine {
public:
    // Throws std::invalid_argument for a configuration the devices cannot hold. The clock must outlive
    // the family.
    explicit SimulatedDeviceFamily(const FamilyConfig& config = {},
                                   const MillisecondClock& clock = MillisecondClock::System());

    const MillisecondClock& Clock() const override { return clock_; }
    void ApplyPortSettings(const PortLineSettings& settings) override;
    void ReceiveAt(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) override;
    std::int64_t Available() override;
    std::vector<TimedByte> ReadTimed(std::int64_t maxSize) override;
    std::optional<std::uint32_t> MsUntilDue() override;
    void SetDtr(bool on) override { dtr_ = on; }
    void SetRts(bool) override {}
    TLineStatus Lines() override { return 0; }

    // --- For a modem in front of the family ---

    // A modem link to the tool came up: from now on the modem-link unit passes memory telegrams on to the
    // devices only once the login has set bypass.
    void LinkEstablished() { behindModemLink_ = true; }
    // The link to the tool went down: a half-received telegram and everything not yet sent are lost, the
    // modem-link unit forgets the login, and a direct line reaches the devices again.
    void LinkDropped();
    // What the devices send while no link carries it goes nowhere.
    void DiscardOutput();
    FaultInjector& Faults() { return faults_; }

    // --- Inspection ---

    const FamilyConfig& Config() const { return config_; }
    const SimulatedController& Controller() const { return controller_; }
    // The expander at a bus address, or nullptr when none is present there.
    const SimulatedExpander* Expander(std::uint8_t address) const;
    // The present expanders, in address order.
    const std::vector<SimulatedExpander>& Expanders() const { return expanders_; }
    const SimulatedModemLinkUnit& ModemLinkUnit() const { return modemLinkUnit_; }
    // Every complete telegram heard on the bus, in order, including those addressed to no present device
    // and those the drop fault kept from their device.
    const std::vector<TelegramBytes>& ReceivedTelegrams() const { return received_; }
    const FaultInjector& Faults() const { return faults_; }
    std::uint64_t PromptsSent() const { return promptsSent_; }
    // False while the port's settings keep the devices from understanding it.
    bool LineSettingsMatch() const { return lineSettingsMatch_; }
    // Bytes given up by the devices' receiver as garbage or damaged telegrams.
    std::uint64_t DiscardedBytes() const { return assembler_.DiscardedBytes(); }
    // Bytes from the tool that a line keyed by DTR did not pass on, DTR being down.
    std::uint64_t BytesLostWithoutDtr() const { return bytesLostWithoutDtr_; }

private:
    // One piece of output: readable from the millisecond `readyAt`, on the line from `sentAt`. A piece that
    // ends a chunk is read by itself.
    struct Segment {
        TelegramBytes bytes;
        MsTime readyAt;
        UsTime sentAt;
        bool endsChunk;
    };

    void Deliver(const TelegramBytes& telegram, UsTime heardAt);
    void SendReply(TelegramBytes reply, UsTime heardAt);
    void Send(const TelegramBytes& bytes, MsTime readyAt, UsTime sentAt, bool inChunks);
    void SendDuePrompts();
    SimulatedExpander* FindExpander(std::uint8_t address);

    FamilyConfig config_;
    const MillisecondClock& clock_;
    FaultInjector faults_;
    SimulatedController controller_;
    std::vector<SimulatedExpander> expanders_;
    SimulatedModemLinkUnit modemLinkUnit_;
    bool behindModemLink_ = false;
    TelegramAssembler assembler_;
    std::vector<TelegramBytes> received_;
    std::deque<Segment> output_;
    std::size_t frontOffset_ = 0; // bytes of output_.front() already read
    MsTime nextPromptAt_;
    std::uint64_t promptsSent_ = 0;
    bool lineSettingsMatch_ = true;
    bool dtr_ = false;
    std::uint64_t bytesLostWithoutDtr_ = 0;
};
