/*
 * Simulates one expander at its bus address. Handle takes only decoded memory-group requests and
 * routes them by address. One address per identification text returns that text. The range from
 * the update-start to the default-data address holds commands, checked against the serial number
 * or the service code. Every other address goes to the firmware handler. Every command is logged,
 * but only accepted ones are answered and counted.
 */
#include "simulator/simulated_expander.h"

#include "simulator/device_telegrams.h"
#include "simulator/device_text.h"
#include "simulator/firmware_access.h"

#include <algorithm>

SimulatedExpander::SimulatedExpander(std::uint8_t address, const ExpanderConfig& config)
    : address_(address), serviceCode_(config.serviceCode) {
    // TextField and ExpectedCommand index texts_ by ExpanderText, so this order has to match that
    // enumeration's.
    const std::array<const std::string*, kTextCount> texts = {&config.softwareText, &config.hardwareText,
                                                              &config.deviceIdText, &config.serialNumberText,
                                                              &config.productionDateText};
    for (std::size_t i = 0; i < kTextCount; ++i) {
        texts_[i] = FixedText(*texts[i], kTextLength, "expander text");
    }
}

std::span<const std::uint8_t> SimulatedExpander::TextField(ExpanderText text) const {
    return texts_[static_cast<std::size_t>(text)];
}

std::string SimulatedExpander::TextValue(ExpanderText text) const {
    return TextOf(TextField(text));
}

std::optional<TelegramBytes> SimulatedExpander::Handle(std::span<const std::uint8_t> telegram) {
    // Every telegram is logged first, including those that fail to decode or are ignored.
    received_.emplace_back(telegram.begin(), telegram.end());
    const std::optional<MemoryTelegramView> request = DecodeMemoryTelegram(telegram);
    if (!request || request->replyKind != wire::kRequestReplyKind || request->group != wire::kGroupMemory) {
        return std::nullopt;
    }
    if (request->address >= kTextBase && request->address < kTextBase + kTextCount) {
        return ReadText(*request);
    }
    if (request->address >= kUpdateStartAddress && request->address <= kDefaultDataAddress) {
        return RunCommand(*request);
    }
    return HandleFirmwareAccess(address_, *request, firmware_, commands_);
}

std::optional<TelegramBytes> SimulatedExpander::ReadText(const MemoryTelegramView& request) const {
    // Writes, and reads longer than one field, go unanswered. A read always starts at the field's
    // first byte, because the address only picks the field; the reply echoes that address.
    if (request.dataFlag || request.n > kTextLength) {
        return std::nullopt;
    }
    const auto& text = texts_[request.address - kTextBase];
    return MemoryReply(address_, wire::kGroupMemory, false, request.address,
                       std::span(text).first(request.n));
}

std::vector<std::uint8_t> SimulatedExpander::ExpectedCommand(std::uint32_t address) const {
    std::vector<std::uint8_t> expected;
    std::string_view word;
    if (address == kUpdateStartAddress) {
        const auto& serial = texts_[static_cast<std::size_t>(ExpanderText::SerialNumber)];
        // The update-start key is the kSerialKeyLength bytes of the serial-number text that begin
        // at kSerialKeyOffset, followed by the update word.
        expected.assign(serial.begin() + kSerialKeyOffset,
                        serial.begin() + kSerialKeyOffset + kSerialKeyLength);
        word = kUpdateWord;
    } else {
        // Reset and default-data both expect the service code followed by their own word.
        expected.assign(serviceCode_.begin(), serviceCode_.end());
        word = address == kResetAddress ? kResetWord : kDefaultDataWord;
    }
    expected.insert(expected.end(), word.begin(), word.end());
    return expected;
}

std::optional<TelegramBytes> SimulatedExpander::RunCommand(const MemoryTelegramView& request) {
    if (!request.dataFlag) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> expected = ExpectedCommand(request.address);
    // A command is accepted only when n equals the expected length and the data equals it byte for
    // byte.
    const bool accepted = request.n == expected.size() && std::ranges::equal(request.data, expected);
    DeviceCommand::Kind kind = DeviceCommand::Kind::UpdateStart;
    int* counter = &updateStarts_;
    if (request.address == kResetAddress) {
        kind = DeviceCommand::Kind::Reset;
        counter = &resets_;
    } else if (request.address == kDefaultDataAddress) {
        kind = DeviceCommand::Kind::DefaultData;
        counter = &defaultDataRestores_;
    }
    // The attempt is logged whether or not it was accepted, keeping the data as sent.
    commands_.push_back({kind, accepted, request.address,
                         std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
    if (!accepted) {
        return std::nullopt;
    }
    // Only an accepted command bumps its counter. The reply echoes the data with the data flag
    // set.
    ++*counter;
    return MemoryReply(address_, wire::kGroupMemory, true, request.address, request.data);
}
