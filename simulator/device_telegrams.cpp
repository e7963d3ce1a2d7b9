/*
 * Builds the telegrams a simulated device sends back to the tool. Memory replies and prompts start
 * from the tool's own memory builder; Restamp then overwrites the control byte with the device's
 * kind and recomputes the header check. Parameter replies and prompts are assembled byte by byte:
 * four header bytes and their check, then an access/length byte, the address low byte first, the
 * data, and a trailing check over everything after the header.
 */
#include "simulator/device_telegrams.h"

namespace {

using namespace wire;
using namespace device_wire;

constexpr std::size_t kControlOffset = 3;
constexpr std::size_t kHeaderCheckOffset = 5;

// The tool's builder stamps every memory telegram as a request; a device puts its own control byte in and
// seals the header again.
TelegramBytes Restamp(TelegramBytes telegram, std::uint8_t control) {
    telegram[kControlOffset] = control;
    // The check at offset 5 covers offsets 0-4, the control byte included, so it must be
    // recomputed after the control byte is replaced.
    telegram[kHeaderCheckOffset] = NegatedByteSum(std::span(telegram).first(kHeaderCheckOffset));
    return telegram;
}

} // namespace

TelegramBytes MemoryReply(std::uint8_t source, std::uint8_t group, bool dataFlag, std::uint32_t address,
                          std::span<const std::uint8_t> data) {
    // Group bits, the data flag and reply kind 1 are ORed into one control byte, which replaces
    // the builder's request stamp.
    const auto control =
        static_cast<std::uint8_t>((group & kGroupMask) | (dataFlag ? kDataFlag : 0) | kReplyKind);
    return Restamp(BuildMemoryTelegram(kPcMemoryAddress, source, true, group, address,
                                       static_cast<int>(data.size()), data),
                   control);
}

TelegramBytes MemoryPrompt(std::uint8_t source) {
    // A prompt carries address 0 and length 0, with the prompt kind in place of the reply kind.
    return Restamp(BuildMemoryTelegram(kPcMemoryAddress, source, false, kGroupMemory, 0, 0),
                   kGroupMemory | kPromptReplyKind);
}

TelegramBytes ParameterReply(std::uint8_t source, std::uint8_t accessBits, bool writeFlag,
                             std::uint16_t address, std::span<const std::uint8_t> data) {
    // Five length bits carry e + 2, so the largest e is 31 - 2 = 29.
    if (data.size() > kMaxParameterData) {
        throw TelegramError("parameter reply: more data than the length field can carry");
    }
    const auto e = static_cast<std::uint8_t>(data.size());
    TelegramBytes t{kParameterStart, kPcParameterAddress, source,
                    static_cast<std::uint8_t>((kParameterReplyKind << kParameterKindShift) | (e + 2))};
    t.push_back(NegatedByteSum(t));
    // Because e never exceeds 29, it fits in the low five bits and never reaches the access bits
    // shifted up by 5.
    t.push_back(static_cast<std::uint8_t>((writeFlag ? kWriteFlag : 0) |
                                          ((accessBits & kAccessBitsMask) << kAccessBitsShift) | e));
    t.push_back(static_cast<std::uint8_t>(address));
    t.push_back(static_cast<std::uint8_t>(address >> 8));
    t.insert(t.end(), data.begin(), data.end());
    // The trailing check covers only what follows the header, which has its own check.
    t.push_back(NegatedByteSum(std::span(t).subspan(kParameterHeaderLength)));
    return t;
}

TelegramBytes ParameterPrompt(std::uint8_t source) {
    TelegramBytes t{kParameterStart, kPcParameterAddress, source,
                    static_cast<std::uint8_t>((kParameterPromptKind << kParameterKindShift) | 2)};
    t.push_back(NegatedByteSum(t));
    // Access/length byte and both address bytes are zero.
    t.insert(t.end(), {0, 0, 0});
    t.push_back(NegatedByteSum(std::span(t).subspan(kParameterHeaderLength)));
    return t;
}
