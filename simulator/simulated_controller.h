#pragma once

#include "protocol/telegram.h"
#include "simulator/device_command.h"
#include "simulator/family_config.h"
#include "simulator/firmware_area.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The controller (bus address 0): its identification block in the identification group and its firmware
// area in the memory group. Prompts are the family's business, which knows the time.
class SimulatedController {
public:
    static constexpr std::uint8_t kAddress = wire::kControllerAddress;
    static constexpr std::uint32_t kIdentificationAddress = 0x000000;
    static constexpr std::size_t kTextLength = 16;
    // Software, hardware and serial-number texts, then 16 spare bytes.
    static constexpr std::size_t kIdentificationLength = 4 * kTextLength;

    // Throws std::invalid_argument for a text longer than its field.
    explicit SimulatedController(const ControllerConfig& config);

    // The answer to a telegram addressed to the controller, or nothing: it answers requests (reply kind 2)
    // of the identification and memory groups for memory it has, and keeps quiet otherwise.
    std::optional<TelegramBytes> Handle(std::span<const std::uint8_t> telegram);

    std::span<const std::uint8_t> IdentificationBlock() const { return identification_; }
    const FirmwareArea& Firmware() const { return firmware_; }
    // Every telegram addressed to the controller, in the order received.
    const std::vector<TelegramBytes>& Received() const { return received_; }
    const std::vector<DeviceCommand>& Commands() const { return commands_; }

private:
    std::optional<TelegramBytes> ReadIdentification(const MemoryTelegramView& request) const;

    std::vector<std::uint8_t> identification_;
    FirmwareArea firmware_;
    std::vector<TelegramBytes> received_;
    std::vector<DeviceCommand> commands_;
};
