#include "update/write_estimate.h"

#include "update/page_layout.h"

namespace {

constexpr std::uint32_t kStepMs = 350;
constexpr std::uint32_t kBitsPerByte = 10;
// Sync byte, header and the block's fixed part of a memory telegram.
constexpr std::uint32_t kMemoryOverhead = 1 + 6 + 6;
// A confirmation or a read without data.
constexpr std::uint32_t kBareTelegram = 12;
constexpr std::uint32_t kIdentificationBytes = 64;
constexpr std::uint32_t kExpanderTextBytes = 72;
constexpr int kExpanderTexts = 5;

// Ticks for one exchange: the request and the reply on the wire, one after the other.
std::uint32_t StepsFor(std::uint32_t requestBytes, std::uint32_t replyBytes, std::uint32_t baud) {
    const std::uint32_t wireMs = (requestBytes + replyBytes) * kBitsPerByte * 1000 / (baud == 0 ? 1 : baud);
    return wireMs / kStepMs + 1;
}

} // namespace

std::uint32_t EstimateWriteMs(const WriteEstimateInput& in) {
    const auto length = static_cast<std::uint32_t>(in.packetLength);
    const auto subPages =
        static_cast<std::uint32_t>((in.imagePages + 1) * (TPageLayout::kPageOnWire / in.packetLength));
    const std::uint32_t writeSteps = StepsFor(kMemoryOverhead + length, kBareTelegram, in.lineBaud);
    const std::uint32_t readSteps = StepsFor(kBareTelegram, kMemoryOverhead + length, in.lineBaud);
    const std::uint32_t identification =
        in.expander
            ? kExpanderTexts * StepsFor(kBareTelegram, kMemoryOverhead + kExpanderTextBytes, in.lineBaud)
            : StepsFor(kBareTelegram, kMemoryOverhead + kIdentificationBytes, in.lineBaud);
    const std::uint32_t steps = identification + subPages * (writeSteps + (in.verify ? readSteps : 0));
    return steps * kStepMs;
}
