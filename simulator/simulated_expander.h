#pragma once

#include "protocol/telegram.h"
#include "simulator/device_command.h"
#include "simulator/family_config.h"
#include "simulator/firmware_area.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The five identification texts of an expander, in address order from 0x400000.
enum class ExpanderText { Software, Hardware, DeviceId, SerialNumber, ProductionDate };

// An expander module (bus addresses 32-46). Everything it answers is in the memory group: its texts, its
// firmware area, and three commands written to it — start the new program, reset, restore default data.
class SimulatedExpander {
public:
    static constexpr std::uint32_t kTextBase = 0x400000;
    static constexpr std::size_t kTextCount = 5;
    static constexpr std::size_t kTextLength = 72;

    static constexpr std::uint32_t kUpdateStartAddress = 0x800000;
    static constexpr std::uint32_t kResetAddress = 0x800001;
    static constexpr std::uint32_t kDefaultDataAddress = 0x800002;
    // The update start repeats characters 12-17 (counting from 1) of the serial number, then this word.
    static constexpr std::size_t kSerialKeyOffset = 11;
    static constexpr std::size_t kSerialKeyLength = 6;
    static constexpr std::string_view kUpdateWord = "UpDate";
    // Reset and default data carry the service code, then their word.
    static constexpr std::string_view kResetWord = "Reset";
    static constexpr std::string_view kDefaultDataWord = "DefData";

    // Throws std::invalid_argument for a text longer than its field.
    SimulatedExpander(std::uint8_t address, const ExpanderConfig& config);

    // The answer to a telegram addressed to this expander, or nothing. A command whose key or code is wrong
    // is refused without an answer: any answer there would read as success.
    std::optional<TelegramBytes> Handle(std::span<const std::uint8_t> telegram);

    std::uint8_t Address() const { return address_; }
    std::span<const std::uint8_t> TextField(ExpanderText text) const;
    std::string TextValue(ExpanderText text) const;
    const FirmwareArea& Firmware() const { return firmware_; }
    // How often the new program was started, the module reset and its default data restored.
    int UpdateStarts() const { return updateStarts_; }
    int Resets() const { return resets_; }
    int DefaultDataRestores() const { return defaultDataRestores_; }
    const std::vector<TelegramBytes>& Received() const { return received_; }
    const std::vector<DeviceCommand>& Commands() const { return commands_; }

private:
    std::optional<TelegramBytes> ReadText(const MemoryTelegramView& request) const;
    std::optional<TelegramBytes> RunCommand(const MemoryTelegramView& request);
    std::vector<std::uint8_t> ExpectedCommand(std::uint32_t address) const;

    std::uint8_t address_;
    std::string serviceCode_;
    std::array<std::vector<std::uint8_t>, kTextCount> texts_;
    FirmwareArea firmware_;
    int updateStarts_ = 0;
    int resets_ = 0;
    int defaultDataRestores_ = 0;
    std::vector<TelegramBytes> received_;
    std::vector<DeviceCommand> commands_;
};
