#pragma once

#include "protocol/telegram.h"

#include <cstdint>
#include <span>

// Telegrams as the devices send them: the tool's layouts, addressed to the tool, with the device's own
// reply kind where the tool puts its request kind.

namespace device_wire {

// Memory telegrams: control bits 2-0. The tool sends 2; a device answers with 1 and prompts with 0.
inline constexpr std::uint8_t kReplyKind = 1;
// Parameter telegrams: byte 3 bits 7-5. The tool sends 0; a device answers with 1 and prompts with 4.
inline constexpr std::uint8_t kParameterRequestKind = 0;
inline constexpr std::uint8_t kParameterReplyKind = 1;
inline constexpr int kParameterKindShift = 5;
inline constexpr std::uint8_t kParameterLengthMask = 0x1F;
inline constexpr int kAccessBitsShift = 5;
inline constexpr std::uint8_t kAccessBitsMask = 0x03;
// Block length minus 2 travels in five bits.
inline constexpr std::size_t kMaxParameterData = 29;

} // namespace device_wire

// A memory reply carrying `data` from offset 10 followed by its CRC byte (header length n + 4). The data
// flag tells what it answers: set, it confirms a write and carries what the device now holds there; clear,
// it answers a read with the bytes read.
TelegramBytes MemoryReply(std::uint8_t source, std::uint8_t group, bool dataFlag, std::uint32_t address,
                          std::span<const std::uint8_t> data);

// A memory prompt: reply kind 0, no data.
TelegramBytes MemoryPrompt(std::uint8_t source);

// A parameter reply with the access bits of the request it answers and e = the size of `data`. Throws
// TelegramError for more data than the length field can carry.
TelegramBytes ParameterReply(std::uint8_t source, std::uint8_t accessBits, bool writeFlag,
                             std::uint16_t address, std::span<const std::uint8_t> data);

// A parameter prompt: kind 4, address and access bits 0.
TelegramBytes ParameterPrompt(std::uint8_t source);
