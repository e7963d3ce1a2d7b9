#pragma once

#include "serial/millisecond_clock.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

// What the line has shown of its timing, learned from the telegrams as they come and go: how often the
// controller prompts, and how long an exchange takes beyond its wire time (the device's answer, the PC's
// handling, a modem pair's buffers). A write run's time left is reckoned with these, so it follows the line
// it is on rather than a guess made before.
class TLineTimingLearner {
public:
    void Transmitted(MsTime at, std::span<const std::uint8_t> telegram);
    // A telegram received whole, on a link of `bitsPerSecond`: a controller's prompt, or the answer to the
    // last transmission.
    void Received(MsTime at, std::span<const std::uint8_t> telegram, std::uint32_t bitsPerSecond);

    // The median of the recent gaps between prompts; none before two prompts have come.
    std::optional<std::uint32_t> PromptPeriodMs() const;
    // The median of the recent exchanges' time beyond the wire, on the link of the latest one; none before an
    // exchange has been seen on it.
    std::optional<std::uint32_t> LatencyMs() const;

private:
    static constexpr std::size_t kSamples = 16;
    struct Sent {
        MsTime at;
        std::size_t bytes;
    };
    static void Keep(std::deque<std::uint32_t>& samples, std::uint32_t sample);
    static std::uint32_t Median(std::deque<std::uint32_t> samples);

    std::optional<MsTime> lastPrompt_;
    std::deque<std::uint32_t> promptGaps_;
    std::optional<Sent> awaiting_;
    std::uint32_t latencyRate_ = 0;
    std::deque<std::uint32_t> latencies_;
};
