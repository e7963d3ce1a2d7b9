/*
 * Decodes each parameter telegram sent to the modem-link unit, logs it, and routes it by its
 * access bits to the settings, login or device handler, which returns a reply or nothing. The
 * handlers share the login flag, the status byte (whose write-enable bit gates settings writes and
 * password changes), the password and the settings memory. So a tool must log in, then write the
 * status with write enable set, before any settings write or password change takes effect.
 * LinkDropped undoes both steps at once.
 */
#include "simulator/simulated_modem_link_unit.h"

#include "simulator/device_telegrams.h"
#include "simulator/device_text.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Bits 4-0 of the parameter byte: the length written, or asked for by a read.
constexpr std::size_t kParameterByteOffset = 5;

// Copies a configured AT command record to its address in the settings memory. A shorter record
// leaves the rest of its 32-byte slot zero, because the settings memory starts zero-filled. Both
// slots fit: 0x08 + 32 = 0x28 and 0x28 + 32 = 0x48, inside the 0x80 bytes.
void PlaceRecord(std::vector<std::uint8_t>& settings, std::uint16_t address,
                 const std::vector<std::uint8_t>& record) {
    if (record.size() > SimulatedModemLinkUnit::kCommandRecordLength) {
        throw std::invalid_argument("an AT command record holds at most 32 bytes");
    }
    std::copy(record.begin(), record.end(), settings.begin() + address);
}

// Pads the answer with zeros to the 8-byte password field, so "OK" gives O, K and six zeros. The
// reply is a write confirmation at the password address, the same form whether the login was
// accepted or refused.
TelegramBytes LoginReply(std::string_view answer) {
    std::vector<std::uint8_t> data(SimulatedModemLinkUnit::kPasswordLength, 0);
    std::copy(answer.begin(), answer.end(), data.begin());
    return ParameterReply(SimulatedModemLinkUnit::kAddress, SimulatedModemLinkUnit::kAccessLogin, true,
                          SimulatedModemLinkUnit::kPasswordAddress, data);
}

} // namespace

SimulatedModemLinkUnit::SimulatedModemLinkUnit(const ModemLinkUnitConfig& config)
    : hasRingCount_(config.hasRingCount), stuckSettingsByte_(config.stuckSettingsByte),
      initialStatus_(config.initialStatus), status_(config.initialStatus),
      password_(FixedText(config.password, kPasswordLength, "password")),
      identification_(FixedText(config.identificationText, kIdentificationLength, "identification text")),
      hardwareIdentification_(FixedText(config.hardwareIdentificationText, kIdentificationLength,
                                        "hardware identification text")),
      settings_(kSettingsSize, 0) {
    PlaceRecord(settings_, kCommand1Address, config.command1Record);
    PlaceRecord(settings_, kCommand2Address, config.command2Record);
    settings_[kExpanderCountAddress] = config.expanderCount;
    settings_[kRingCountAddress] = config.ringCount;
    // Checked after the records are placed, but a bad stuck byte still throws before the unit can
    // be used.
    if (stuckSettingsByte_ && *stuckSettingsByte_ >= kSettingsSize) {
        throw std::invalid_argument("the stuck settings byte lies outside the settings memory");
    }
}

// Any value other than 1 gives record 2.
std::span<const std::uint8_t> SimulatedModemLinkUnit::CommandRecord(int which) const {
    return std::span(settings_).subspan(which == 1 ? kCommand1Address : kCommand2Address,
                                        kCommandRecordLength);
}

void SimulatedModemLinkUnit::LinkDropped() {
    loggedIn_ = false;
    status_ = initialStatus_;
}

std::optional<TelegramBytes> SimulatedModemLinkUnit::Handle(std::span<const std::uint8_t> telegram) {
    // Kept before any check, so refused and malformed telegrams appear in Received() too.
    received_.emplace_back(telegram.begin(), telegram.end());
    const std::optional<ParameterTelegramView> request = DecodeParameterTelegram(telegram);
    // Anything but a parameter request, or a telegram too short to hold the parameter byte at
    // offset 5, gets no answer.
    if (!request || request->kind != device_wire::kParameterRequestKind ||
        telegram.size() < wire::kParameterReadLength) {
        return std::nullopt;
    }
    // The length, e.g. a parameter byte whose low five bits are 01000 gives 8; for a read it is
    // the number of bytes asked for.
    const std::size_t e = telegram[kParameterByteOffset] & device_wire::kParameterLengthMask;
    // A write says its length twice, in the block length and in the parameter byte; they must agree.
    if (request->writeFlag && (request->e != e || request->data.size() != e)) {
        return std::nullopt;
    }
    switch (request->accessBits) {
    case kAccessSettings:
        return HandleSettings(*request, e);
    case kAccessLogin:
        return HandleLogin(*request, e);
    case kAccessDevice:
        return HandleDevice(*request, e);
    default:
        // Access bits other than 1, 2 or 3 get no answer.
        return std::nullopt;
    }
}

std::optional<TelegramBytes> SimulatedModemLinkUnit::HandleLogin(const ParameterTelegramView& request,
                                                                 std::size_t e) {
    // Only an 8-byte write at address 0 is a login; a read of the login area is never answered.
    if (!request.writeFlag || request.address != kPasswordAddress || e != kPasswordLength) {
        return std::nullopt;
    }
    // Each attempt replaces the previous state, so a wrong password also logs out a unit that was
    // logged in.
    loggedIn_ = std::ranges::equal(request.data, password_);
    commands_.push_back({DeviceCommand::Kind::Login, loggedIn_, request.address,
                         std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
    return LoginReply(loggedIn_ ? kLoginAccepted : kLoginRefused);
}

std::optional<TelegramBytes> SimulatedModemLinkUnit::HandleDevice(const ParameterTelegramView& request,
                                                                  std::size_t e) {
    // A refused status write is still answered, with the write flag set and the unchanged status
    // byte.
    if (request.address == kStatusAddress && e == kStatusLength) {
        if (request.writeFlag) {
            commands_.push_back({DeviceCommand::Kind::StatusWrite, loggedIn_, request.address,
                                 std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
            // Without a login the unit keeps its status and says so, and the tool sees the bit it asked
            // for still missing.
            if (loggedIn_) {
                status_ = request.data[0];
            }
        }
        const std::uint8_t status[] = {status_};
        return ParameterReply(kAddress, kAccessDevice, request.writeFlag, kStatusAddress, status);
    }
    // The identification blocks are read only, and only as exactly 16 bytes at 0 or 0x11; anything
    // else gets no answer.
    if (request.writeFlag || e != kIdentificationLength) {
        return std::nullopt;
    }
    if (request.address == kIdentificationAddress) {
        return ParameterReply(kAddress, kAccessDevice, false, request.address, identification_);
    }
    if (request.address == kHardwareIdentificationAddress) {
        return ParameterReply(kAddress, kAccessDevice, false, request.address, hardwareIdentification_);
    }
    return std::nullopt;
}

std::optional<TelegramBytes> SimulatedModemLinkUnit::HandleSettings(const ParameterTelegramView& request,
                                                                    std::size_t e) {
    // Refuses empty ranges and ranges that run past the memory: at 0x70, e = 16 ends exactly at
    // 0x80 and is served, while e = 17 is refused.
    if (e == 0 || request.address + e > kSettingsSize) {
        return std::nullopt;
    }
    // Before software 2.12, any range that covers 0x60 is refused, e.g. two bytes from 0x5F.
    if (!hasRingCount_ && request.address <= kRingCountAddress && kRingCountAddress < request.address + e) {
        return std::nullopt;
    }
    // Any request that starts inside bytes 0-7 is either an exact password change or refused, so
    // the password can never be read back, even as part of a longer range.
    if (request.address < kPasswordAddress + kPasswordLength) {
        return request.writeFlag && request.address == kPasswordAddress && e == kPasswordLength
                   ? ChangePassword(request)
                   : std::nullopt;
    }
    // A view into settings_ itself: the write lands in it, and the confirmation reads it back
    // afterwards.
    const auto held = std::span(settings_).subspan(request.address, e);
    if (!request.writeFlag) {
        return ParameterReply(kAddress, kAccessSettings, false, request.address, held);
    }
    // Logged with whether write enable was on, whether or not the write is then carried out.
    commands_.push_back({DeviceCommand::Kind::ParameterWrite, WriteEnabled(), request.address,
                         std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
    if (!WriteEnabled()) {
        return std::nullopt;
    }
    // The stuck byte's value is saved before the copy and put back after it. It never changes, and
    // the confirmation shows the old value to a tool that checks what it wrote.
    const std::optional<std::uint8_t> stuck =
        stuckSettingsByte_ ? std::optional(settings_[*stuckSettingsByte_]) : std::nullopt;
    std::ranges::copy(request.data, held.begin());
    if (stuck) {
        settings_[*stuckSettingsByte_] = *stuck;
    }
    return ParameterReply(kAddress, kAccessSettings, true, request.address, held);
}

std::optional<TelegramBytes> SimulatedModemLinkUnit::ChangePassword(const ParameterTelegramView& request) {
    // Needs write enable, not the login itself; only a logged-in unit can set write enable,
    // though.
    commands_.push_back({DeviceCommand::Kind::PasswordChange, WriteEnabled(), request.address,
                         std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
    if (!WriteEnabled()) {
        return std::nullopt;
    }
    password_.assign(request.data.begin(), request.data.end());
    // The confirmation does not carry the password back.
    const std::vector<std::uint8_t> blank(kPasswordLength, 0);
    return ParameterReply(kAddress, kAccessSettings, true, request.address, blank);
}
