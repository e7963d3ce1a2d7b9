/*
 * Drives whole firmware updates through UpdateRig against the simulated family and judges each run
 * by its results. The device's firmware area is compared with ExpectedFirmware of the chosen
 * image, and the window's log with ExpectedLog; box texts, gauge and button states are checked as
 * well. The runs cover controller writes over packet lengths, page counts, verification and
 * sending modes, an expander write, the same controller run under injected line faults, cancelled
 * and repeated runs, identification and update start, and replies handed over while a message box
 * is open.
 */
#include "tests/e2e/expected_firmware.h"
#include "tests/e2e/update_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// The log of a run without mismatches, worked out from the layout rules.
QStringList ExpectedLog(int imagePages, int packetLength) {
    // The area holds the image pages plus one parity page.
    const int count = imagePages + 1;
    // Sub-pages per 260-byte page: 10 at length 26, 5 at 52, 2 at 130.
    const int perPage = 260 / packetLength;
    // Addresses count 26-byte rows: 1 row a packet at length 26, 2 at 52, 5 at 130.
    const int rows = packetLength / 26;
    // Maps page and sub-page to a row address through the slot order of ExpectedFirmware. Pages 1
    // to N-1 fill slots 0 to N-2, page 0 takes slot count-2 and the parity page the last slot.
    // Example with 2 image pages and length 130: count 3, so page 0 is in slot 1 and address(0,1)
    // = 5 × (1×2+1) = 15.
    const auto address = [&](int p, int s) {
        const int slot = p == 0 ? count - 2 : (p == count - 1 ? count - 1 : p - 1);
        return rows * (slot * perPage + s);
    };
    QStringList log{QStringLiteral("Zahájen zápis programu do regulátoru")};
    for (int p = 0; p < count; ++p) {
        for (int s = 0; s < perPage; ++s) {
            log << QStringLiteral("potvrzeni zapisu:%1 %2 %3").arg(address(p, s)).arg(p).arg(s);
            // Moving past the last sub-page of a page goes to sub-page 0 of the next page.
            const int nextP = s + 1 == perPage ? p + 1 : p;
            const int nextS = s + 1 == perPage ? 0 : s + 1;
            if (nextP < count) {
                // "dalsi zapis" carries the address just confirmed but the next page and sub-page.
                // It is not logged after the last sub-page of the parity page.
                log << QStringLiteral("dalsi zapis:%1 %2 %3").arg(address(p, s)).arg(nextP).arg(nextS);
            }
        }
    }
    log << QStringLiteral("Zápis programu do regulátoru úspěšně dokončen");
    return log;
}

struct RunCase {
    int packetLength;
    int pages;
    bool verify;
    bool byPrompts;
};

// Gives names such as "L52_10pages_verify_prompts", made only of letters, digits and underscores.
std::string Name(const RunCase& c) {
    return "L" + std::to_string(c.packetLength) + "_" + std::to_string(c.pages) + "pages_" +
           (c.verify ? "verify" : "noverify") + (c.byPrompts ? "_prompts" : "_pctick");
}

class ControllerRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ControllerRun, TheDeviceEndsWithExactlyTheImage) {
    const RunCase c = GetParam();
    FamilyConfig config;
    if (c.byPrompts) {
        // Prompts come every 250 ms and are the only thing that moves the queue in this mode.
        config.prompts = {250, PromptKind::Memory};
    }
    UpdateRig rig(config, c.packetLength);
    const QByteArray image = ImageBytes(c.pages);
    rig.ChooseImage(image);
    rig.window.checked[Control::Chk_VerifikujZapis] = c.verify;
    rig.update.Btn_ZapsatProgramClick();
    // Both loops return true once the write is no longer running, and false if their step limit
    // runs out first.
    ASSERT_TRUE(c.byPrompts ? rig.RunByPrompts() : rig.RunByPcTicks());

    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(image));
    EXPECT_EQ(rig.window.log, ExpectedLog(c.pages, c.packetLength));
    EXPECT_EQ(rig.window.BoxTexts(), QStringList{"Program byl úpěšně nahrán do regulátoru!"});
    // For example, length 26 with 10 pages gives 10 × 11 = 110 sub-pages, so the gauge maximum is
    // 114 and it stops at 111.
    const int subPages = 260 / c.packetLength * (c.pages + 1);
    EXPECT_EQ(rig.window.gaugeMax, subPages + 4);
    EXPECT_EQ(rig.window.gaugeProgress, subPages + 1);
    EXPECT_FALSE(rig.window.IsVisible(Control::Gau_Prubeh));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_FALSE(rig.window.IsEnabled(Control::Btn_Prerusit));

    const auto& heard = rig.family->Controller().Received();
    // Memory-group telegrams without the data flag are read-back requests.
    const auto reads = std::count_if(heard.begin(), heard.end(), [](const TelegramBytes& t) {
        const auto v = DecodeMemoryTelegram(t);
        return v && v->group == wire::kGroupMemory && !v->dataFlag;
    });
    EXPECT_EQ(reads > 0, c.verify) << "read-backs happen exactly when verification is on";
}

std::vector<RunCase> AllRunCases() {
    std::vector<RunCase> cases;
    for (int length : {26, 52, 130}) {
        for (int pages : {1, 2, 10}) {
            for (bool verify : {false, true}) {
                for (bool byPrompts : {false, true}) {
                    cases.push_back({length, pages, verify, byPrompts});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ControllerRun, ::testing::ValuesIn(AllRunCases()),
                         [](const auto& info) { return Name(info.param); });

TEST(ExpanderRun, TheChainFillsTheLabelsAndNothingIsReadBack) {
    FamilyConfig config;
    config.SetExpandersPresent({3});
    UpdateRig rig(config, 130);
    const QByteArray image = ImageBytes(2);
    rig.ChooseImage(image);
    // Position 3 selects the expander that the family holds under 34.
    rig.window.devicePosition = 3;
    rig.update.Btn_ZapsatProgramClick();
    ASSERT_TRUE(rig.RunByPcTicks());

    const SimulatedExpander* expander = rig.family->Expander(34);
    ASSERT_NE(expander, nullptr);
    EXPECT_EQ(FirmwareOf(expander->Firmware()), ExpectedFirmware(image));
    EXPECT_EQ(rig.window.InfoLabelText(InfoLabel::Software), QStringLiteral("ZRN350 SW 1.17"));
    EXPECT_EQ(rig.window.InfoLabelText(InfoLabel::IdZarizeni), QStringLiteral("ZRN350 - 3"));
    EXPECT_EQ(rig.window.InfoLabelText(InfoLabel::VyrobniCislo), QStringLiteral("ZRN350-2024000003"));
    EXPECT_EQ(rig.window.InfoLabelText(InfoLabel::DatumVyroby), QStringLiteral("2024-03-13"));
    // No request without the data flag below 0x400000 may reach the expander, so none of its
    // firmware is read back.
    for (const TelegramBytes& t : expander->Received()) {
        const auto v = DecodeMemoryTelegram(t);
        EXPECT_FALSE(v->address < 0x400000 && !v->dataFlag) << "an expander was read back";
    }
    // 2 image pages at length 130 give 3 pages of 2 sub-pages each, 6 in all. Unlike the
    // controller run, the gauge stops at the sub-page count itself.
    EXPECT_EQ(rig.window.gaugeProgress, 2 * 3);
    EXPECT_EQ(rig.window.log, ExpectedLog(2, 130));
}

// --- Faults ---

struct FaultCase {
    // Used in the instance name and in failure messages.
    const char* name;
    // Switches on the fault rules of this case in a FaultConfig.
    void (*configure)(FaultConfig&);
};

class RunUnderFaults : public ::testing::TestWithParam<std::tuple<FaultCase, unsigned>> {};

// In the tick pacing and in reply-paced sending alike.
TEST_P(RunUnderFaults, TheFirmwareAreaIsStillExact) {
    const auto& [fault, seed] = GetParam();
    FamilyConfig config;
    // The seed also varies the image contents below.
    config.faults.seed = seed;
    fault.configure(config.faults);
    for (bool verify : {true, false}) {
        // Without a read-back nothing can notice a byte the device stored wrong.
        if (!verify) {
            // Passes run verify first, so clearing the flawed-write rule affects only the second,
            // unverified pass of the shared config.
            config.faults.flawedWrite = {};
        }
        for (bool replyPaced : {false, true}) {
            SCOPED_TRACE(replyPaced ? "reply-paced" : "tick pacing");
            // Each pass gets a fresh rig built from its own copy of the config.
            UpdateRig rig(config, 52);
            rig.replyPaced = replyPaced;
            const QByteArray image = ImageBytes(3, static_cast<int>(seed));
            rig.ChooseImage(image);
            rig.window.checked[Control::Chk_VerifikujZapis] = verify;
            rig.update.Btn_ZapsatProgramClick();
            ASSERT_TRUE(replyPaced ? rig.RunByMilliseconds() : rig.RunByPcTicks())
                << fault.name << " seed " << seed;
            EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(image)) << fault.name;
            EXPECT_EQ(rig.window.BoxTexts(), QStringList{"Program byl úpěšně nahrán do regulátoru!"})
                << fault.name;
            EXPECT_EQ(rig.window.log.back(), QStringLiteral("Zápis programu do regulátoru úspěšně dokončen"));
        }
    }
}

// Six faults alone and one case with all of them together. The combined case adds flawed writes at
// lower rates; with seeds 1 to 3 this makes 21 instances.
const FaultCase kFaults[] = {
    {"drop", [](FaultConfig& f) { f.dropRequest = FaultRule::WithProbability(0.3); }},
    {"duplicate", [](FaultConfig& f) { f.duplicateReply = FaultRule::WithProbability(0.5); }},
    {"late", [](FaultConfig& f) { f.lateReply = FaultRule::WithProbability(0.3); }},
    {"corrupt", [](FaultConfig& f) { f.corruptByte = FaultRule::WithProbability(0.3); }},
    {"garbage", [](FaultConfig& f) { f.insertGarbage = FaultRule::WithProbability(0.5); }},
    {"split", [](FaultConfig& f) { f.splitReply = FaultRule::WithProbability(0.7); }},
    {"all",
     [](FaultConfig& f) {
         f.dropRequest = FaultRule::WithProbability(0.15);
         f.duplicateReply = FaultRule::WithProbability(0.2);
         f.lateReply = FaultRule::WithProbability(0.15);
         f.corruptByte = FaultRule::WithProbability(0.15);
         f.insertGarbage = FaultRule::WithProbability(0.2);
         f.splitReply = FaultRule::WithProbability(0.3);
         f.flawedWrite = FaultRule::WithProbability(0.1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Faults, RunUnderFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaults), ::testing::Values(1u, 2u, 3u)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_seed" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(RunUnderFaults, AFlawedWriteIsFoundByTheReadBackAndWrittenAgain) {
    FamilyConfig config;
    // Every seventh write is stored wrong.
    config.faults.flawedWrite = FaultRule::Every(7);
    UpdateRig rig(config, 130);
    const QByteArray image = ImageBytes(3);
    rig.ChooseImage(image);
    rig.update.Btn_ZapsatProgramClick();
    ASSERT_TRUE(rig.RunByPcTicks());

    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(image));
    const QStringList errors = rig.window.log.filter(QStringLiteral("Chyba zápisu"));
    // Each flawed write must give exactly one "Chyba zápisu" line, however many the family
    // counted.
    EXPECT_EQ(static_cast<std::size_t>(errors.size()), rig.family->Faults().Count(Fault::FlawedWrite));
    // The seventh write, page 3 sub-page 0, is the first flawed one.
    ASSERT_FALSE(errors.isEmpty());
    // At length 130 a page has 2 sub-pages, so writes 1 to 6 cover pages 0 to 2. Page 3 is the
    // parity page of the 3-page image, and the page is shown with four digits.
    EXPECT_EQ(errors.first(), QStringLiteral("Chyba zápisu (stránka/podstránka):0003/0"));
    const int at = static_cast<int>(rig.window.log.indexOf(errors.first()));
    // The line after the error must be a new confirmation of the same sub-page's rewrite.
    EXPECT_TRUE(rig.window.log.at(at + 1).startsWith(QStringLiteral("potvrzeni zapisu:")))
        << "the sub-page is written again";
}

// --- Cancel and repeated runs ---

// The request at the head of the queue, if it is one of the run's firmware requests: a write (true) or a
// read-back (false).
std::optional<bool> HeadIsWrite(const TKomunikace& engine) {
    // An empty queue has no head to judge.
    if (engine.TelegramCount() == 0) {
        return std::nullopt;
    }
    const TelegramBytes bytes = engine.Queue().front();
    const auto head = DecodeMemoryTelegram(bytes);
    // Telegrams that do not decode as memory telegrams, or belong to another group, are not
    // firmware requests of the run.
    if (!head || head->group != wire::kGroupMemory) {
        return std::nullopt;
    }
    // The data flag marks a write; without it the request is a read-back.
    return head->dataFlag;
}

// Cancelled with a request on the line whose reply comes late, the run ignores that reply, sends nothing
// more, and a new run starts again from page 0 and completes.
TEST(CancelAndRepeat, ACancelledRunIgnoresLateRepliesAndASecondRunCompletes) {
    const struct {
        const char* what;
        bool cancelDuringWrite;
    } cases[] = {{"during a write", true}, {"during the read-back", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FamilyConfig config;
        // Every reply is late, so the request at the head is still waiting for its reply when the
        // cancel comes.
        config.faults.lateReply = FaultRule::Always();
        UpdateRig rig(config, 130);
        int routed = 0;
        // Counts the telegrams the dispatch routes, so that the late reply can be shown to arrive.
        rig.dispatch.SetTelegramRoutedHandler([&] { ++routed; });
        const QByteArray image = ImageBytes(2);
        rig.ChooseImage(image);
        // The read-back case relies on verification being on by default.
        ASSERT_TRUE(rig.window.IsChecked(Control::Chk_VerifikujZapis));
        rig.update.Btn_ZapsatProgramClick();
        // At sub-page 1, so that a restart from page 0 shows: its request has gone out and its reply is late.
        const auto& heard = rig.family->Controller().Received();
        // The request has gone out when the last telegram the controller heard equals the one
        // still at the head of the queue.
        const auto inFlight = [&] {
            return rig.update.WriteSubPage() == 1 && HeadIsWrite(rig.engine) == c.cancelDuringWrite &&
                   !heard.empty() && heard.back() == rig.engine.Queue().front();
        };
        for (int ticks = 0; !inFlight(); ++ticks) {
            ASSERT_LT(ticks, 100) << "the request never went out";
            rig.PcTick();
        }

        rig.update.Btn_PrerusitClick();
        EXPECT_EQ(rig.engine.TelegramCount(), 0) << "the queue is emptied";
        EXPECT_EQ(rig.window.log.back(), QStringLiteral("Zápis programu do regulátoru přerušen uživatelem"));
        const QStringList logAtCancel = rig.window.log;
        const std::size_t heardAtCancel = heard.size();
        // Taken at the cancel so that the ten ticks after it can be compared against these values.
        const int routedAtCancel = routed;
        for (int i = 0; i < 10; ++i) {
            rig.PcTick();
        }
        EXPECT_GT(routed, routedAtCancel) << "the late reply arrived";
        EXPECT_EQ(rig.window.log, logAtCancel) << "and was ignored";
        EXPECT_EQ(heard.size(), heardAtCancel) << "nothing was sent after the cancel";

        // Again on the same line, without reopening the port.
        rig.update.Btn_ZapsatProgramClick();
        ASSERT_TRUE(rig.RunByPcTicks());
        // Only the lines logged after the cancel, which must form a complete run from page 0.
        const QStringList secondRun = rig.window.log.mid(logAtCancel.size());
        EXPECT_EQ(secondRun, ExpectedLog(2, 130)) << "from page 0 to the end";
        EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(image));
    }
}

TEST(CancelAndRepeat, ASecondRunAfterACompletedOneCompletes) {
    FamilyConfig config;
    UpdateRig rig(config, 130);
    rig.ChooseImage(ImageBytes(1));
    rig.update.Btn_ZapsatProgramClick();
    ASSERT_TRUE(rig.RunByPcTicks());
    // A second image of a different size and contents replaces the first one.
    const QByteArray second = ImageBytes(2, 9);
    rig.ChooseImage(second);
    rig.update.Btn_ZapsatProgramClick();
    ASSERT_TRUE(rig.RunByPcTicks());
    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(second));
    // One success box for each of the two runs.
    EXPECT_EQ(rig.window.BoxTexts().size(), 2);
}

TEST(CancelAndRepeat, ChangingTheDeviceDuringARunKeepsItsTarget) {
    FamilyConfig config;
    config.SetExpandersPresent({1, 2});
    UpdateRig rig(config, 130);
    const QByteArray image = ImageBytes(1);
    rig.ChooseImage(image);
    rig.window.devicePosition = 1;
    rig.update.Btn_ZapsatProgramClick();
    // One tick lets the run begin with position 1 before the position changes.
    rig.PcTick();
    rig.window.devicePosition = 2;
    ASSERT_TRUE(rig.RunByPcTicks());
    EXPECT_EQ(FirmwareOf(rig.family->Expander(32)->Firmware()), ExpectedFirmware(image));
    // The expander at position 2 must stay untouched.
    EXPECT_EQ(rig.family->Expander(33)->Firmware().UsedLength(), 0u);
}

// --- Identification and the update start ---

TEST(DeviceInfo, AnInfoOnlyChainEndsWithTheButtonsBackAndADuplicatedDateStartsNothing) {
    FamilyConfig config;
    config.SetExpandersPresent({3});
    // Every reply arrives twice.
    config.faults.duplicateReply = FaultRule::Always();
    UpdateRig rig(config, 130);
    rig.window.devicePosition = 3;
    rig.update.Btn_NactiInfoClick();
    // The first queued telegram is addressed to 34, the expander at position 3.
    EXPECT_EQ(rig.engine.Queue().front()[1], 34);
    ASSERT_TRUE(rig.DrainByPcTicks());
    // Extra ticks after the queue is empty let the duplicated replies arrive.
    for (int i = 0; i < 5; ++i) {
        rig.PcTick();
    }
    EXPECT_EQ(rig.window.InfoLabelText(InfoLabel::DatumVyroby), QStringLiteral("2024-03-13"));
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_ZapsatProgram));
    EXPECT_TRUE(rig.window.log.isEmpty()) << "no write may start";
    // A duplicated date reply must not start a write.
    EXPECT_EQ(rig.family->Expander(34)->Firmware().WriteCount(), 0u);
}

TEST(DeviceInfo, UpdateStartWithYesStartsTheProgramAndWithNoSendsNothing) {
    FamilyConfig config;
    config.SetExpandersPresent({2});
    UpdateRig rig(config, 130);
    rig.window.devicePosition = 2;
    rig.window.confirmAnswers = {false};
    rig.update.Btn_SpustitUpdateClick();
    // Answering no to the confirmation queues nothing.
    EXPECT_EQ(rig.engine.TelegramCount(), 0);

    rig.window.confirmAnswers = {true};
    rig.update.Btn_SpustitUpdateClick();
    ASSERT_TRUE(rig.DrainByPcTicks());
    const SimulatedExpander* expander = rig.family->Expander(33);
    EXPECT_EQ(expander->UpdateStarts(), 1);
    const DeviceCommand& command = expander->Commands().back();
    EXPECT_EQ(std::string(command.data.begin(), command.data.end()), "000002UpDate");
    EXPECT_EQ(rig.window.BoxTexts().back(), QStringLiteral("Update programu spuštěn"));
}

TEST(DeviceInfo, AShortSerialNumberSendsNoUpdateStart) {
    FamilyConfig config;
    config.SetExpandersPresent({2});
    // This expander gets a short serial number text.
    config.expanders[1].serialNumberText = "ZRN-12";
    UpdateRig rig(config, 130);
    rig.window.devicePosition = 2;
    rig.window.confirmAnswers = {true};
    rig.update.Btn_SpustitUpdateClick();
    ASSERT_TRUE(rig.DrainByPcTicks());
    EXPECT_EQ(rig.family->Expander(33)->UpdateStarts(), 0);
    EXPECT_EQ(rig.window.BoxTexts().back(), QStringLiteral("Výrobní číslo zařízení je příliš krátké!"));
    // The file button is enabled again after the refusal.
    EXPECT_TRUE(rig.window.IsEnabled(Control::Btn_Soubor));
}

} // namespace

namespace {

// --- Replies that arrive while a box is open ---

// A box opened by a reply handler runs an event loop in which more replies arrive. With the log failing, the
// first read-back mismatch opens a box; a duplicated read-back delivered inside it must be judged against the
// rewrite already queued, or the sub-page is queued twice and the run hangs or skips ahead.
TEST(RepliesInsideABox, ADuplicatedReadBackAfterAMismatchCannotDisturbTheRun) {
    FamilyConfig config;
    // Every third write is flawed, so a 3-page run at length 130 has at least two mismatches.
    config.faults.flawedWrite = FaultRule::Every(3);
    config.faults.duplicateReply = FaultRule::Always();
    UpdateRig rig(config, 130);
    int repliesInsideBoxes = 0;
    // Inside the box: what the dispatch still holds, then whatever the port has, as the box's event loop
    // would hand them over.
    rig.window.onShow = [&] {
        // Checked before anything is handed over, so only boxes opened while a reply was pending
        // count.
        const bool waiting = !rig.dispatch.ReceiveBuffer().empty() || rig.family->Available() > 0;
        // What the dispatch already holds goes out first, then whatever is still at the port, in
        // the order a box's event loop would hand them over.
        rig.dispatch.DispatchReceived();
        rig.PollAll();
        repliesInsideBoxes += waiting ? 1 : 0;
    };
    const QByteArray image = ImageBytes(3);
    rig.ChooseImage(image);
    rig.update.Btn_ZapsatProgramClick();
    // From here on: the box opens inside the reply handler of the first mismatch.
    rig.window.logWorks = false;
    // A sub-page queued twice would hang the run, and the 500-tick limit turns that into a
    // failure.
    ASSERT_TRUE(rig.RunByPcTicks(500));

    EXPECT_EQ(FirmwareOf(rig.family->Controller().Firmware()), ExpectedFirmware(image));
    EXPECT_GT(repliesInsideBoxes, 0) << "no reply was delivered while a box was open";
    const QStringList boxes = rig.window.BoxTexts();
    EXPECT_GE(rig.family->Faults().Count(Fault::FlawedWrite), 2u);
    // The log failure box must appear once per run, even though several mismatches each try to
    // log.
    EXPECT_EQ(boxes.count(QStringLiteral("Chyba při zápisu do logovacího souboru!")), 1)
        << "a log that cannot be written is told once a run";
    EXPECT_EQ(boxes.last(), QStringLiteral("Program byl úpěšně nahrán do regulátoru!"));
    // Nothing is left queued; a sub-page queued twice would still be waiting here.
    EXPECT_EQ(rig.engine.TelegramCount(), 0);
}

} // namespace
