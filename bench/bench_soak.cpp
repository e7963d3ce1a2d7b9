// A soak of seeded write runs under every fault of the line at once (drops, duplicates, late and corrupted
// replies, garbage, split replies, flawed writes where a read-back can find them), in-process on an instant
// line and a manual clock: every packet length, both sending modes, read-back on and off, controller and
// expander. Prints how many runs ended with the firmware area exact, how many reported success although it
// was not (must be 0), how many did not end, and the repetitions per sub-page.
//
// Usage: bench_soak [seeds]   (9 by default: 9 x 24 combinations = 216 runs)
#include "tests/e2e/update_rig.h"
#include "update/page_layout.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Tally {
    int runs = 0;
    int exact = 0;
    int wrongSuccess = 0;
    int unfinished = 0;
    long transmissions = 0;
    long subPages = 0;
};

FaultConfig AllFaults(std::uint32_t seed, bool readBack) {
    FaultConfig f;
    f.seed = seed;
    f.dropRequest = FaultRule::WithProbability(0.15);
    f.duplicateReply = FaultRule::WithProbability(0.2);
    f.lateReply = FaultRule::WithProbability(0.15);
    f.corruptByte = FaultRule::WithProbability(0.15);
    f.insertGarbage = FaultRule::WithProbability(0.2);
    f.splitReply = FaultRule::WithProbability(0.3);
    // Without a read-back nothing can notice a byte stored wrong; that is what read-back is for.
    if (readBack) {
        f.flawedWrite = FaultRule::WithProbability(0.1);
    }
    return f;
}

// The firmware area as the layout places the image: what a run must leave behind.
bool AreaIsExact(const FirmwareArea& area, const TBlockList& pages, int packetLength) {
    const TPageLayout layout(packetLength, static_cast<int>(pages.size()), 0);
    const auto bytes = area.Bytes();
    for (int p = 0; p < layout.PageCount(); ++p) {
        for (int s = 0; s < layout.SubPagesPerPage(); ++s) {
            const QByteArray expected = layout.SubPageData(pages, p, s);
            const std::size_t at = layout.AddressOf(p, s) * TPageLayout::kRowSize;
            if (at + static_cast<std::size_t>(expected.size()) > bytes.size() ||
                !std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
                return false;
            }
        }
    }
    return true;
}

void RunOnce(Tally& tally, std::uint32_t seed, int packetLength, bool byPrompts, bool verify, bool expander) {
    FamilyConfig config;
    const bool readBack = verify && !expander;
    config.faults = AllFaults(seed, readBack);
    if (byPrompts) {
        config.prompts = {250, PromptKind::Memory};
    }
    UpdateRig rig(config, packetLength);
    long transmissions = 0;
    rig.engine.SetTransmitObserver([&](auto) { ++transmissions; });
    rig.window.devicePosition = expander ? 1 : 0;
    rig.window.checked[Control::Chk_VerifikujZapis] = verify;
    rig.engine.SetSendingMode(byPrompts ? SendingMode::ByPrompt : SendingMode::ByPc);
    rig.ChooseImage(ImageBytes(3, static_cast<int>(seed)));
    rig.update.Btn_ZapsatProgramClick();
    const TBlockList pages = rig.update.PageList();
    const bool ended = byPrompts ? rig.RunByPrompts(200000) : rig.RunByPcTicks(20000);
    const bool succeeded =
        rig.window.BoxTexts().contains(QStringLiteral("Program byl úpěšně nahrán do regulátoru!"));
    const FirmwareArea& area =
        expander ? rig.family->Expander(0x20)->Firmware() : rig.family->Controller().Firmware();
    const bool exact = AreaIsExact(area, pages, packetLength);
    ++tally.runs;
    tally.exact += exact ? 1 : 0;
    tally.wrongSuccess += succeeded && !exact ? 1 : 0;
    tally.unfinished += ended ? 0 : 1;
    tally.transmissions += transmissions;
    tally.subPages +=
        static_cast<long>(pages.size()) * (TPageLayout::kPageOnWire / packetLength) * (readBack ? 2 : 1);
}

} // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 9;
    Tally tally;
    for (std::uint32_t seed = 1; seed <= static_cast<std::uint32_t>(seeds); ++seed) {
        for (int length : {26, 52, 130}) {
            for (bool byPrompts : {false, true}) {
                for (bool verify : {true, false}) {
                    for (bool expander : {false, true}) {
                        RunOnce(tally, seed, length, byPrompts, verify, expander);
                    }
                }
            }
        }
    }
    std::printf("soak: %d write runs under every fault at once\n", tally.runs);
    std::printf("  firmware area exact          %d (%.1f %%)\n", tally.exact,
                100.0 * tally.exact / tally.runs);
    std::printf("  success reported wrongly     %d (must be 0)\n", tally.wrongSuccess);
    std::printf("  runs that did not end        %d\n", tally.unfinished);
    std::printf("  transmissions per exchange   %.2f (1.00 on a clean line)\n",
                static_cast<double>(tally.transmissions) / static_cast<double>(tally.subPages));
    return tally.wrongSuccess == 0 ? 0 : 1;
}
