/*
 * Learns the line's timing from telegrams. Received sorts out controller prompts, whose gaps are
 * kept, from answers, which are timed from the last Transmitted request with the wire time taken
 * off. Each series keeps only its latest 16 samples and reports their median.
 */
#include "session/line_timing_learner.h"

#include "protocol/line_timing.h"
#include "protocol/telegram.h"

#include <algorithm>

namespace {

// A prompt needs at least three bytes, with the controller's address in the source bits of the
// third, and must be either a memory prompt or a parameter telegram that reports itself as a
// prompt.
bool IsControllerPrompt(std::span<const std::uint8_t> telegram) {
    if (telegram.size() < 3 || (telegram[2] & wire::kSourceMask) != wire::kControllerAddress) {
        return false;
    }
    if (IsMemoryPrompt(telegram)) {
        return true;
    }
    const auto parameter = DecodeParameterTelegram(telegram);
    return parameter && parameter->IsPrompt();
}

} // namespace

void TLineTimingLearner::Transmitted(MsTime at, std::span<const std::uint8_t> telegram) {
    awaiting_ = Sent{at, telegram.size()};
}

void TLineTimingLearner::Received(MsTime at, std::span<const std::uint8_t> telegram,
                                  std::uint32_t bitsPerSecond) {
    if (IsControllerPrompt(telegram)) {
        if (lastPrompt_) {
            Keep(promptGaps_, MsElapsed(*lastPrompt_, at));
        }
        lastPrompt_ = at;
        return;
    }
    if (!awaiting_) {
        return; // a repetition's second answer, or noise: no exchange to time
    }
    if (bitsPerSecond != latencyRate_) {
        latencies_.clear(); // another link: what the last one took says nothing of this one
        latencyRate_ = bitsPerSecond;
    }
    // The sync byte goes before the request.
    const std::uint32_t wireMs = line_timing::WireMs(1 + awaiting_->bytes + telegram.size(), bitsPerSecond);
    // Only the time beyond the wire counts. For example, 40 ms taken against 25 ms of wire time
    // keeps 15. An answer faster than the reckoned wire time keeps 0 instead of wrapping the
    // unsigned difference.
    const std::uint32_t tookMs = MsElapsed(awaiting_->at, at);
    Keep(latencies_, tookMs > wireMs ? tookMs - wireMs : 0);
    awaiting_.reset();
}

std::optional<std::uint32_t> TLineTimingLearner::PromptPeriodMs() const {
    if (promptGaps_.empty()) {
        return std::nullopt;
    }
    return Median(promptGaps_);
}

std::optional<std::uint32_t> TLineTimingLearner::LatencyMs() const {
    if (latencies_.empty()) {
        return std::nullopt;
    }
    return Median(latencies_);
}

void TLineTimingLearner::Keep(std::deque<std::uint32_t>& samples, std::uint32_t sample) {
    samples.push_back(sample);
    if (samples.size() > kSamples) {
        samples.pop_front();
    }
}

// The samples are taken by value, so nth_element reorders only a copy. With an even count it
// returns the upper middle value: 4 samples give the element at index 2.
std::uint32_t TLineTimingLearner::Median(std::deque<std::uint32_t> samples) {
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}
