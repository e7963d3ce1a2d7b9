#include "update/write_estimate.h"

#include "protocol/line_timing.h"
#include "update/page_layout.h"
#include "update/update_texts.h"

#include <algorithm>
#include <optional>

namespace {

// A memory telegram naming n bytes is 12 + n long with them, a request 1 more with its sync byte. A prompt
// names none.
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

    std::uint32_t WaitAfterReply() const { return stepMs - replyMs; }
};

// The first prompt after a transmission that is answered: it must come after the quiet spell and after the
// reply. Prompts fall due every period counted from the one that drew the transmission; one due while the
// device is still taking the request goes out before the reply and finds it missing, one due while the reply
// is on the line follows it.
std::uint32_t PromptStepMs(std::uint32_t replyStartMs, std::uint32_t replyMs, std::uint32_t promptMs,
                           std::uint32_t periodMs) {
    for (std::uint32_t due = (kPromptQuietMs / periodMs + 1) * periodMs;; due += periodMs) {
        const std::uint32_t sentAt = due - std::min(due, promptMs);
        if (sentAt >= replyMs) {
            return due;
        }
        if (sentAt >= replyStartMs) {
            return replyMs + promptMs;
        }
    }
}

Exchange ExchangeOf(std::uint32_t requestData, std::uint32_t replyData, const WriteLine& line) {
    const std::uint32_t rate = std::max<std::uint32_t>(line.bitsPerSecond, 1);
    const std::uint32_t replyStartMs =
        line_timing::WireMs(kSync + kMemoryTelegram + requestData, rate) + line.latencyMs;
    const std::uint32_t replyMs = replyStartMs + line_timing::WireMs(kMemoryTelegram + replyData, rate);
    const std::uint32_t tick = std::max<std::uint32_t>(line.tickMs, 1);
    const auto promptStep = [&](std::uint32_t periodMs) {
        return PromptStepMs(replyStartMs, replyMs, line_timing::WireMs(kMemoryTelegram, rate),
                            std::max<std::uint32_t>(periodMs, 1));
    };
    switch (line.pacing) {
    case WritePacing::Tick: {
        const std::uint32_t tickStep = std::max<std::uint32_t>((replyMs + tick - 1) / tick, 1) * tick;
        return {replyMs,
                line.promptPeriodMs ? std::min(tickStep, promptStep(*line.promptPeriodMs)) : tickStep};
    }
    case WritePacing::Prompt:
        return {replyMs, promptStep(line.promptPeriodMs.value_or(tick))};
    case WritePacing::Reply:
        break;
    }
    return {replyMs, replyMs + line_timing::TurnaroundGuardMs(rate)};
}

// How long after the click the first telegram leaves: half the time between send steps, on average.
std::uint32_t FirstStepWaitMs(const WriteLine& line) {
    switch (line.pacing) {
    case WritePacing::Tick:
        return std::min(line.tickMs, line.promptPeriodMs.value_or(line.tickMs)) / 2;
    case WritePacing::Prompt:
        return line.promptPeriodMs.value_or(line.tickMs) / 2;
    case WritePacing::Reply:
        break;
    }
    return 0;
}

} // namespace

std::uint32_t EstimateWriteMs(const WriteWork& work, const WriteLine& line) {
    const auto length = static_cast<std::uint32_t>(work.packetLength);
    const Exchange identification =
        work.expander ? ExchangeOf(0, kExpanderTextBytes, line) : ExchangeOf(0, kIdentificationBytes, line);
    const Exchange write = ExchangeOf(length, 0, line);
    const Exchange read = ExchangeOf(0, length, line);
    const Exchange& subPageEnd = work.verify ? read : write;

    std::uint32_t total = 0;
    std::optional<Exchange> last;
    const auto add = [&](const Exchange& exchange, int times) {
        if (times > 0) {
            total += static_cast<std::uint32_t>(times) * exchange.stepMs;
            last = exchange;
        }
    };
    if (work.identificationLeft) {
        add(identification, work.expander ? kExpanderTexts : 1);
    }
    add(write, work.subPagesLeft);
    if (work.verify) {
        add(read, work.subPagesLeft);
    }
    if (!last) {
        return 0;
    }
    // The run is over once the last reply is in, not at the step after it.
    total -= last->WaitAfterReply();
    switch (work.from) {
    case WriteWork::From::Click:
        return total + FirstStepWaitMs(line);
    case WriteWork::From::Identification:
        return total + identification.WaitAfterReply();
    case WriteWork::From::SubPage:
        break;
    }
    return total + subPageEnd.WaitAfterReply();
}

int SubPagesOf(int imagePages, int packetLength) {
    return (imagePages + 1) * (TPageLayout::kPageOnWire / std::max(packetLength, 1));
}

QString TimeLeftText(std::uint32_t ms) {
    const std::uint32_t seconds = ms / 1000 + (ms % 1000 >= 500 ? 1 : 0);
    return update_texts::kTimeLeft.arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
