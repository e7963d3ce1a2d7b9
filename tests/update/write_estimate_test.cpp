#include "update/write_estimate.h"

#include <gtest/gtest.h>

namespace {

// A controller's run of one image page at L 130 verified, at 4800 Bd: an identification (13 bytes out, 76
// back: 28 ms and 159 ms on the wire), four writes (143 out, 12 back: 298 ms and 25 ms) and four reads (13
// out, 142 back: 28 ms and 296 ms). With 5 ms latency their replies are in 192, 328 and 329 ms after they
// leave.
WriteWork OnePageVerified() {
    WriteWork work;
    work.packetLength = 130;
    work.verify = true;
    work.subPagesLeft = SubPagesOf(1, 130);
    return work;
}

WriteLine Line(WritePacing pacing, std::uint32_t stepMs, std::uint32_t latencyMs, std::uint32_t rate = 4800) {
    if (pacing == WritePacing::Prompt) {
        return {rate, pacing, 350, stepMs, latencyMs};
    }
    return {rate, pacing, stepMs, std::nullopt, latencyMs};
}

// Each exchange waits for the send step after its reply; the run starts half a step after the click on
// average and is over once its last reply is in.
TEST(WriteEstimate, EachExchangeTakesTheStepsItsReplySpans) {
    struct Case {
        const char* what;
        WriteLine line;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {"tick: every exchange fits a tick", Line(WritePacing::Tick, 350, 5), 175 + 8 * 350 + 329},
        {"tick: a latency that pushes the writes and reads past the tick costs each a second one",
         Line(WritePacing::Tick, 350, 40), 175 + 350 + 7 * 700 + 364},
        {"prompts every 500 ms: one exchange a prompt", Line(WritePacing::Prompt, 500, 5),
         250 + 8 * 500 + 329},
        // The prompt 300 ms on (the one at 150 ms comes within the quiet spell) goes out while a write is
        // still arriving and finds no reply: the write waits for the next. During a read's reply it follows
        // the reply (25 ms on the wire).
        {"prompts every 150 ms: held up by the reply or missing it", Line(WritePacing::Prompt, 150, 5),
         75 + 300 + 4 * 450 + 3 * (329 + 25) + 329},
        {"tick, and prompts every 300 ms seen: whichever answers sooner",
         WriteLine{4800, WritePacing::Tick, 350, 300, 5}, 150 + 300 + 7 * 350 + 329},
        {"prompts not yet seen in \"Dle výzvy\": taken to come as often as the tick, held up by the replies",
         WriteLine{4800, WritePacing::Prompt, 350, std::nullopt, 5}, 175 + 350 + 4 * 353 + 3 * 354 + 329},
        {"reply-paced: the reply and an 8 ms turnaround", Line(WritePacing::Reply, 350, 5),
         (192 + 8) + 4 * (328 + 8) + 3 * (329 + 8) + 329},
        {"through a modem at 2400: twice the wire time, two ticks each",
         Line(WritePacing::Tick, 350, 5, 2400), 175 + 8 * 700 + 652},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EstimateWriteMs(OnePageVerified(), c.line), c.ms) << c.what;
    }
}

// What is left of a run is reckoned from where it stands: an expander's five texts, a run half done (which
// waits from the reply just in for the next step as it will wait after its last), a run with nothing left.
TEST(WriteEstimate, ReckonsWhatIsLeftOfARun) {
    const WriteLine tick = Line(WritePacing::Tick, 350, 5);
    WriteWork expander = OnePageVerified();
    expander.expander = true;
    EXPECT_EQ(EstimateWriteMs(expander, tick), EstimateWriteMs(OnePageVerified(), tick) + 4 * 350);

    WriteWork half = OnePageVerified();
    half.identificationLeft = false;
    half.from = WriteWork::From::SubPage;
    half.subPagesLeft = 2;
    EXPECT_EQ(EstimateWriteMs(half, tick), 4 * 350u);

    half.subPagesLeft = 0;
    EXPECT_EQ(EstimateWriteMs(half, tick), 0u);
}

TEST(WriteEstimate, SubPagesIncludeTheParityPage) {
    EXPECT_EQ(SubPagesOf(1, 130), 4);
    EXPECT_EQ(SubPagesOf(3, 26), 40);
}

TEST(WriteEstimate, TimeLeftReadsInMinutesAndSecondsToTheNearestSecond) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "Zbývá 0:00"},     {499, "Zbývá 0:00"},     {59499, "Zbývá 0:59"},
        {59500, "Zbývá 1:00"}, {605000, "Zbývá 10:05"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(TimeLeftText(ms), QString::fromUtf8(text)) << ms;
    }
}

} // namespace
