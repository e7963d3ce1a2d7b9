#pragma once

#include "protocol/telegram.h"
#include "simulator/device_command.h"
#include "simulator/family_config.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The modem-link unit (bus address 20), the device that answers parameter telegrams. The access bits of a
// request choose what its address means:
//   1  the settings memory: user AT command records at 0x08-0x47, expander count at 0x4F, ring count at
//      0x60 (from software 2.12 on); an 8-byte write at 0 changes the password. Writes need write enable;
//      the password is never read.
//   2  the login: an 8-byte write at 0 carrying the password.
//   3  the status byte (one byte at 0; writes need a login) and the two 16-byte identification blocks at 0
//      and 0x11 (read only).
// Replies carry the request's access bits; confirmations of writes carry the write flag and what the unit
// now holds. A refused write is not answered, so the tool goes on asking instead of taking it as done;
// a refused login is answered, with "NO" in place of "OK".
class SimulatedModemLinkUnit {
public:
    static constexpr std::uint8_t kAddress = wire::kModemLinkAddress;

    static constexpr std::uint8_t kAccessSettings = 1;
    static constexpr std::uint8_t kAccessLogin = 2;
    static constexpr std::uint8_t kAccessDevice = 3;

    static constexpr std::uint16_t kPasswordAddress = 0x0000;
    static constexpr std::size_t kPasswordLength = 8;
    static constexpr std::uint16_t kStatusAddress = 0x0000;
    static constexpr std::size_t kStatusLength = 1;
    static constexpr std::uint8_t kWriteEnableBit = 0x01;
    static constexpr std::uint8_t kBypassBit = 0x04;
    static constexpr std::uint16_t kIdentificationAddress = 0x0000;
    static constexpr std::uint16_t kHardwareIdentificationAddress = 0x0011;
    static constexpr std::size_t kIdentificationLength = 16;

    static constexpr std::size_t kSettingsSize = 0x80;
    static constexpr std::uint16_t kCommand1Address = 0x08;
    static constexpr std::uint16_t kCommand2Address = 0x28;
    static constexpr std::size_t kCommandRecordLength = 32;
    static constexpr std::uint16_t kExpanderCountAddress = 0x4F;
    static constexpr std::uint16_t kRingCountAddress = 0x60;

    // The first two data bytes of a login reply; the rest of its 8 bytes are zero.
    static constexpr std::string_view kLoginAccepted = "OK";
    static constexpr std::string_view kLoginRefused = "NO";

    // Throws std::invalid_argument for a password, text or record longer than its field, or a stuck byte
    // outside the settings memory.
    explicit SimulatedModemLinkUnit(const ModemLinkUnitConfig& config);

    std::optional<TelegramBytes> Handle(std::span<const std::uint8_t> telegram);

    // The telephone link went down: the login and the rights it gave end with it.
    void LinkDropped();

    std::uint8_t Status() const { return status_; }
    bool LoggedIn() const { return loggedIn_; }
    bool WriteEnabled() const { return (status_ & kWriteEnableBit) != 0; }
    bool Bypass() const { return (status_ & kBypassBit) != 0; }
    std::span<const std::uint8_t> Password() const { return password_; }
    std::span<const std::uint8_t> Identification() const { return identification_; }
    std::span<const std::uint8_t> HardwareIdentification() const { return hardwareIdentification_; }
    // The whole settings memory; bytes 0-7 are unused there (the password is kept apart).
    std::span<const std::uint8_t> Settings() const { return settings_; }
    std::uint8_t ExpanderCount() const { return settings_[kExpanderCountAddress]; }
    std::uint8_t RingCount() const { return settings_[kRingCountAddress]; }
    // Record 1 or 2, 32 bytes.
    std::span<const std::uint8_t> CommandRecord(int which) const;
    const std::vector<TelegramBytes>& Received() const { return received_; }
    const std::vector<DeviceCommand>& Commands() const { return commands_; }

private:
    std::optional<TelegramBytes> HandleSettings(const ParameterTelegramView& request, std::size_t e);
    std::optional<TelegramBytes> HandleLogin(const ParameterTelegramView& request, std::size_t e);
    std::optional<TelegramBytes> HandleDevice(const ParameterTelegramView& request, std::size_t e);
    std::optional<TelegramBytes> ChangePassword(const ParameterTelegramView& request);

    bool hasRingCount_;
    std::optional<std::uint16_t> stuckSettingsByte_;
    std::uint8_t initialStatus_;
    std::uint8_t status_;
    bool loggedIn_ = false;
    std::vector<std::uint8_t> password_;
    std::vector<std::uint8_t> identification_;
    std::vector<std::uint8_t> hardwareIdentification_;
    std::vector<std::uint8_t> settings_;
    std::vector<TelegramBytes> received_;
    std::vector<DeviceCommand> commands_;
};
