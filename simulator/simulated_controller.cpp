/*
 * Answers telegrams for the controller. Identification-group reads are served from a 64-byte block
 * built at construction. Memory-group requests go to the firmware handler with this controller's
 * firmware area and command log.
 */
#include "simulator/simulated_controller.h"

#include "simulator/device_telegrams.h"
#include "simulator/device_text.h"
#include "simulator/firmware_access.h"

SimulatedController::SimulatedController(const ControllerConfig& config) {
    // The four texts, each fixed to 16 bytes, are laid end to end in this order, so the
    // serial-number text starts at offset 32.
    for (const std::string* text :
         {&config.softwareText, &config.hardwareText, &config.serialNumberText, &config.spareText}) {
        const std::vector<std::uint8_t> field =
            FixedText(*text, kTextLength, "controller identification text");
        identification_.insert(identification_.end(), field.begin(), field.end());
    }
}

std::optional<TelegramBytes> SimulatedController::Handle(std::span<const std::uint8_t> telegram) {
    // Logged before decoding, so malformed telegrams also appear in Received().
    received_.emplace_back(telegram.begin(), telegram.end());
    const std::optional<MemoryTelegramView> request = DecodeMemoryTelegram(telegram);
    if (!request || request->replyKind != wire::kRequestReplyKind) {
        return std::nullopt;
    }
    switch (request->group) {
    case wire::kGroupIdentification:
        return ReadIdentification(*request);
    case wire::kGroupMemory:
        return HandleFirmwareAccess(kAddress, *request, firmware_, commands_);
    default:
        return std::nullopt;
    }
}

std::optional<TelegramBytes>
SimulatedController::ReadIdentification(const MemoryTelegramView& request) const {
    static_assert(kIdentificationAddress == 0, "the block's offset is its address");
    // The block is read-only: a write to it is not answered.
    if (request.dataFlag || request.address + request.n > kIdentificationLength) {
        return std::nullopt;
    }
    const auto bytes = std::span(identification_).subspan(request.address, request.n);
    return MemoryReply(kAddress, wire::kGroupIdentification, false, request.address, bytes);
}
