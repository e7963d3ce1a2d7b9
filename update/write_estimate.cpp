#include "update/write_estimate.h"

#include "protocol/line_timing.h"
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

// What the device and the PC take, beyond the wire and the turnaround, to answer and to handle an answer.
constexpr std::uint32_t kAnswerLatencyMs = 5;

// One exchange: the request and the reply on the wire, one after the other, then the wait for the next send.
std::uint32_t ExchangeMs(std::uint32_t requestBytes, std::uint32_t replyBytes, const WriteEstimateInput& in) {
    const std::uint32_t baud = in.lineBaud == 0 ? 1 : in.lineBaud;
    if (in.replyPaced) {
        return line_timing::WireMs(requestBytes + replyBytes, baud) + line_timing::TurnaroundGuardMs(baud) +
               kAnswerLatencyMs;
    }
    const std::uint32_t wireMs = (requestBytes + replyBytes) * kBitsPerByte * 1000 / baud;
    return (wireMs / kStepMs + 1) * kStepMs;
}

} // namespace

std::uint32_t EstimateWriteMs(const WriteEstimateInput& in) {
    const auto length = static_cast<std::uint32_t>(in.packetLength);
    const auto subPages =
        static_cast<std::uint32_t>((in.imagePages + 1) * (TPageLayout::kPageOnWire / in.packetLength));
    const std::uint32_t writeMs = ExchangeMs(kMemoryOverhead + length, kBareTelegram, in);
    const std::uint32_t readMs = ExchangeMs(kBareTelegram, kMemoryOverhead + length, in);
    const std::uint32_t identificationMs =
        in.expander ? kExpanderTexts * ExchangeMs(kBareTelegram, kMemoryOverhead + kExpanderTextBytes, in)
                    : ExchangeMs(kBareTelegram, kMemoryOverhead + kIdentificationBytes, in);
    return identificationMs + subPages * (writeMs + (in.verify ? readMs : 0));
}
