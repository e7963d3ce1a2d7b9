/*
 * Fills in default configurations. It gives each expander position its own identifying texts,
 * builds the default array with only position 1 present, and switches presence by position list.
 * It also supplies the software 2.11 modem-link preset and encodes user AT commands into the
 * record form the modem-link unit stores, with its length and check bytes.
 */
#include "simulator/family_config.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
// The byte every record carries after its CR LF.
constexpr std::uint8_t kRecordEnd = 2;

} // namespace

ExpanderConfig DefaultExpander(int position) {
    const std::string number = std::to_string(position);
    ExpanderConfig config;
    config.present = true;
    config.softwareText = "ZRN350 SW 1.17";
    config.hardwareText = "ZRN350 HW 3.2";
    // Position 7 gives "ZRN350 - 7" here, and the serial below pads its number to six digits:
    // "ZRN350-2024000007".
    config.deviceIdText = "ZRN350 - " + number;
    // Eleven characters of product and year, then six of the unit's own number: the part the update start
    // repeats back.
    config.serialNumberText =
        "ZRN350-2024" + std::string(6 - std::min<std::size_t>(number.size(), 6), '0') + number;
    // Only the last digit of the position is used: position 12 gives "2024-03-12" and position 10
    // gives "2024-03-10".
    config.productionDateText = "2024-03-1" + std::to_string(position % 10);
    return config;
}

std::array<ExpanderConfig, FamilyConfig::kExpanderPositions> FamilyConfig::DefaultExpanders() {
    std::array<ExpanderConfig, kExpanderPositions> expanders;
    for (int position = 1; position <= kExpanderPositions; ++position) {
        expanders[static_cast<std::size_t>(position - 1)] = DefaultExpander(position);
        // Absent positions keep their texts, so SetExpandersPresent can switch them on later
        // without losing them.
        expanders[static_cast<std::size_t>(position - 1)].present = position == 1;
    }
    return expanders;
}

void FamilyConfig::SetExpandersPresent(const std::vector<int>& positions) {
    // Everything is cleared first so exactly the listed positions end up present; an empty list
    // leaves none, and a repeated position is simply set twice.
    for (ExpanderConfig& expander : expanders) {
        expander.present = false;
    }
    for (int position : positions) {
        if (position < 1 || position > kExpanderPositions) {
            throw std::invalid_argument("expander position " + std::to_string(position) + " is outside 1-15");
        }
        expanders[static_cast<std::size_t>(position - 1)].present = true;
    }
}

ModemLinkUnitConfig ModemLinkUnitConfig::Software211() {
    ModemLinkUnitConfig config;
    config.identificationText = "SW 2.11 MLINK350";
    // Only the identification text and the ring count differ from the defaults.
    config.hasRingCount = false;
    return config;
}

std::vector<std::uint8_t> AtCommandRecord(std::string_view command) {
    // The length counts the text plus CR LF: "ATX" gives 5.
    std::string record(1, static_cast<char>(command.size() + 2));
    record += command;
    record += {static_cast<char>(kCr), static_cast<char>(kLf), static_cast<char>(kRecordEnd)};
    unsigned sum = 0;
    // The sum starts after the length byte, which the check does not cover.
    for (std::size_t i = 1; i < record.size(); ++i) {
        sum += static_cast<std::uint8_t>(record[i]);
    }
    // For "ATX", the bytes after the length sum to 65+84+88+13+10+2 = 262, and 262 % 256 = 6, so
    // the check is 250 and the total becomes 512, which is 0 mod 256. A sum that is already 0 mod
    // 256 gives 256, which narrows to a 0 byte.
    record.push_back(static_cast<char>(256 - sum % 256));
    return std::vector<std::uint8_t>(record.begin(), record.end());
}
