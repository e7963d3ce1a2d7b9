/*
 * Tests drive a simulated modem-link unit through a tool end attached to a simulated device
 * family, sending parameter telegrams from the PC to the unit and decoding the one reply, if any.
 * The fixture builds a family with two AT command records, an expander count of 4 and a ring count
 * of 2. The tests then check login, status writes, guarded parameter writes, the identification
 * and settings reads, a 2.11 unit without ring count, and a password change. A login at entry 0
 * must come first: status writes at entry 1 count only after it, and other writes only once status
 * has granted write enable.
 */
#include "simulator/simulated_device_family.h"
#include "tests/simulator/tool_end.h"
#include "tests/support/device_replies.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint8_t kUnit = wire::kModemLinkAddress;

// The boolean marks a write, as the reply's writeFlag in the tests shows; access bits and entry
// pick what is written.
TelegramBytes WriteEntry(int entry, std::uint8_t access, const std::vector<std::uint8_t>& data) {
    return BuildParameterTelegram(kUnit, wire::kPcParameterAddress, true, access, entry, data);
}

TelegramBytes ReadEntry(int entry, std::uint8_t access) {
    return BuildParameterTelegram(kUnit, wire::kPcParameterAddress, false, access, entry);
}

class SimulatedModemLinkUnitTest : public ::testing::Test {
protected:
    // Keeps every reply in replies_ and expects at most one; an empty list means the unit stayed
    // silent, which the tests read as a refusal. The reply must be addressed back to the PC's
    // parameter address before it is decoded.
    std::optional<ParameterTelegramView> Ask(const TelegramBytes& request) {
        replies_ = tool_.Exchange(request);
        EXPECT_LE(replies_.size(), 1u);
        if (replies_.empty()) {
            return std::nullopt;
        }
        EXPECT_EQ(replies_[0][1], wire::kPcParameterAddress);
        return DecodeParameterTelegram(replies_[0]);
    }
    // The password padded to 8 bytes; an ASSERT in a void helper returns only from the helper, so
    // the calling test goes on after a failed login.
    void LogIn() { ASSERT_TRUE(Ask(WriteEntry(0, 2, TextField("KDT350MD", 8)))); }
    // Tests use 7 to grant write enable with bypass; 6 keeps bypass but withdraws write enable.
    void SetStatus(std::uint8_t status) { ASSERT_TRUE(Ask(WriteEntry(1, 3, {status}))); }

    // Members initialise in declaration order, so config_ is complete before family_ is built from
    // it, and unit_ and tool_ refer to that family.
    FamilyConfig config_ = [] {
        FamilyConfig config;
        config.modemLink.command1Record = AtCommandRecord("ATZ");
        config.modemLink.command2Record = AtCommandRecord("AT&F&C1&D2S0=1X4");
        config.modemLink.expanderCount = 4;
        config.modemLink.ringCount = 2;
        return config;
    }();
    SimulatedDeviceFamily family_{config_};
    const SimulatedModemLinkUnit& unit_ = family_.ModemLinkUnit();
    ToolEnd tool_{family_};
    std::vector<TelegramBytes> replies_;
};

} // namespace

TEST_F(SimulatedModemLinkUnitTest, AnswersALoginWithOkOrARefusal) {
    struct Case {
        const char* why;
        std::vector<std::uint8_t> password;
        bool accepted;
    };
    // The cases run in turn on one unit, so login state follows the latest attempt: after the
    // right password, the prefix logs the unit out again.
    const Case cases[] = {
        {"the wrong password", TextField("KDT350ME", 8), false},
        {"an untouched data area", TextField("", 8), false},
        {"the password", TextField("KDT350MD", 8), true},
        {"a prefix of it", TextField("KDT350", 8), false},
    };
    for (const Case& c : cases) {
        const auto reply = Ask(WriteEntry(0, 2, c.password));
        ASSERT_TRUE(reply) << c.why;
        EXPECT_EQ(reply->source, kUnit);
        EXPECT_EQ(reply->accessBits, 2);
        EXPECT_TRUE(reply->writeFlag);
        EXPECT_EQ(reply->address, 0x0000);
        ASSERT_GE(reply->data.size(), 2u);
        EXPECT_EQ(std::string(reply->data.begin(), reply->data.begin() + 2) == "OK", c.accepted) << c.why;
        EXPECT_EQ(unit_.LoggedIn(), c.accepted) << c.why;
    }
    // One logged command per login attempt, four in all.
    EXPECT_EQ(unit_.Commands().size(), 4u);
}

TEST_F(SimulatedModemLinkUnitTest, TakesStatusWritesOnlyAfterALoginAndReportsTheStatusItHolds) {
    auto statusAfterWriting = [this](std::uint8_t value) {
        const auto reply = Ask(WriteEntry(1, 3, {value}));
        EXPECT_TRUE(reply);
        EXPECT_EQ(reply->accessBits, 3);
        EXPECT_EQ(reply->address, 0x0000);
        EXPECT_EQ(reply->e, 1);
        return reply->data[0];
    };
    // Before login the write is ignored and the unit still reports status 0.
    EXPECT_EQ(statusAfterWriting(7), 0) << "no login yet";
    EXPECT_FALSE(unit_.WriteEnabled());

    LogIn();
    EXPECT_EQ(statusAfterWriting(7), 7);
    EXPECT_TRUE(unit_.WriteEnabled());
    EXPECT_TRUE(unit_.Bypass());
    EXPECT_EQ(statusAfterWriting(6), 6) << "write access withdrawn, bypass kept";
    EXPECT_FALSE(unit_.WriteEnabled());

    // Dropping the link clears both login and status.
    family_.LinkDropped();
    EXPECT_FALSE(unit_.LoggedIn());
    EXPECT_EQ(unit_.Status(), 0);
}

TEST_F(SimulatedModemLinkUnitTest, RefusesParameterWritesWithoutWriteEnableByNotAnswering) {
    LogIn();
    // Without write enable the unit sends no reply, keeps the old value and logs the command as
    // not accepted.
    EXPECT_FALSE(Ask(WriteEntry(7, 1, {9})));
    EXPECT_EQ(unit_.ExpanderCount(), 4);
    EXPECT_FALSE(unit_.Commands().back().accepted);

    SetStatus(7);
    const auto reply = Ask(WriteEntry(7, 1, {9}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->writeFlag);
    EXPECT_EQ(reply->accessBits, 1);
    EXPECT_EQ(reply->address, 0x004F);
    EXPECT_EQ(std::vector<std::uint8_t>(reply->data.begin(), reply->data.end()),
              std::vector<std::uint8_t>{9});
    EXPECT_EQ(unit_.ExpanderCount(), 9);

    // Sixteen bytes at entry 10 fill the first half of command record 2, the same half the reads
    // below return for entry 10.
    const std::vector<std::uint8_t> half(16, 0x41);
    ASSERT_TRUE(Ask(WriteEntry(10, 1, half)));
    EXPECT_TRUE(std::ranges::equal(unit_.CommandRecord(2).first(16), half));
}

TEST_F(SimulatedModemLinkUnitTest, AnswersTheReadsOfTheModemSettingsChain) {
    // Pads to 32 bytes so each record splits into two 16-byte halves; the 8-byte ATZ record gains
    // 24 zeros.
    auto padded = [](std::vector<std::uint8_t> record) {
        record.resize(32, 0);
        return record;
    };
    const std::vector<std::uint8_t> record1 = padded(AtCommandRecord("ATZ"));
    const std::vector<std::uint8_t> record2 = padded(AtCommandRecord("AT&F&C1&D2S0=1X4"));
    struct Case {
        int entry;
        std::uint8_t access;
        std::uint16_t address;
        std::vector<std::uint8_t> data;
    };
    // Entries 8 to 11 step their addresses by 0x10, one half record each.
    const Case cases[] = {
        {12, 3, 0x0000, TextField("SW 2.12 MLINK350", 16)},
        {13, 3, 0x0011, TextField("HW1.03    PCB42", 16)},
        {7, 1, 0x004F, {4}},
        {14, 1, 0x0060, {2}},
        {8, 1, 0x0008, {record1.begin(), record1.begin() + 16}},
        {9, 1, 0x0018, {record1.begin() + 16, record1.end()}},
        {10, 1, 0x0028, {record2.begin(), record2.begin() + 16}},
        {11, 1, 0x0038, {record2.begin() + 16, record2.end()}},
    };
    for (const Case& c : cases) {
        const auto reply = Ask(ReadEntry(c.entry, c.access));
        ASSERT_TRUE(reply) << "entry " << c.entry;
        EXPECT_FALSE(reply->writeFlag);
        EXPECT_EQ(reply->accessBits, c.access);
        EXPECT_EQ(reply->address, c.address);
        EXPECT_EQ(std::vector<std::uint8_t>(reply->data.begin(), reply->data.end()), c.data)
            << "entry " << c.entry;
    }
}

// Before 2.12 the unit has no ring count: nothing that touches its byte is answered, the rest is as ever.
TEST(SimulatedModemLinkUnit211, SaysSoInItsTextAndHasNoRingCount) {
    // Bytes 3 to 6 of the identification text carry the version; entry 14, the ring count, gets no
    // reply while entries 7 and 11 still do.
    FamilyConfig config;
    config.modemLink = ModemLinkUnitConfig::Software211();
    SimulatedDeviceFamily family(config);
    ToolEnd tool(family);
    const auto identification = tool.Exchange(ReadEntry(12, 3));
    ASSERT_EQ(identification.size(), 1u);
    const auto texts = DecodeParameterTelegram(identification[0])->data;
    EXPECT_EQ(std::string(texts.begin() + 3, texts.begin() + 7), "2.11");
    EXPECT_TRUE(tool.Exchange(ReadEntry(14, 1)).empty());
    EXPECT_EQ(tool.Exchange(ReadEntry(7, 1)).size(), 1u);
    EXPECT_EQ(tool.Exchange(ReadEntry(11, 1)).size(), 1u);
}

TEST_F(SimulatedModemLinkUnitTest, ChangesItsPasswordOnlyWithWriteEnableAndNeverReadsItOut) {
    LogIn();
    // Before write enable a password write gets no reply, and a read of entry 6 is never answered.
    EXPECT_FALSE(Ask(WriteEntry(6, 1, TextField("NEWPASS1", 8))));
    EXPECT_FALSE(Ask(ReadEntry(6, 1)));

    SetStatus(7);
    const auto confirmation = Ask(WriteEntry(6, 1, TextField("NEWPASS1", 8)));
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->accessBits, 1);
    EXPECT_EQ(confirmation->address, 0x0000);
    // The confirmation carries only zero bytes, so the new password is not echoed.
    EXPECT_TRUE(std::ranges::all_of(confirmation->data, [](std::uint8_t b) { return b == 0; }));

    // After the link drops, the new password is the one that logs in.
    family_.LinkDropped();
    const auto login = Ask(WriteEntry(0, 2, TextField("NEWPASS1", 8)));
    EXPECT_EQ(std::string(login->data.begin(), login->data.begin() + 2), "OK");
}

TEST(SimulatorConfig, AtCommandRecordHasLengthTextLineEndMarkerAndCheckByte) {
    // The leading 5 counts the three letters plus CR and LF.
    EXPECT_EQ(AtCommandRecord("ATZ"), (std::vector<std::uint8_t>{5, 'A', 'T', 'Z', 13, 10, 2, 0xF8}));
}
