/*
 * Tests the expanders of a simulated family: which ones exist, the texts they answer, the commands
 * they accept and their separate firmware. SetExpandersPresent takes positions counted from 1, and
 * the tests expect position p to answer at 0x20 + p − 1, with its settings at expanders[p − 1]. A
 * text is read at 0x400000 plus its index. A command is a flagged write at 0x800000 onward, whose
 * payload is six characters followed by a word.
 */
#include "simulator/simulated_device_family.h"
#include "tests/simulator/tool_end.h"

#include <gtest/gtest.h>

namespace {

// Always asks for 72 bytes, the size of a text reply.
TelegramBytes ReadText(std::uint8_t expander, std::uint32_t address) {
    return BuildMemoryTelegram(expander, wire::kPcMemoryAddress, false, wire::kGroupMemory, address, 72);
}

// Sends the string's bytes without a terminating zero, with n equal to the string length, so a
// word one character short really arrives short.
TelegramBytes Command(std::uint8_t expander, std::uint32_t address, const std::string& data) {
    return BuildMemoryTelegram(expander, wire::kPcMemoryAddress, true, wire::kGroupMemory, address,
                               static_cast<int>(data.size()),
                               std::vector<std::uint8_t>(data.begin(), data.end()));
}

// Dereferences the decoded view without checking it, so the reply must already be known to decode.
std::string TextOfReply(const TelegramBytes& reply) {
    const auto view = DecodeMemoryTelegram(reply);
    return std::string(view->data.begin(), std::find(view->data.begin(), view->data.end(), 0));
}

// Sets positions 1 and 3, which the tests expect at 0x20 and 0x22, leaving 0x21 absent.
FamilyConfig PositionsOneAndThree() {
    FamilyConfig config;
    config.SetExpandersPresent({1, 3});
    return config;
}

} // namespace

// Text index i, read at 0x400000 + i, runs in this order: software, hardware, device id, serial
// number, production date. The device id of the unit at 0x22 is changed so that its config entry
// is the one compared.
TEST(SimulatedExpander, AnswersTheFiveTextsOfTheChainFromItsOwnAddressAndAbsentOnesStayQuiet) {
    FamilyConfig config = PositionsOneAndThree();
    config.expanders[2].deviceIdText = "ZRN350 - 3, hall B";
    SimulatedDeviceFamily family(config);
    ToolEnd tool(family);

    for (const std::uint8_t address : {0x20, 0x22}) {
        // Maps 0x20 to entry 0 and 0x22 to entry 2, the same index the device id was set through.
        const ExpanderConfig& expected = config.expanders[address - 0x20];
        const std::string texts[] = {expected.softwareText, expected.hardwareText, expected.deviceIdText,
                                     expected.serialNumberText, expected.productionDateText};
        for (std::uint32_t i = 0; i < 5; ++i) {
            const auto replies = tool.Exchange(ReadText(address, 0x400000 + i));
            ASSERT_EQ(replies.size(), 1u) << int(address) << " text " << i;
            const auto view = DecodeMemoryTelegram(replies[0]);
            EXPECT_EQ(view->source, address);
            EXPECT_EQ(view->group, wire::kGroupMemory);
            EXPECT_FALSE(view->dataFlag);
            EXPECT_EQ(view->address, 0x400000 + i);
            EXPECT_EQ(view->data.size(), 72u);
            EXPECT_EQ(TextOfReply(replies[0]), texts[i]);
        }
    }
    // An absent position neither answers nor exists in the family, and only the two present
    // expanders are listed.
    EXPECT_TRUE(tool.Exchange(ReadText(0x21, 0x400000)).empty());
    EXPECT_EQ(family.Expander(0x21), nullptr);
    EXPECT_EQ(family.Expanders().size(), 2u);
}

// Only the exact six characters together with "UpDate" in exactly that case start the new program;
// a start is answered with a flagged confirmation at the same address. A refused command gets no
// reply but is still logged as an UpdateStart with accepted false.
TEST(SimulatedExpander, StartsItsNewProgramOnlyForItsOwnSerialCharactersAndTheWordUpDate) {
    struct Case {
        const char* why;
        std::string data; // serial number "ZRN350-2024000001": characters 12-17 are "000001"
        bool started;
    };
    const Case cases[] = {
        {"right characters and word", "000001UpDate", true},
        {"another unit's characters", "000002UpDate", false},
        {"characters 11-16", "400000UpDate", false},
        {"word in other case", "000001Update", false},
        {"too short", "000001UpDat", false},
    };
    for (const Case& c : cases) {
        SimulatedDeviceFamily family;
        ToolEnd tool(family);
        const auto replies = tool.Exchange(Command(0x20, 0x800000, c.data));
        EXPECT_EQ(family.Expander(0x20)->UpdateStarts(), c.started ? 1 : 0) << c.why;
        ASSERT_EQ(replies.size(), c.started ? 1u : 0u) << c.why;
        if (c.started) {
            const auto view = DecodeMemoryTelegram(replies[0]);
            EXPECT_TRUE(view->dataFlag);
            EXPECT_EQ(view->address, 0x800000u);
        }
        const DeviceCommand& command = family.Expander(0x20)->Commands().back();
        EXPECT_EQ(command.kind, DeviceCommand::Kind::UpdateStart);
        EXPECT_EQ(command.accepted, c.started) << c.why;
    }
}

// "482731" is the code expected before "Reset" at 0x800001 and before "DefData" at 0x800002. A
// wrong code, or the right code with the word meant for the other address, is ignored and counts
// nothing.
TEST(SimulatedExpander, ResetsAndRestoresDefaultDataOnlyWithTheServiceCode) {
    SimulatedDeviceFamily family;
    ToolEnd tool(family);
    const SimulatedExpander& expander = *family.Expander(0x20);

    EXPECT_TRUE(tool.Exchange(Command(0x20, 0x800001, "111111Reset")).empty());
    EXPECT_TRUE(tool.Exchange(Command(0x20, 0x800002, "482731Reset")).empty()) << "the wrong word";
    EXPECT_EQ(expander.Resets() + expander.DefaultDataRestores(), 0);

    EXPECT_EQ(tool.Exchange(Command(0x20, 0x800001, "482731Reset")).size(), 1u);
    EXPECT_EQ(tool.Exchange(Command(0x20, 0x800002, "482731DefData")).size(), 1u);
    EXPECT_EQ(expander.Resets(), 1);
    EXPECT_EQ(expander.DefaultDataRestores(), 1);
}

// A 26-byte write to row 3 of the expander at 0x22 must land at byte 78 of that expander's
// firmware and leave the other expander and the controller empty.
TEST(SimulatedExpander, KeepsItsFirmwareApartFromTheControllersAndOtherExpanders) {
    SimulatedDeviceFamily family(PositionsOneAndThree());
    ToolEnd tool(family);
    const std::vector<std::uint8_t> data(26, 0x5A);
    const auto confirmations = tool.Exchange(
        BuildMemoryTelegram(0x22, wire::kPcMemoryAddress, true, wire::kGroupMemory, 3, 26, data));

    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(DecodeMemoryTelegram(confirmations[0])->source, 0x22);
    EXPECT_TRUE(std::ranges::equal(family.Expander(0x22)->Firmware().Bytes().subspan(3 * 26, 26), data));
    EXPECT_EQ(family.Expander(0x20)->Firmware().UsedLength(), 0u);
    EXPECT_EQ(family.Controller().Firmware().UsedLength(), 0u);
}
