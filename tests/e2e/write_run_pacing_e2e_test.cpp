// Whole write runs on a line paced at 4800 Bd, 10 bits a byte both ways, the rig serving the port a
// millisecond at a time as the event loop does: how the tick, the prompts and reply-paced sending move a run,
// and that nothing goes out twice on a clean line.
#include "tests/e2e/expected_firmware.h"
#include "tests/e2e/update_rig.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPages = 2;

struct RunKind {
    int packetLength;
    bool verify;
};

std::size_t SubPages(int packetLength) {
    return static_cast<std::size_t>(260 / packetLength * (kPages + 1));
}

// The identification read, then one write per sub-page and, with verification, one read-back.
std::size_t Needed(const RunKind& r) {
    return 1 + SubPages(r.packetLength) * (r.verify ? 2 : 1);
}

void Start(UpdateRig& rig, const RunKind& r) {
    rig.ChooseImage(ImageBytes(kPages));
    rig.window.checked[Control::Chk_VerifikujZapis] = r.verify;
    rig.update.Btn_ZapsatProgramClick();
}

// The tick pacing: each telegram leaves at the first tick after the previous one's reply was handled, which
// the reply decides, not a poll. Every exchange fits in one 350 ms tick, the devices confirming a write
// with its address alone: the longest, at L = 130, are a write and its confirmation (1 + 142 + 12 bytes) and
// a read-back (1 + 12 + 142 bytes), 323 ms each at 4800 Bd.
TEST(PacedLine, EachTickCarriesTheNextTelegramAsSoonAsItsReplyIsInAndNothingGoesTwice) {
    const RunKind runs[] = {{26, false}, {26, true}, {52, false}, {52, true}, {130, false}, {130, true}};
    for (const RunKind& run : runs) {
        SCOPED_TRACE(testing::Message() << "L " << run.packetLength << (run.verify ? ", verify" : ""));
        UpdateRig rig({}, run.packetLength, LinePacing::LineRate);
        Start(rig, run);
        ASSERT_TRUE(rig.RunByMilliseconds());

        EXPECT_EQ(rig.family->ReceivedTelegrams().size(), Needed(run)) << "a telegram went out twice";
        ASSERT_EQ(rig.transmissions.size(), Needed(run));
        EXPECT_EQ(MsElapsed(rig.transmissions.front(), rig.transmissions.back()),
                  (Needed(run) - 1) * UpdateRig::kSendTickMs)
            << "a tick passed although the reply was in";
        EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(ImageBytes(kPages)));
    }
}

// "Dle výzvy" with the controller prompting every 250 ms: a prompt comes more than 200 ms after a write of
// 130 bytes, long before its answer can have been handled (323 ms). It must not repeat the write.
TEST(PacedLine, APromptDoesNotRepeatATelegramWhoseAnswerCannotYetHaveCome) {
    FamilyConfig config;
    config.prompts = {250, PromptKind::Memory};
    const RunKind run{130, false};
    UpdateRig rig(config, run.packetLength, LinePacing::LineRate);
    rig.engine.SetSendingMode(SendingMode::ByPrompt);
    Start(rig, run);
    ASSERT_TRUE(rig.RunByMilliseconds());
    EXPECT_EQ(rig.family->ReceivedTelegrams().size(), Needed(run)) << "a prompt repeated a telegram";
    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(ImageBytes(kPages)));
}

// A request the devices never heard: at L = 52 its answer is overdue 321 ms after it left, so the very next
// tick sends it again, and the run still moves one telegram a tick.
TEST(PacedLine, ATelegramWhoseAnswerIsOverdueGoesAgainAtTheNextTick) {
    FamilyConfig config;
    config.faults.dropRequest = FaultRule::Every(4);
    const RunKind run{52, true};
    UpdateRig rig(config, run.packetLength, LinePacing::LineRate);
    Start(rig, run);
    ASSERT_TRUE(rig.RunByMilliseconds());

    const std::size_t dropped = rig.family->Faults().Count(Fault::DropRequest);
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(rig.family->ReceivedTelegrams().size(), Needed(run) + dropped);
    ASSERT_EQ(rig.transmissions.size(), Needed(run) + dropped);
    EXPECT_EQ(MsElapsed(rig.transmissions.front(), rig.transmissions.back()),
              (rig.transmissions.size() - 1) * UpdateRig::kSendTickMs)
        << "a tick without a transmission: the repetition waited too long";
    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(ImageBytes(kPages)));
}

// Reply-paced sending: each telegram leaves once the reply to the previous one is in and the line has
// turned round (three byte times at 4800 Bd, 6.25 ms: the seventh millisecond reading, the first past it),
// never sooner and without waiting for a tick; none goes out twice.
TEST(PacedLine, ReplyPacedRunsSendEachTelegramOnceTheTurnaroundAfterTheReply) {
    constexpr std::uint32_t kGuardMs = 7;
    for (const RunKind& run : {RunKind{26, true}, RunKind{52, false}, RunKind{130, true}}) {
        SCOPED_TRACE(testing::Message() << "L " << run.packetLength << (run.verify ? ", verify" : ""));
        UpdateRig rig({}, run.packetLength, LinePacing::LineRate);
        rig.replyPaced = true;
        std::vector<MsTime> replies;
        rig.dispatch.SetTelegramRoutedHandler([&] { replies.push_back(rig.clock.Now()); });
        Start(rig, run);
        ASSERT_TRUE(rig.RunByMilliseconds());

        EXPECT_EQ(rig.family->ReceivedTelegrams().size(), Needed(run)) << "a telegram went out twice";
        ASSERT_EQ(rig.transmissions.size(), Needed(run));
        ASSERT_EQ(replies.size(), Needed(run));
        for (std::size_t i = 1; i < rig.transmissions.size(); ++i) {
            EXPECT_LT(MsElapsed(rig.transmissions[i - 1], replies[i - 1]),
                      MsElapsed(rig.transmissions[i - 1], rig.transmissions[i]))
                << "telegram " << i << " left before the reply to the one before";
            EXPECT_EQ(MsElapsed(replies[i - 1], rig.transmissions[i]), kGuardMs) << "telegram " << i;
        }
        EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(ImageBytes(kPages)));
    }
}

} // namespace
