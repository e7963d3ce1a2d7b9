#include "simulator/simulated_device_family.h"

#include "simulator/device_telegrams.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// After a long pause in polling, the prompts that would have gone out meanwhile are sent up to this many;
// the rest are skipped so a stalled reader does not come back to a flood.
constexpr int kMaxPromptBacklog = 16;
// Both readings of the clock are cut from one count, so a millisecond reading times this, wrapping as 32
// bits, is the microsecond reading at the start of that millisecond.
constexpr std::uint32_t kUsPerMs = 1000;

// A write of program bytes into a firmware area: memory group, with data, below the command addresses.
bool IsFirmwareWrite(const TelegramBytes& telegram) {
    const auto view = DecodeMemoryTelegram(telegram);
    return view && view->group == wire::kGroupMemory && view->dataFlag && !view->data.empty() &&
           view->address < SimulatedExpander::kUpdateStartAddress;
}

// The CRC byte and the block check of a memory telegram with data, after its data changed.
void RecomputeMemoryChecks(TelegramBytes& telegram) {
    const std::size_t crcAt = telegram.size() - 2;
    telegram[crcAt] = Crc8(std::span<const std::uint8_t>(telegram).subspan(6, crcAt - 6));
    telegram.back() = NegatedByteSum(std::span<const std::uint8_t>(telegram).subspan(6, telegram.size() - 7));
}

} // namespace

SimulatedDeviceFamily::SimulatedDeviceFamily(const FamilyConfig& config, const MillisecondClock& clock)
    : config_(config), clock_(clock), faults_(config.faults), controller_(config.controller),
      modemLinkUnit_(config.modemLink), nextPromptAt_(clock.Now() + config.prompts.periodMs) {
    for (int position = 1; position <= FamilyConfig::kExpanderPositions; ++position) {
        const ExpanderConfig& expander = config.expanders[static_cast<std::size_t>(position - 1)];
        if (expander.present) {
            expanders_.emplace_back(static_cast<std::uint8_t>(wire::kFirstExpanderAddress + position - 1),
                                    expander);
        }
    }
}

const SimulatedExpander* SimulatedDeviceFamily::Expander(std::uint8_t address) const {
    const auto found = std::ranges::find(expanders_, address, &SimulatedExpander::Address);
    return found == expanders_.end() ? nullptr : &*found;
}

SimulatedExpander* SimulatedDeviceFamily::FindExpander(std::uint8_t address) {
    return const_cast<SimulatedExpander*>(std::as_const(*this).Expander(address));
}

void SimulatedDeviceFamily::ApplyPortSettings(const PortLineSettings& settings) {
    const bool rateMatches = config_.lineBaud == 0 || settings.baudRate == config_.lineBaud;
    lineSettingsMatch_ = rateMatches && settings.dataBits == db8BITS && settings.parity == ptNONE &&
                         settings.stopBits == sb1BITS;
    if (!lineSettingsMatch_) {
        assembler_.Reset();
    }
}

void SimulatedDeviceFamily::ReceiveAt(std::span<const std::uint8_t> bytes, UsTime cameThroughAt) {
    SendDuePrompts();
    if (config_.dtrKeyed && !dtr_ && !behindModemLink_) {
        bytesLostWithoutDtr_ += bytes.size();
        return;
    }
    // At the wrong rate or framing a receiver sees only framing errors.
    if (!lineSettingsMatch_) {
        return;
    }
    for (TelegramBytes& telegram : assembler_.Feed(bytes)) {
        received_.push_back(telegram);
        Deliver(received_.back(), cameThroughAt);
    }
}

// A device answers as of the moment the telegram's last byte came through, however late it is handed over.
void SimulatedDeviceFamily::Deliver(const TelegramBytes& telegram, UsTime heardAt) {
    const std::uint8_t destination = telegram[1];
    std::function<std::optional<TelegramBytes>(std::span<const std::uint8_t>)> device;
    if (telegram[0] == wire::kParameterStart) {
        if (destination == SimulatedModemLinkUnit::kAddress) {
            device = [this](auto t) { return modemLinkUnit_.Handle(t); };
        }
    } else if (behindModemLink_ && config_.modemLink.guardsDevices && !modemLinkUnit_.Bypass()) {
        // Through a modem the unit forwards nothing to the devices before the login set bypass.
    } else if (destination == SimulatedController::kAddress) {
        device = [this](auto t) { return controller_.Handle(t); };
    } else if (SimulatedExpander* expander = FindExpander(destination)) {
        device = [expander](auto t) { return expander->Handle(t); };
    }
    if (!device || faults_.Happens(Fault::DropRequest)) {
        return;
    }
    if (IsFirmwareWrite(telegram) && faults_.Happens(Fault::FlawedWrite)) {
        // A cell that did not take its value: the telegram arrived intact, what lands in memory does not.
        TelegramBytes flawed = telegram;
        const auto data = static_cast<std::uint32_t>(telegram[6]);
        flawed[10 + faults_.Draw(0, data - 1)] ^= static_cast<std::uint8_t>(faults_.Draw(1, 255));
        RecomputeMemoryChecks(flawed);
        if (std::optional<TelegramBytes> reply = device(flawed)) {
            SendReply(std::move(*reply), heardAt);
        }
        return;
    }
    if (std::optional<TelegramBytes> reply = device(telegram)) {
        SendReply(std::move(*reply), heardAt);
    }
}

void SimulatedDeviceFamily::SendReply(TelegramBytes reply, UsTime heardAt) {
    const FaultConfig& rules = faults_.Config();
    const std::uint32_t delayMs = faults_.Happens(Fault::LateReply) ? rules.lateDelayMs : 0;
    TelegramBytes onWire;
    if (faults_.Happens(Fault::InsertGarbage)) {
        const std::uint32_t count = faults_.Draw(1, std::max<std::uint32_t>(rules.maxGarbageBytes, 1));
        for (std::uint32_t i = 0; i < count; ++i) {
            onWire.push_back(static_cast<std::uint8_t>(faults_.Draw(0, 255)));
        }
    }
    const TelegramBytes intact = reply;
    if (faults_.Happens(Fault::CorruptByte)) {
        const std::uint32_t at = faults_.Draw(0, static_cast<std::uint32_t>(reply.size() - 1));
        reply[at] ^= static_cast<std::uint8_t>(faults_.Draw(1, 255));
    }
    onWire.insert(onWire.end(), reply.begin(), reply.end());
    // The repetition is a second transmission, so damage to the first does not carry over.
    if (faults_.Happens(Fault::DuplicateReply)) {
        onWire.insert(onWire.end(), intact.begin(), intact.end());
    }
    Send(onWire, clock_.Now() + delayMs, heardAt + delayMs * kUsPerMs, faults_.Happens(Fault::SplitReply));
}

void SimulatedDeviceFamily::Send(const TelegramBytes& bytes, MsTime readyAt, UsTime sentAt, bool inChunks) {
    if (!inChunks) {
        output_.push_back({bytes, readyAt, sentAt, false});
        return;
    }
    const std::uint32_t maxChunk = std::max<std::uint32_t>(faults_.Config().maxChunkBytes, 1);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t size = std::min<std::size_t>(faults_.Draw(1, maxChunk), bytes.size() - at);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        output_.push_back(
            {TelegramBytes(first, first + static_cast<std::ptrdiff_t>(size)), readyAt, sentAt, true});
        at += size;
    }
}

void SimulatedDeviceFamily::SendDuePrompts() {
    const std::uint32_t period = config_.prompts.periodMs;
    if (period == 0) {
        return;
    }
    const MsTime now = clock_.Now();
    for (int sent = 0; MsReached(now, nextPromptAt_); ++sent) {
        if (sent == kMaxPromptBacklog) {
            nextPromptAt_ = now + period;
            break;
        }
        Send(config_.prompts.kind == PromptKind::Memory ? MemoryPrompt(SimulatedController::kAddress)
                                                        : ParameterPrompt(SimulatedController::kAddress),
             nextPromptAt_, nextPromptAt_ * kUsPerMs, false);
        ++promptsSent_;
        nextPromptAt_ += period;
    }
}

std::int64_t SimulatedDeviceFamily::Available() {
    SendDuePrompts();
    if (!lineSettingsMatch_) {
        DiscardOutput();
        return 0;
    }
    const MsTime now = clock_.Now();
    std::int64_t count = 0;
    std::size_t skip = frontOffset_;
    for (const Segment& segment : output_) {
        if (!MsReached(now, segment.readyAt)) {
            break;
        }
        count += static_cast<std::int64_t>(segment.bytes.size() - skip);
        skip = 0;
        if (segment.endsChunk) {
            break;
        }
    }
    return count;
}

std::vector<TimedByte> SimulatedDeviceFamily::ReadTimed(std::int64_t maxSize) {
    const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(std::min(maxSize, Available()), 0));
    std::vector<TimedByte> read;
    read.reserve(wanted);
    while (read.size() < wanted) {
        const Segment& front = output_.front();
        const std::size_t take = std::min(wanted - read.size(), front.bytes.size() - frontOffset_);
        for (std::size_t i = 0; i < take; ++i) {
            read.push_back({front.bytes[frontOffset_ + i], front.sentAt});
        }
        frontOffset_ += take;
        if (frontOffset_ == front.bytes.size()) {
            output_.pop_front();
            frontOffset_ = 0;
        }
    }
    return read;
}

std::optional<std::uint32_t> SimulatedDeviceFamily::MsUntilDue() {
    SendDuePrompts();
    const MsTime now = clock_.Now();
    std::optional<std::uint32_t> due;
    const auto consider = [&](MsTime at) {
        if (!MsReached(now, at)) {
            due = std::min(due.value_or(MsElapsed(now, at)), MsElapsed(now, at));
        }
    };
    if (config_.prompts.periodMs != 0) {
        consider(nextPromptAt_);
    }
    for (const Segment& segment : output_) {
        consider(segment.readyAt);
    }
    return due;
}

void SimulatedDeviceFamily::LinkDropped() {
    behindModemLink_ = false;
    assembler_.Reset();
    output_.clear();
    frontOffset_ = 0;
    modemLinkUnit_.LinkDropped();
}

void SimulatedDeviceFamily::DiscardOutput() {
    SendDuePrompts();
    output_.clear();
    frontOffset_ = 0;
}
