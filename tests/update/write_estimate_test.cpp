#include "update/write_estimate.h"

#include <gtest/gtest.h>

namespace {

// A controller's run of one image page at L 130 verified: an identification (1 + 12 + 12 + 64 bytes, 186 ms
// at 4800 Bd), four writes and four reads (1 + 12 + 130 + 12 bytes, 323 ms each).
WriteWork OnePageVerified() {
    WriteWork work;
    work.packetLength = 130;
    work.verify = true;
    work.subPagesLeft = SubPagesOf(1, 130);
    return work;
}

WriteLine Line(WritePacing pacing, std::uint32_t stepMs, std::uint32_t latencyMs, std::uint32_t rate = 4800) {
    return {rate, pacing, stepMs, latencyMs};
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
        {"tick: every exchange fits a tick", Line(WritePacing::Tick, 350, 5), 175 + 8 * 350 + 328},
        {"tick: a latency that pushes each write past the tick costs it a second one",
         Line(WritePacing::Tick, 350, 40), 175 + 350 + 8 * 700 - 700 + 363},
        {"prompts every 500 ms: one exchange a prompt", Line(WritePacing::Prompt, 500, 5),
         250 + 8 * 500 + 328},
        // A prompt 150 ms after a transmission finds the line not yet quiet for 200 ms; the one after is
        // answered when the reply is in by then, the identification's, and otherwise the next.
        {"prompts every 150 ms: every second or third", Line(WritePacing::Prompt, 150, 5),
         75 + 300 + 7 * 450 + 328},
        {"reply-paced: the reply and the turnaround", Line(WritePacing::Reply, 350, 5),
         (191 + 8) + 7 * (328 + 8) + 328},
        {"through a modem at 2400: twice the wire time, two ticks each",
         Line(WritePacing::Tick, 350, 5, 2400), 175 + 8 * 700 + (646 + 5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EstimateWriteMs(OnePageVerified(), c.line), c.ms) << c.what;
    }
}

// What is left of a run is reckoned from where it stands: an expander's five texts, a run half done, a run
// with nothing left.
TEST(WriteEstimate, ReckonsWhatIsLeftOfARun) {
    const WriteLine tick = Line(WritePacing::Tick, 350, 5);
    WriteWork expander = OnePageVerified();
    expander.expander = true;
    EXPECT_EQ(EstimateWriteMs(expander, tick), EstimateWriteMs(OnePageVerified(), tick) + 4 * 350);

    WriteWork half = OnePageVerified();
    half.identificationLeft = false;
    half.notStarted = false;
    half.subPagesLeft = 2;
    EXPECT_EQ(EstimateWriteMs(half, tick), 3 * 350 + 328);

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
