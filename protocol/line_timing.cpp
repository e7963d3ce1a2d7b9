#include "protocol/line_timing.h"

#include "protocol/telegram.h"

#include <algorithm>

namespace line_timing {

namespace {

// The longest a device may take to start its answer, and what the PC adds before the answer is handled
// (the port's notice, the event loop, the timer that sends).
constexpr std::uint32_t kAnswerMarginMs = 50;
// A modem pair buffers, checks and compresses what it relays; each direction adds tens of milliseconds.
constexpr std::uint32_t kRelayMarginMs = 150;
constexpr std::size_t kTurnaroundBytes = 3;

constexpr std::size_t kMemoryCountOffset = 6;
constexpr std::size_t kParameterByteOffset = 5;
constexpr std::uint8_t kParameterEntryLengthMask = 0x1F;
constexpr std::size_t kMemoryWriteOverhead = 12;   // a memory telegram of n data bytes is 12 + n long
constexpr std::size_t kParameterWriteOverhead = 9; // a parameter telegram of e data bytes is 9 + e long

} // namespace

std::uint32_t WireMs(std::size_t bytes, std::uint32_t bitsPerSecond) {
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte * 1000;
    const std::uint64_t rate = std::max<std::uint32_t>(bitsPerSecond, 1);
    return static_cast<std::uint32_t>((bits + rate - 1) / rate);
}

std::size_t LongestReplyLength(std::span<const std::uint8_t> request) {
    if (request.size() > kMemoryCountOffset && request[0] == wire::kMemoryStart) {
        return kMemoryWriteOverhead + request[kMemoryCountOffset];
    }
    if (request.size() > kParameterByteOffset && request[0] == wire::kParameterStart) {
        return kParameterWriteOverhead + (request[kParameterByteOffset] & kParameterEntryLengthMask);
    }
    return wire::kMaxTelegramLength;
}

std::uint32_t AnswerWindowMs(std::span<const std::uint8_t> telegram, std::uint32_t bitsPerSecond,
                             bool relayed) {
    const std::size_t onWire = 1 + telegram.size() + LongestReplyLength(telegram);
    return WireMs(onWire, bitsPerSecond) + kAnswerMarginMs + (relayed ? kRelayMarginMs : 0);
}

std::chrono::microseconds TurnaroundGuard(std::uint32_t bitsPerSecond) {
    const std::uint64_t bits = std::uint64_t{kTurnaroundBytes} * kBitsPerByte * 1'000'000;
    const std::uint64_t rate = std::max<std::uint32_t>(bitsPerSecond, 1);
    return std::chrono::microseconds{(bits + rate - 1) / rate};
}

std::uint32_t TurnaroundGuardMs(std::uint32_t bitsPerSecond) {
    return WireMs(kTurnaroundBytes, bitsPerSecond) + 1;
}

} // namespace line_timing
