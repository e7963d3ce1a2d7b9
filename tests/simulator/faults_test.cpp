/*
 * Sends identification reads through a SimulatedDeviceFamily with fault rules set, and compares
 * what reaches the tool with a run without faults. Exchange sends twelve requests one at a time,
 * advancing a ManualClock by lateDelayMs after each. It collects every raw byte, then lets a
 * TelegramAssembler pick out the intact telegrams. The family records each fault it applies as an
 * AppliedFault, so the tests can check which fault was applied and on which chance.
 */
#include "serial/manual_clock.h"
#include "simulator/family_report.h"
#include "simulator/hayes_modem.h"
#include "tests/simulator/tool_end.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// With a rule of Every(3), the twelve requests give chances 3, 6, 9 and 12, so four faults.
constexpr int kRequests = 12;

TelegramBytes IdentificationRead() {
    return BuildMemoryTelegram(0, wire::kPcMemoryAddress, false, wire::kGroupIdentification, 0, 64);
}

// Everything one scripted run of identification reads left on the tool's side of the line.
struct Outcome {
    std::vector<std::uint8_t> stream;
    std::vector<TelegramBytes> replies; // the intact telegrams in the stream
    int reads = 0;
    std::size_t delivered = 0; // requests that reached the controller
    std::vector<AppliedFault> applied;
};

// Builds a fresh family and clock for each call, so runs with equal configs start from the same
// state.
Outcome Exchange(const FaultConfig& faults) {
    ManualClock clock;
    FamilyConfig config;
    config.faults = faults;
    SimulatedDeviceFamily family(config, clock);
    ToolEnd tool(family);
    Outcome run;
    for (int i = 0; i < kRequests; ++i) {
        tool.Send(IdentificationRead());
        clock.Advance(faults.lateDelayMs);
        const std::vector<std::uint8_t> bytes = tool.ReadAll();
        run.stream.insert(run.stream.end(), bytes.begin(), bytes.end());
    }
    run.replies = TelegramAssembler().Feed(run.stream);
    run.reads = tool.Reads();
    run.delivered = family.Controller().Received().size();
    run.applied = family.Faults().Applied();
    return run;
}

// Counts only over the length both streams share, so bytes added at the end are not counted.
std::size_t DifferingBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

} // namespace

// The clean run fixes the baseline: twelve replies, a stream that is exactly those replies, and no
// faults. Each case then turns on one fault at Every(3) and must see exactly chances 3, 6, 9 and
// 12.
TEST(SimulatorFaults, EachHappensOnTheChancesItsRuleNamesAndNoOtherFaultDoes) {
    const Outcome clean = Exchange(FaultConfig{});
    ASSERT_EQ(clean.replies.size(), static_cast<std::size_t>(kRequests));
    ASSERT_EQ(clean.stream.size(), kRequests * clean.replies[0].size()) << "nothing but the replies";
    ASSERT_TRUE(clean.applied.empty());
    const std::size_t replyLength = clean.replies[0].size();

    struct Case {
        Fault fault;
        std::function<void(const Outcome&)> shows;
    };
    const Case cases[] = {
        {Fault::DropRequest,
         [&](const Outcome& run) {
             // Four of the twelve requests never reach the controller, so only eight replies come
             // back.
             EXPECT_EQ(run.delivered, 8u);
             EXPECT_EQ(run.replies.size(), 8u);
         }},
        {Fault::DuplicateReply,
         [&](const Outcome& run) {
             // Each of the four hit replies is sent twice, adding four reply lengths to the
             // stream.
             EXPECT_EQ(run.replies.size(), 16u);
             EXPECT_EQ(run.stream.size(), clean.stream.size() + 4 * replyLength);
         }},
        {Fault::CorruptByte,
         [&](const Outcome& run) {
             EXPECT_EQ(run.stream.size(), clean.stream.size());
             // One byte changed in each of four replies leaves the length the same, but those four
             // no longer assemble, which leaves eight.
             EXPECT_EQ(DifferingBytes(run.stream, clean.stream), 4u);
             EXPECT_EQ(run.replies.size(), 8u);
         }},
        {Fault::InsertGarbage,
         [&](const Outcome& run) {
             EXPECT_GT(run.stream.size(), clean.stream.size());
             // The garbage lengthens the stream, but the assembler still recovers the same twelve
             // replies.
             EXPECT_EQ(run.replies, clean.replies);
         }},
        {Fault::SplitReply,
         [&](const Outcome& run) {
             EXPECT_EQ(run.stream, clean.stream);
             // The bytes are unchanged, but each hit reply needs more reads, at least replyLength
             // / 4 − 1 extra each. With a 76-byte reply that is 4 × 18 = 72 extra reads.
             EXPECT_GE(run.reads, clean.reads + 4 * static_cast<int>(replyLength / 4 - 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FaultName(c.fault)));
        FaultConfig faults;
        faults.Rule(c.fault) = FaultRule::Every(3);
        const Outcome run = Exchange(faults);
        EXPECT_EQ(run.applied,
                  (std::vector<AppliedFault>{{c.fault, 3}, {c.fault, 6}, {c.fault, 9}, {c.fault, 12}}));
        c.shows(run);
    }
}

// With Every(2) the second reply is held for 500 ms. The third request, sent at 350 ms, is not
// hit, yet its reply waits behind the held one. Nothing arrives at 499 ms, and both replies arrive
// together at 500 ms.
TEST(SimulatorFaults, ALateReplyArrivesAfterTheRepeatedRequestAndAheadOfItsReply) {
    ManualClock clock;
    FamilyConfig config;
    config.faults.lateReply = FaultRule::Every(2);
    config.faults.lateDelayMs = 500;
    SimulatedDeviceFamily family(config, clock);
    ToolEnd tool(family);

    EXPECT_EQ(tool.Exchange(IdentificationRead()).size(), 1u);
    EXPECT_TRUE(tool.Exchange(IdentificationRead()).empty()) << "the second reply is late";
    clock.Advance(350);
    EXPECT_TRUE(tool.Exchange(IdentificationRead()).empty()) << "the repetition's reply queues behind it";
    clock.Advance(149);
    EXPECT_TRUE(tool.Replies().empty());
    clock.Advance(1);
    EXPECT_EQ(tool.Replies().size(), 2u);
}

// A connect delay of 0 gives CONNECT at once. With Every(2) on the carrier, the second request
// still reaches the controller, but the tool gets NO CARRIER instead of a reply and CD goes low.
// Without the rule the reply arrives and CD stays up.
TEST(SimulatorFaults, TheCarrierDropsRightAfterARequestCrossedTheLine) {
    for (const bool asked : {false, true}) {
        ManualClock clock;
        FamilyConfig config;
        if (asked) {
            config.faults.dropCarrier = FaultRule::Every(2);
        }
        config.modem.connectDelayMs = 0;
        config.modemLink.guardsDevices = false; // the line is tested here, not the login
        auto family = std::make_shared<SimulatedDeviceFamily>(config, clock);
        SimulatedHayesModem modem(family);
        ToolEnd tool(modem);
        modem.SetDtr(true);
        tool.SendText("ATDT1\r\n");
        ASSERT_EQ(tool.ReadText(), "ATDT1\r\r\nCONNECT 9600\r\n");

        EXPECT_EQ(tool.Exchange(IdentificationRead()).size(), 1u);
        tool.Send(IdentificationRead());
        const std::vector<std::uint8_t> after = tool.ReadAll();
        if (asked) {
            EXPECT_EQ(std::string(after.begin(), after.end()), "\r\nNO CARRIER\r\n");
        } else {
            EXPECT_EQ(TelegramAssembler().Feed(after).size(), 1u);
        }
        EXPECT_EQ((modem.Lines() & lsCD) == 0, asked);
        EXPECT_EQ(family->Controller().Received().size(), 2u) << "the request itself got through";
        EXPECT_EQ(family->Faults().Count(Fault::DropCarrier), asked ? 1u : 0u);
    }
}

// Five faults, each at chance 0.3: seed 42 twice must give the same faults, bytes and read count,
// and seed 43 a different list of faults.
TEST(SimulatorFaults, ARunRepeatsExactlyForItsSeed) {
    auto mixed = [](std::uint32_t seed) {
        FaultConfig faults;
        faults.seed = seed;
        for (Fault fault : {Fault::DropRequest, Fault::DuplicateReply, Fault::CorruptByte,
                            Fault::InsertGarbage, Fault::SplitReply}) {
            faults.Rule(fault) = FaultRule::WithProbability(0.3);
        }
        return faults;
    };
    const Outcome first = Exchange(mixed(42));
    const Outcome again = Exchange(mixed(42));
    const Outcome otherSeed = Exchange(mixed(43));

    EXPECT_FALSE(first.applied.empty());
    EXPECT_EQ(first.applied, again.applied);
    EXPECT_EQ(first.stream, again.stream);
    EXPECT_EQ(first.reads, again.reads);
    EXPECT_NE(first.applied, otherSeed.applied);
}

// Writes to rows 1 and 3 are the second and fourth chances, so each stores exactly one byte other
// than 0x5A. All four writes are confirmed, the count is 2, and the family report lists it under
// faults, applied, as "flawed-write".
TEST(SimulatorFaults, AFlawedWriteStoresOneWrongByteIsStillConfirmedAndIsReported) {
    ManualClock clock;
    FamilyConfig config;
    config.faults.flawedWrite = FaultRule::Every(2);
    SimulatedDeviceFamily family(config, clock);
    ToolEnd tool(family);
    const TelegramBytes data(26, 0x5A);
    for (std::uint32_t row = 0; row < 4; ++row) {
        const TelegramBytes write =
            BuildMemoryTelegram(0, wire::kPcMemoryAddress, true, wire::kGroupMemory, row, 26, data);
        EXPECT_EQ(tool.Exchange(write).size(), 1u) << "every write is confirmed";
        const auto stored = family.Controller().Firmware().Read(row, 26);
        const auto wrong = std::ranges::count_if(stored, [](std::uint8_t b) { return b != 0x5A; });
        EXPECT_EQ(wrong, row % 2 == 1 ? 1 : 0) << "row " << row;
    }
    // Reads are not writes: they take no chance of the fault.
    tool.Exchange(IdentificationRead());
    EXPECT_EQ(family.Faults().Count(Fault::FlawedWrite), 2u);
    EXPECT_EQ(FamilyReport(family)["faults"].toObject()["applied"].toObject(),
              (QJsonObject{{"flawed-write", 2}}));
}
