#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// The device family's two telegram layouts and their checks. Multi-byte numbers are little-endian; offsets
// count from the start byte. Every telegram the tool transmits is preceded by one sync byte, outside all
// checks.

using TelegramBytes = std::vector<std::uint8_t>;

// A telegram that cannot be built (too much data, no such parameter entry): internal misuse.
class TelegramError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace wire {

inline constexpr std::uint8_t kSyncByte = 0xFF;
inline constexpr std::uint8_t kMemoryStart = 0xA6;    // header 6 bytes
inline constexpr std::uint8_t kParameterStart = 0xA5; // header 5 bytes
inline constexpr std::size_t kMemoryHeaderLength = 6;
inline constexpr std::size_t kParameterHeaderLength = 5;

// Bus addresses.
inline constexpr std::uint8_t kPcMemoryAddress = 0xF0;
inline constexpr std::uint8_t kPcParameterAddress = 0x3F;
inline constexpr std::uint8_t kControllerAddress = 0x00;
inline constexpr std::uint8_t kModemLinkAddress = 0x14;
inline constexpr std::uint8_t kFirstExpanderAddress = 0x20;
inline constexpr std::uint8_t kLastExpanderAddress = 0x2E;
inline constexpr std::uint8_t kSourceMask = 0x7F; // bit 7 of a reply's source byte is not part of the address
// The destinations a telegram for the tool carries: a range that ends at its parameter address, that address
// with bit 7 set, and its memory address.
inline constexpr std::uint8_t kFirstToolDestination = 0x37;
inline constexpr std::uint8_t kLastToolDestination = kPcParameterAddress;
inline constexpr std::uint8_t kPcParameterAddressBit7 = kPcParameterAddress | 0x80;

// Memory telegram control byte: data flag (bit 7), function group (bits 6-4), bit 3 set by the tool, reply
// kind (bits 2-0; the tool sends 2, a prompt has 0).
inline constexpr std::uint8_t kDataFlag = 0x80;
inline constexpr std::uint8_t kGroupMask = 0x70;
inline constexpr std::uint8_t kGroupIdentification = 0x40;
inline constexpr std::uint8_t kGroupMemory = 0x50;
inline constexpr std::uint8_t kToolMarker = 0x08;
inline constexpr std::uint8_t kReplyKindMask = 0x07;
inline constexpr std::uint8_t kRequestReplyKind = 0x02;
inline constexpr std::uint8_t kPromptReplyKind = 0x00;

// Parameter telegram byte 3: block length - 2 (bits 4-0), kind (bits 7-5, 4 = prompt).
inline constexpr std::uint8_t kParameterLengthMask = 0x1F;
inline constexpr std::uint8_t kParameterPromptKind = 4;
// Parameter byte: write flag (bit 7), access bits (bits 6-5), entry length e (bits 4-0).
inline constexpr std::uint8_t kWriteFlag = 0x80;
inline constexpr std::uint8_t kEntryLengthMask = 0x1F;

// The whole telegram must fit the 255 bytes a queue entry records: 12 + n <= 255.
inline constexpr int kMaxMemoryDataBytes = 243;
inline constexpr std::size_t kMaxTelegramLength = 255;
inline constexpr std::size_t kMemoryReadLength = 11;
inline constexpr std::size_t kParameterReadLength = 9;

} // namespace wire

// (256 - sum mod 256) mod 256: the header check and the block check. A section is intact when its bytes,
// check included, add up to 0.
std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes);
bool SumsToZero(std::span<const std::uint8_t> bytes);

// CRC-8, polynomial 0x31 reflected (0x8C), initial 0, no final XOR (check value 0xA1 for "123456789").
std::uint8_t Crc8(std::span<const std::uint8_t> bytes);

// A memory telegram: a read (withData false; n bytes requested) or a write of the n bytes of `data`.
// Throws TelegramError when a write carries more than 243 bytes, n is outside 0..255, or `data` is shorter
// than n.
TelegramBytes BuildMemoryTelegram(std::uint8_t destination, std::uint8_t source, bool withData,
                                  std::uint8_t group, std::uint32_t address, int n,
                                  std::span<const std::uint8_t> data = {});

// One entry of a destination's parameter map.
struct ParameterEntry {
    std::uint16_t address;
    std::uint8_t length;
};

// The entry, or nothing when the destination has no map (only 20 has one) or no such entry.
std::optional<ParameterEntry> FindParameterEntry(std::uint8_t destination, int entry);

// A parameter telegram for an entry of the destination's map: a read, or a write of the entry's e bytes
// taken from `data`. Throws TelegramError for an unknown destination or entry, access bits above 3, or data
// shorter than e.
TelegramBytes BuildParameterTelegram(std::uint8_t destination, std::uint8_t source, bool withData,
                                     std::uint8_t accessBits, int entry,
                                     std::span<const std::uint8_t> data = {});

// --- The receive side ---

bool IsTelegramStart(std::uint8_t byte);
// Destinations a telegram addressed to the tool carries (wire::kFirstToolDestination and its kin).
bool IsToolDestination(std::uint8_t byte);
// 6 after 0xA6, 5 after 0xA5.
std::size_t HeaderLength(std::uint8_t startByte);
// Block length from an intact header: byte 4 + 2 (memory), (byte 3 & 0x1F) + 2 (parameter).
std::size_t BlockLength(std::span<const std::uint8_t> header);

// The fields a handler reads from a received memory telegram.
struct MemoryTelegramView {
    std::uint8_t source;    // byte 2 without bit 7
    std::uint8_t group;     // byte 3 & 0x70
    bool dataFlag;          // byte 3 bit 7
    std::uint8_t replyKind; // byte 3 & 0x07
    std::uint8_t n;         // byte 6
    std::uint32_t address;  // bytes 7-9
    // The data bytes the telegram really carries from offset 10 (between the address and the CRC byte),
    // which may be fewer than n.
    std::span<const std::uint8_t> data;

    bool IsPrompt() const { return replyKind == wire::kPromptReplyKind; }
};

// The fields a handler reads from a received parameter telegram.
struct ParameterTelegramView {
    std::uint8_t source; // byte 2 without bit 7
    std::uint8_t e;      // (byte 3 & 0x1F) - 2, 0 when that is below 2
    std::uint8_t kind;   // byte 3 bits 7-5
    // Read as 0 in a prompt, which carries no meaningful address or access bits.
    std::uint16_t address;
    std::uint8_t accessBits;
    bool writeFlag;
    std::span<const std::uint8_t> data; // from offset 8, e bytes at most

    bool IsPrompt() const { return kind == wire::kParameterPromptKind; }
};

// A memory telegram with reply kind 0: the controller's invitation to transmit. Only the header decides, so a
// prompt is one at any length.
bool IsMemoryPrompt(std::span<const std::uint8_t> telegram);

// Decode one whole telegram (start byte first, exactly its length), as the receive dispatch hands it over.
// Nothing when it is not a telegram of that family or is too short for its own length fields.
std::optional<MemoryTelegramView> DecodeMemoryTelegram(std::span<const std::uint8_t> telegram);
std::optional<ParameterTelegramView> DecodeParameterTelegram(std::span<const std::uint8_t> telegram);
