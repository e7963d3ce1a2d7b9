/*
 * Drives one simulated controller through a ToolEnd and checks both the decoded replies and the
 * family's own state: firmware bytes, the command log and the prompt count. Read and Write build
 * the request telegrams, and Text cuts a zero-padded text field. Each test builds its own
 * SimulatedDeviceFamily, so no state carries over between tests. The prompt tests pass a
 * ManualClock, so time moves only when the test advances it.
 */
#include "serial/manual_clock.h"
#include "simulator/simulated_device_family.h"
#include "tests/simulator/tool_end.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Every request in these tests names this address, and every reply is expected to carry it as its
// source.
constexpr std::uint8_t kController = wire::kControllerAddress;

// Builds a read, with the data flag false and no payload, asking for n bytes at address in
// whichever group the caller names.
TelegramBytes Read(std::uint8_t group, std::uint32_t address, int n) {
    return BuildMemoryTelegram(kController, wire::kPcMemoryAddress, false, group, address, n);
}

// Builds a write, with the data flag true, always in the memory group, with n taken from the size
// of data.
TelegramBytes Write(std::uint32_t address, const std::vector<std::uint8_t>& data) {
    return BuildMemoryTelegram(kController, wire::kPcMemoryAddress, true, wire::kGroupMemory, address,
                               static_cast<int>(data.size()), data);
}

// Keeps the bytes before the first zero; a field with no zero comes back whole, because std::find
// then returns the end.
std::string Text(std::span<const std::uint8_t> field) {
    return std::string(field.begin(), std::find(field.begin(), field.end(), 0));
}

} // namespace

// The 64-byte identification block is read as four 16-byte fields: software, hardware, serial
// number and a last one expected to be empty.
TEST(SimulatedController, AnswersTheIdentificationReadWithItsConfiguredBlock) {
    FamilyConfig config;
    config.controller.softwareText = "SW 9.99";
    config.controller.hardwareText = "HW 7";
    config.controller.serialNumberText = "0123456789ABCDEF"; // fills its field: no zero behind it
    SimulatedDeviceFamily family(config);
    ToolEnd tool(family);

    const auto replies = tool.Exchange(Read(wire::kGroupIdentification, 0x000000, 64));

    ASSERT_EQ(replies.size(), 1u);
    // Byte 1 of a telegram is its destination, so this checks that the reply is sent back to the
    // tool's side.
    EXPECT_TRUE(IsToolDestination(replies[0][1]));
    const auto reply = DecodeMemoryTelegram(replies[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->source, kController);
    EXPECT_EQ(reply->group, wire::kGroupIdentification);
    EXPECT_FALSE(reply->dataFlag);
    EXPECT_EQ(reply->replyKind, 1);
    EXPECT_EQ(reply->address, 0x000000u);
    EXPECT_EQ(reply->n, 64);
    ASSERT_EQ(reply->data.size(), 64u);
    EXPECT_EQ(Text(reply->data.subspan(0, 16)), "SW 9.99");
    EXPECT_EQ(Text(reply->data.subspan(16, 16)), "HW 7");
    // Compared as raw bytes 32 to 47, because the serial number uses up all sixteen and no
    // terminating zero is expected in the field.
    EXPECT_EQ(std::string(reply->data.begin() + 32, reply->data.begin() + 48), "0123456789ABCDEF");
    EXPECT_EQ(Text(reply->data.subspan(48, 16)), "");
}

// An address here is a row of 26 bytes, so the lengths 130, 52 and 26 cover 5, 2 and 1 rows. Row
// 95 starts at byte 95 × 26 = 2470.
TEST(SimulatedController, StoresEachWriteAtItsRowConfirmsItAndReadsItBack) {
    SimulatedDeviceFamily family;
    ToolEnd tool(family);
    // The three packet lengths the tool may use, at addresses a write run produces.
    for (const auto& [length, row] : {std::pair{130, 95u}, {52, 2558u}, {26, 7u}}) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
        // The fill starts at the row truncated to a byte: 2558 gives 254, 255, 0, 1 and so on.
        // Each case therefore stores a different pattern.
        std::iota(data.begin(), data.end(), static_cast<std::uint8_t>(row));

        const auto confirmations = tool.Exchange(Write(row, data));
        ASSERT_EQ(confirmations.size(), 1u) << length;
        const auto confirmation = DecodeMemoryTelegram(confirmations[0]);
        EXPECT_EQ(confirmation->group, wire::kGroupMemory);
        EXPECT_TRUE(confirmation->dataFlag);
        EXPECT_EQ(confirmation->address, row);
        EXPECT_TRUE(confirmation->data.empty()) << "a confirmation does not echo the written bytes";

        // Looks straight into the controller's firmware at row × 26, so the test does not depend
        // on the read path alone.
        const auto held = family.Controller().Firmware().Bytes().subspan(row * 26, data.size());
        EXPECT_TRUE(std::ranges::equal(held, data)) << length;

        const auto readBacks = tool.Exchange(Read(wire::kGroupMemory, row, length));
        ASSERT_EQ(readBacks.size(), 1u);
        const auto readBack = DecodeMemoryTelegram(readBacks[0]);
        EXPECT_FALSE(readBack->dataFlag);
        EXPECT_EQ(readBack->address, row);
        EXPECT_TRUE(std::ranges::equal(readBack->data, data)) << length;
    }
    // Only the three writes are logged; the memory reads of the loop add no command.
    EXPECT_EQ(family.Controller().Commands().size(), 3u);
}

// A 52-byte write needs two rows, so starting at the last row would run one row past the end. A
// 64-byte read at 0x10 would end at 80, past the 64-byte block. Neither request gets an answer.
// The rejected write is still logged, with accepted false, and nothing is stored.
TEST(SimulatedController, KeepsQuietAboutMemoryItDoesNotHave) {
    SimulatedDeviceFamily family;
    ToolEnd tool(family);
    const std::vector<std::uint8_t> data(52, 0xAB);

    EXPECT_TRUE(tool.Exchange(Write(FirmwareArea::kRows - 1, data)).empty()) << "runs past the area's end";
    EXPECT_TRUE(tool.Exchange(Read(wire::kGroupIdentification, 0x000010, 64)).empty()) << "past the block";
    EXPECT_EQ(family.Controller().Firmware().UsedLength(), 0u);
    ASSERT_EQ(family.Controller().Commands().size(), 1u);
    EXPECT_FALSE(family.Controller().Commands()[0].accepted);
}

// Prompts are due at 300, 600 and 900 ms. Advancing 299 gives none, one more ms gives the first,
// and 600 more give the other two, three in all. The kind decides whether a prompt is a memory or
// a parameter telegram, and which tool address sits in byte 1.
TEST(SimulatedController, PromptsAtItsPeriodInTheConfiguredKind) {
    for (const PromptKind kind : {PromptKind::Memory, PromptKind::Parameter}) {
        // Starting 256 ms before the 32-bit wrap makes the first prompt fall after it, so the
        // period has to be measured across the wrap.
        ManualClock clock(0xFFFFFF00); // across the clock's wrap
        FamilyConfig config;
        config.prompts = {300, kind};
        SimulatedDeviceFamily family(config, clock);
        ToolEnd tool(family);

        clock.Advance(299);
        EXPECT_TRUE(tool.Replies().empty());
        clock.Advance(1);
        auto prompts = tool.Replies();
        clock.Advance(600);
        const auto later = tool.Replies();
        prompts.insert(prompts.end(), later.begin(), later.end());

        ASSERT_EQ(prompts.size(), 3u);
        for (const TelegramBytes& prompt : prompts) {
            if (kind == PromptKind::Memory) {
                const auto view = DecodeMemoryTelegram(prompt);
                ASSERT_TRUE(view);
                EXPECT_TRUE(view->IsPrompt());
                EXPECT_EQ(view->source, kController);
                EXPECT_EQ(prompt[1], wire::kPcMemoryAddress);
            } else {
                const auto view = DecodeParameterTelegram(prompt);
                ASSERT_TRUE(view);
                EXPECT_TRUE(view->IsPrompt());
                EXPECT_EQ(view->source, kController);
                EXPECT_EQ(prompt[1], wire::kPcParameterAddress);
            }
        }
        EXPECT_EQ(family.PromptsSent(), 3u);
    }
}

// A default FamilyConfig sets no prompt period, so even a minute of clock time produces no bytes.
TEST(SimulatedController, DoesNotPromptWithoutAPeriod) {
    ManualClock clock;
    SimulatedDeviceFamily family(FamilyConfig{}, clock);
    ToolEnd tool(family);
    clock.Advance(60'000);
    EXPECT_TRUE(tool.ReadAll().empty());
}
