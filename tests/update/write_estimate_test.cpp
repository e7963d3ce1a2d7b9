#include "update/write_estimate.h"

#include <gtest/gtest.h>

namespace {

// One exchange a send step, two when request and reply together are longer on the wire than a tick.
TEST(WriteEstimate, CountsTheExchangesOfARunAndTheTicksEachSpans) {
    struct Case {
        const char* what;
        WriteEstimateInput input;
        std::uint32_t ms;
    };
    const Case cases[] = {
        {"controller, verified: identification, four writes, four reads",
         {1, 130, true, false, 4800},
         9 * 350},
        {"controller, not verified", {1, 130, false, false, 4800}, 5 * 350},
        {"short telegrams: ten sub-pages a page", {1, 26, false, false, 4800}, 21 * 350},
        {"expander: five texts", {1, 130, false, true, 4800}, 9 * 350},
        {"2400 bps: every exchange spans two ticks", {1, 130, false, false, 2400}, 10 * 350},
        // Identification 1 + 12 + 76 bytes, writes 1 + 142 + 12 bytes, at 4800 Bd; 8 ms turnaround, 5 ms
        // to answer.
        {"reply-paced: wire, turnaround and answer", {1, 130, false, false, 4800, true}, 199 + 4 * 336},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EstimateWriteMs(c.input), c.ms) << c.what;
    }
}

} // namespace
