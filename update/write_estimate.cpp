#include "update/write_estimate.h"

#include "protocol/line_timing.h"
#include "update/page_layout.h"
#include "update/update_texts.h"

#include <algorithm>
#include <optional>

namespace {

// A memory telegram naming n bytes is 12 + n long with them, a request 1 more with its sync byte.
constexpr std::uint32_t kMemoryTelegram = 12;
constexpr std::uint32_t kSync = 1;
constexpr std::uint32_t kIdentificationBytes = 64;
constexpr std::uint32_t kExpanderTextBytes = 72;
constexpr int kExpanderTexts = 5;
// A prompt is answered only when the last transmission is further back than this.
constexpr std::uint32_t kPromptQuietMs = 200;

struct Exchange {
    std::uint32_t replyMs; // from the request's transmission to its reply handled
    std::uint32_t stepMs;  // from the request's transmission to the next one's
};

Exchange ExchangeOf(std::uint32_t requestData, std::uint32_t replyData, const WriteLine& line) {
    const std::uint32_t rate = std::max<std::uint32_t>(line.bitsPerSecond, 1);
    const std::uint32_t replyMs =
        line_timing::WireMs(kSync + kMemoryTelegram + requestData + kMemoryTelegram + replyData, rate) +
        line.latencyMs;
    const std::uint32_t step = std::max<std::uint32_t>(line.stepMs, 1);
    const std::uint32_t spanned = (replyMs + step - 1) / step;
    switch (line.pacing) {
    case WritePacing::Tick:
        return {replyMs, std::max<std::uint32_t>(spanned, 1) * step};
    case WritePacing::Prompt:
        return {replyMs, std::max(spanned, kPromptQuietMs / step + 1) * step};
    case WritePacing::Reply:
        break;
    }
    return {replyMs, replyMs + line_timing::TurnaroundGuardMs(rate)};
}

} // namespace

std::uint32_t EstimateWriteMs(const WriteWork& work, const WriteLine& line) {
    const auto length = static_cast<std::uint32_t>(work.packetLength);
    std::uint32_t total = 0;
    std::optional<Exchange> last;
    const auto add = [&](const Exchange& exchange, int times) {
        if (times > 0) {
            total += static_cast<std::uint32_t>(times) * exchange.stepMs;
            last = exchange;
        }
    };
    if (work.identificationLeft) {
        add(work.expander ? ExchangeOf(0, kExpanderTextBytes, line)
                          : ExchangeOf(0, kIdentificationBytes, line),
            work.expander ? kExpanderTexts : 1);
    }
    const Exchange write = ExchangeOf(length, 0, line);
    const Exchange read = ExchangeOf(0, length, line);
    add(write, work.subPagesLeft);
    if (work.verify) {
        add(read, work.subPagesLeft);
    }
    if (!last) {
        return 0;
    }
    // The run is over once the last reply is in, not at the step after it.
    total -= last->stepMs - last->replyMs;
    if (work.notStarted && line.pacing != WritePacing::Reply) {
        total += line.stepMs / 2; // the first tick or prompt comes half a step after the click, on average
    }
    return total;
}

int SubPagesOf(int imagePages, int packetLength) {
    return (imagePages + 1) * (TPageLayout::kPageOnWire / std::max(packetLength, 1));
}

QString TimeLeftText(std::uint32_t ms) {
    const std::uint32_t seconds = ms / 1000 + (ms % 1000 >= 500 ? 1 : 0);
    return update_texts::kTimeLeft.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
