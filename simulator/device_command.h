#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One thing a device was asked to change, as the device understood it, and whether it did. Reads are not
// commands; they show in the device's received telegrams.
struct DeviceCommand {
    enum class Kind {
        FirmwareWrite,
        UpdateStart,
        Reset,
        DefaultData,
        Login,
        StatusWrite,
        ParameterWrite,
        PasswordChange,
    };

    Kind kind;
    bool accepted;
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};

// "firmware-write", "update-start", ...: the names the simulator program reports.
std::string_view CommandName(DeviceCommand::Kind kind);
