#include "session/line_timing_learner.h"

#include "protocol/line_timing.h"
#include "simulator/device_telegrams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint8_t kController = 0x00;
constexpr std::uint32_t kRate = 4800;

const TelegramBytes kRead = BuildMemoryTelegram(kController, 0x7F, false, 0, 0x1000, 130);
const std::vector<std::uint8_t> kData(130, 0x5A);
const TelegramBytes kReadReply = MemoryReply(kController, 0, false, 0x1000, kData);

// The wire time of an exchange, the sync byte before the request included.
std::uint32_t WireOf(const TelegramBytes& request, const TelegramBytes& reply, std::uint32_t rate) {
    return line_timing::WireMs(1 + request.size() + reply.size(), rate);
}

// Both kinds of prompt teach the period; a prompt held up behind a reply, or one missed, moves the median
// no more than a stray gap.
TEST(LineTimingLearner, LearnsThePromptPeriodFromThePromptsSeen) {
    for (const TelegramBytes& prompt : {MemoryPrompt(kController), ParameterPrompt(kController)}) {
        TLineTimingLearner learner;
        EXPECT_FALSE(learner.PromptPeriodMs());
        const MsTime start = 0xFFFFFF00; // across the clock's wrap
        for (const std::uint32_t at : {0u, 500u, 1000u, 1530u, 2000u, 3000u, 3500u}) {
            learner.Received(start + at, prompt, kRate);
        }
        EXPECT_EQ(learner.PromptPeriodMs(), 500u);
    }
}

// An exchange's time beyond its wire time, from each transmission to the reply that follows it; a prompt
// in between is no reply, and a reply with nothing awaited times nothing.
TEST(LineTimingLearner, LearnsTheLatencyBeyondTheWireFromTheExchanges) {
    TLineTimingLearner learner;
    const std::uint32_t wire = WireOf(kRead, kReadReply, kRate);
    MsTime now = 0x80000000u + 1000; // a clock started past 2^31: nothing awaited reads as never
    for (const std::uint32_t latency : {30u, 32u, 31u}) {
        learner.Transmitted(now, kRead);
        learner.Received(now + 10, MemoryPrompt(kController), kRate);
        learner.Received(now + wire + latency, kReadReply, kRate);
        learner.Received(now + wire + latency + 400, kReadReply, kRate);
        now += 1000;
    }
    EXPECT_EQ(learner.LatencyMs(), 31u);
}

// What a modem link took says nothing of the direct line after it, and the reverse.
TEST(LineTimingLearner, ForgetsTheLatencyOfAnotherLink) {
    TLineTimingLearner learner;
    learner.Transmitted(0, kRead);
    learner.Received(WireOf(kRead, kReadReply, 2400) + 300, kReadReply, 2400);
    EXPECT_EQ(learner.LatencyMs(), 300u);
    learner.Transmitted(5000, kRead);
    learner.Received(5000 + WireOf(kRead, kReadReply, kRate) + 6, kReadReply, kRate);
    EXPECT_EQ(learner.LatencyMs(), 6u);
}

} // namespace
