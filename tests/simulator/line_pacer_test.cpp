#include "simulator/line_pacer.h"

#include "serial/manual_clock.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The simulated port and modem wake only for what the pacer says is due. A byte that came through after its
// taker last looked is due at once: reported as nothing, it waited for a poll that a port without polling
// never makes, and the telegram stood still on the line.
TEST(LinePacer, AByteThroughButNotTakenIsDueAtOnce) {
    ManualClock clock{0xFFFFFFF0u};
    LinePacer pacer(clock);
    pacer.SetBaud(9600); // about 1.04 ms a byte
    EXPECT_EQ(pacer.MsUntilNextThrough(), std::nullopt) << "nothing pushed";

    const std::array<std::uint8_t, 3> bytes{0xA5, 0x01, 0x02};
    pacer.Push(bytes);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 2u);
    EXPECT_EQ(pacer.MsUntilAllThrough(), 4u);

    clock.Advance(2);
    EXPECT_EQ(pacer.Ready(), 1u);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 0u) << "the first byte is through and still waits";
    EXPECT_EQ(pacer.Take(1), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(pacer.MsUntilNextThrough(), 1u);

    clock.Advance(5);
    EXPECT_EQ(pacer.MsUntilNextThrough(), 0u);
    EXPECT_EQ(pacer.MsUntilAllThrough(), std::nullopt) << "every byte pushed is through";
    EXPECT_EQ(pacer.Take(8).size(), 2u);
    EXPECT_EQ(pacer.MsUntilNextThrough(), std::nullopt);
}

} // namespace
