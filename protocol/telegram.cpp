/*
 * Builds and checks the two telegram families on the wire, memory and parameter telegrams. Both
 * builders lay out a short header closed by a negated byte sum, then a block closed by its own
 * sum, so the receive side can test each part with SumsToZero and size the block from the header
 * with BlockLength. Memory telegrams that carry data add an 8-bit CRC inside the block, before its
 * sum. Parameter telegrams name an entry of a fixed map instead of an address, and only the
 * modem-link destination has one. The decoders read the same layout back into views.
 */
#include "protocol/telegram.h"

#include <array>
#include <string>

namespace {

using namespace wire;

// The parameter map of the modem-link unit (destination 20): entry number -> (address, length).
// One entry a row, in entry order.
// clang-format off
constexpr std::array<ParameterEntry, 15> kModemLinkMap = {{
    {0x0000, 8},  // 0: password
    {0x0000, 1},  // 1: status byte
    {0x004A, 5},  // 2
    {0x001C, 3},  // 3
    {0x004D, 2},  // 4
    {0x004C, 1},  // 5
    {0x0000, 8},  // 6: matched against reply addresses
    {0x004F, 1},  // 7: expander count
    {0x0008, 16}, // 8-11: AT command records
    {0x0018, 16}, //
    {0x0028, 16}, //
    {0x0038, 16}, //
    {0x0000, 16}, // 12: identification texts
    {0x0011, 16}, // 13
    {0x0060, 1},  // 14: ring count
}};
// clang-format on

void AppendLittleEndian24(TelegramBytes& out, std::uint32_t value) {
    // Least significant byte first, and bits above 23 are lost: 0x012345 goes out as 0x45, 0x23,
    // 0x01.
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
}

} // namespace

// The byte that makes the span's sum, itself included, a multiple of 256: for a sum of 0x1F0 it is
// 0x10. A sum already a multiple of 256 gives 256, which the cast turns into 0.
std::uint8_t NegatedByteSum(std::span<const std::uint8_t> bytes) {
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    return static_cast<std::uint8_t>(256 - (sum % 256));
}

// Given a span that ends in its own checksum byte, the negated sum is 0 exactly when all its bytes
// add up to a multiple of 256.
bool SumsToZero(std::span<const std::uint8_t> bytes) {
    return NegatedByteSum(bytes) == 0;
}

// Bit by bit, least significant first, from a zero start: whenever the low bits of crc and byte
// differ, the shifted crc is XORed with 0x8C.
std::uint8_t Crc8(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const bool feedback = ((crc ^ byte) & 0x01) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (feedback) {
                crc ^= 0x8C;
            }
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    return crc;
}

TelegramBytes BuildMemoryTelegram(std::uint8_t destination, std::uint8_t source, bool withData,
                                  std::uint8_t group, std::uint32_t address, int n,
                                  std::span<const std::uint8_t> data) {
    if (n < 0 || n > 255) {
        throw TelegramError("memory telegram: data length " + std::to_string(n) + " is not a byte");
    }
    if (withData && n > kMaxMemoryDataBytes) {
        throw TelegramError("memory telegram: " + std::to_string(n) + " data bytes exceed the limit of " +
                            std::to_string(kMaxMemoryDataBytes));
    }
    if (withData && data.size() < static_cast<std::size_t>(n)) {
        throw TelegramError("memory telegram: fewer data bytes than its length");
    }
    const auto control = static_cast<std::uint8_t>((group & kGroupMask) | kToolMarker |
                                                   (withData ? kDataFlag : 0) | kRequestReplyKind);
    // Index 4 holds the block length less two: n + 4 with data (count, three address bytes, n data
    // bytes, CRC, sum) and 3 without. The header's sum follows at index 5.
    TelegramBytes t{kMemoryStart, destination, source, control,
                    static_cast<std::uint8_t>(withData ? n + 4 : 3)};
    t.reserve(withData ? 12 + n : kMemoryReadLength);
    t.push_back(NegatedByteSum(t));
    t.push_back(static_cast<std::uint8_t>(n));
    AppendLittleEndian24(t, address);
    if (withData) {
        t.insert(t.end(), data.begin(), data.begin() + n);
        // The CRC covers count, address and data from index 6, and the block sum after it covers
        // those and the CRC. With n = 2 the telegram is 14 bytes, with 6 at index 4.
        t.push_back(Crc8(std::span(t).subspan(6)));
    }
    t.push_back(NegatedByteSum(std::span(t).subspan(6)));
    return t;
}

// Any other destination, or an entry outside 0-14, yields nothing, and BuildParameterTelegram then
// throws.
std::optional<ParameterEntry> FindParameterEntry(std::uint8_t destination, int entry) {
    if (destination != kModemLinkAddress || entry < 0 || entry >= static_cast<int>(kModemLinkMap.size())) {
        return std::nullopt;
    }
    return kModemLinkMap[static_cast<std::size_t>(entry)];
}

TelegramBytes BuildParameterTelegram(std::uint8_t destination, std::uint8_t source, bool withData,
                                     std::uint8_t accessBits, int entry, std::span<const std::uint8_t> data) {
    const auto found = FindParameterEntry(destination, entry);
    if (!found) {
        throw TelegramError("parameter telegram: destination " + std::to_string(destination) +
                            " has no entry " + std::to_string(entry));
    }
    if (accessBits > 3) {
        throw TelegramError("parameter telegram: access bits must be 0-3");
    }
    const std::uint8_t e = found->length;
    if (withData && data.size() < e) {
        throw TelegramError("parameter telegram: fewer data bytes than the entry's length");
    }
    // Header of start, destination, source and length field (2, plus e with data), closed by its
    // sum at index 4. The entry's length e, not data.size(), decides how many data bytes are
    // copied.
    TelegramBytes t{kParameterStart, destination, source, static_cast<std::uint8_t>(withData ? e + 2 : 2)};
    t.reserve(withData ? kParameterReadLength + e : kParameterReadLength);
    t.push_back(NegatedByteSum(t));
    // e, at most 16 in the map, stays below bit 5, and the access bits, 32 each and at most 3,
    // fill bits 5 and 6. A read of entry 14 with access bits 1 gives 1 + 32 = 0x21.
    t.push_back(static_cast<std::uint8_t>((withData ? kWriteFlag : 0) + e + accessBits * 32));
    t.push_back(static_cast<std::uint8_t>(found->address));
    t.push_back(static_cast<std::uint8_t>(found->address >> 8));
    if (withData) {
        t.insert(t.end(), data.begin(), data.begin() + e);
    }
    // The block sum covers byte 5, the address and the data, which makes a parameter telegram 9 +
    // e bytes with data and 9 without.
    t.push_back(NegatedByteSum(std::span(t).subspan(5)));
    return t;
}

bool IsTelegramStart(std::uint8_t byte) {
    return byte == kMemoryStart || byte == kParameterStart;
}

bool IsToolDestination(std::uint8_t byte) {
    return (byte >= kFirstToolDestination && byte <= kLastToolDestination) ||
           byte == kPcParameterAddressBit7 || byte == kPcMemoryAddress;
}

// Any byte other than the memory start byte gets the parameter header length, so callers check
// IsTelegramStart first.
std::size_t HeaderLength(std::uint8_t startByte) {
    return startByte == kMemoryStart ? kMemoryHeaderLength : kParameterHeaderLength;
}

// The header must be whole here. A memory header with 6 at index 4 announces an 8-byte block.
std::size_t BlockLength(std::span<const std::uint8_t> header) {
    if (header[0] == kMemoryStart) {
        return static_cast<std::size_t>(header[4]) + 2;
    }
    return static_cast<std::size_t>(header[3] & kParameterLengthMask) + 2;
}

bool IsMemoryPrompt(std::span<const std::uint8_t> t) {
    return t.size() >= kMemoryHeaderLength && t[0] == kMemoryStart &&
           (t[3] & kReplyKindMask) == kPromptReplyKind;
}

std::optional<MemoryTelegramView> DecodeMemoryTelegram(std::span<const std::uint8_t> t) {
    if (t.size() < kMemoryReadLength || t[0] != kMemoryStart) {
        return std::nullopt;
    }
    // A header length above 3 means the block has a CRC byte, and the bytes between address and CRC are data.
    const std::size_t carried = t[4] > 3 ? t[4] - 4u : 0u;
    // A memory telegram that carries data must be at least 12 + carried bytes long. A header
    // length of 4 carries no data and needs only the read length.
    if (t.size() < 12 + carried && carried > 0) {
        return std::nullopt;
    }
    MemoryTelegramView v{};
    v.source = t[2] & kSourceMask;
    v.group = t[3] & kGroupMask;
    v.dataFlag = (t[3] & kDataFlag) != 0;
    v.replyKind = t[3] & kReplyKindMask;
    v.n = t[6];
    v.address = t[7] | (t[8] << 8) | (static_cast<std::uint32_t>(t[9]) << 16);
    v.data = t.subspan(10, carried);
    return v;
}

std::optional<ParameterTelegramView> DecodeParameterTelegram(std::span<const std::uint8_t> t) {
    if (t.size() < kParameterHeaderLength + 2 || t[0] != kParameterStart) {
        return std::nullopt;
    }
    ParameterTelegramView v{};
    v.source = t[2] & kSourceMask;
    const int lengthField = t[3] & kParameterLengthMask;
    // The length field counts the block less two, so e is that field less two, held at 0 when the
    // field is smaller. The top three bits of the same byte give the kind.
    v.e = static_cast<std::uint8_t>(lengthField >= 2 ? lengthField - 2 : 0);
    v.kind = static_cast<std::uint8_t>(t[3] >> 5);
    // A prompt, or a telegram too short to reach byte 5 and the address, comes back with only
    // source, e and kind set.
    if (v.IsPrompt() || t.size() < kParameterReadLength) {
        return v;
    }
    v.writeFlag = (t[5] & kWriteFlag) != 0;
    v.accessBits = (t[5] >> 5) & 0x03;
    v.address = static_cast<std::uint16_t>(t[6] | (t[7] << 8));
    const std::size_t available = t.size() - kParameterReadLength;
    // At most the bytes present beyond the read length are taken, so a cut-short telegram yields
    // fewer than e.
    v.data = t.subspan(8, std::min<std::size_t>(v.e, available));
    return v;
}
