/*
 * Checks the telegram builders, checks and decoders against byte-exact telegrams. Builders give
 * each telegram a header that ends in its own check and a block that ends in a block check. The
 * decoders are fed built telegrams whose header bytes are edited to look like received replies.
 * Two helpers turn integer lists and letter ranges into TelegramBytes, so expected telegrams read
 * as written.
 */
#include "protocol/telegram.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The cast keeps only the low 8 bits of each value, so lists can be written as plain ints.
TelegramBytes Bytes(std::initializer_list<int> values) {
    TelegramBytes out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Inclusive range, so 'A' to 'P' gives 16 bytes.
TelegramBytes Letters(char first, char last) {
    TelegramBytes out;
    for (char c = first; c <= last; ++c) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

struct WorkedExample {
    const char* what;
    TelegramBytes built;
    TelegramBytes expected;
};

TEST(TelegramFormat, WorkedExamplesByteForByte) {
    // In the memory examples the six-byte header ends in its check. The block then holds n and
    // three little-endian address bytes, so a read block is 5 bytes long. The write adds its 4
    // data bytes and the CRC 0xD6 ahead of the final block check.
    const WorkedExample examples[] = {
        {"memory read of 72 bytes at 0x400000 from expander 0x20",
         BuildMemoryTelegram(0x20, 0xF0, false, wire::kGroupMemory, 0x400000, 72),
         Bytes({0xA6, 0x20, 0xF0, 0x5A, 0x03, 0xED, 0x48, 0x00, 0x00, 0x40, 0x78})},
        {"memory write of 01 02 03 04 at 0x000100 of the controller",
         BuildMemoryTelegram(0x00, 0xF0, true, wire::kGroupMemory, 0x000100, 4, Bytes({1, 2, 3, 4})),
         Bytes({0xA6, 0x00, 0xF0, 0xDA, 0x08, 0x88, 0x04, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0xD6,
                0x1B})},
        {"identification read of the controller",
         BuildMemoryTelegram(0x00, 0xF0, false, wire::kGroupIdentification, 0x000000, 64),
         Bytes({0xA6, 0x00, 0xF0, 0x4A, 0x03, 0x1D, 0x40, 0x00, 0x00, 0x00, 0xC0})},
        {"parameter read of entry 12 of destination 20, access bits 3",
         BuildParameterTelegram(0x14, 0x3F, false, 3, 12),
         Bytes({0xA5, 0x14, 0x3F, 0x02, 0x06, 0x70, 0x00, 0x00, 0x90})},
        {"parameter write of entry 8 of destination 20, access bits 1, the letters A to P",
         BuildParameterTelegram(0x14, 0x3F, true, 1, 8, Letters('A', 'P')),
         Bytes({0xA5, 0x14, 0x3F, 0x12, 0xF6, 0xB0, 0x08, 0x00, 0x41, 0x42, 0x43, 0x44, 0x45,
                0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0xC0})},
    };
    for (const WorkedExample& example : examples) {
        EXPECT_EQ(example.built, example.expected) << example.what;
    }
}

TEST(TelegramFormat, ChecksAndCrcAgainstTheirReferenceValues) {
    constexpr std::string_view text = "123456789";
    const TelegramBytes digits(text.begin(), text.end());
    // "123456789" is the usual check input for CRC parameters; 0xD6 is the CRC byte of the write
    // example, taken over its block up to the CRC.
    EXPECT_EQ(Crc8(digits), 0xA1);
    EXPECT_EQ(Crc8(Bytes({0x04, 0x00, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04})), 0xD6);
    // The five header bytes sum to 531, whose low byte is 0x13, and 0x100 - 0x13 = 0xED, the sixth
    // header byte of the read example; a zero sum stays 0.
    EXPECT_EQ(NegatedByteSum(Bytes({0xA6, 0x20, 0xF0, 0x5A, 0x03})), 0xED);
    EXPECT_EQ(NegatedByteSum(Bytes({0x00, 0x00})), 0x00);
    EXPECT_TRUE(SumsToZero(Bytes({0xA6, 0x20, 0xF0, 0x5A, 0x03, 0xED})));
}

TEST(TelegramFormat, MemoryTelegramLengthsAndTheDataLimit) {
    const TelegramBytes data(255, 0x5A);
    // A read carries no data, so even n = 255 leaves it at the 11 bytes of the read examples.
    EXPECT_EQ(BuildMemoryTelegram(0, 0xF0, false, wire::kGroupMemory, 0, 255).size(), 11u);
    const TelegramBytes largest = BuildMemoryTelegram(0, 0xF0, true, wire::kGroupMemory, 0x123456, 243, data);
    // 6 header bytes, n and 3 address bytes, 243 data bytes, the CRC and the block check make 255
    // in all.
    EXPECT_EQ(largest.size(), 255u);
    EXPECT_EQ(largest[4], 243 + 4);
    // One more data byte would make 256. A data buffer shorter than n is refused as well.
    EXPECT_THROW(BuildMemoryTelegram(0, 0xF0, true, wire::kGroupMemory, 0, 244, data), TelegramError);
    EXPECT_THROW(BuildMemoryTelegram(0, 0xF0, true, wire::kGroupMemory, 0, 10, Bytes({1, 2})), TelegramError);
}

TEST(TelegramFormat, ParameterTelegramsOnlyForMappedEntries) {
    // Refused in turn: an entry not mapped for destination 0x15, entry 15 of destination 20, 3
    // data bytes for entry 8, which takes 16 as in the last worked example, and access bits 4,
    // where the examples use 1 and 3.
    EXPECT_THROW(BuildParameterTelegram(0x15, 0x3F, false, 1, 7), TelegramError);
    EXPECT_THROW(BuildParameterTelegram(0x14, 0x3F, false, 1, 15), TelegramError);
    EXPECT_THROW(BuildParameterTelegram(0x14, 0x3F, true, 1, 8, Letters('A', 'C')), TelegramError);
    EXPECT_THROW(BuildParameterTelegram(0x14, 0x3F, false, 4, 7), TelegramError);
    const auto ringCount = FindParameterEntry(0x14, 14);
    ASSERT_TRUE(ringCount.has_value());
    EXPECT_EQ(ringCount->address, 0x0060);
    EXPECT_EQ(ringCount->length, 1);
}

TEST(TelegramFormat, TheBlockCheckCoversTheCrcByte) {
    TelegramBytes t = BuildMemoryTelegram(0, 0xF0, true, wire::kGroupMemory, 0x100, 4, Bytes({1, 2, 3, 4}));
    // The lambda takes a fresh span at each call, so it sees the edits below; the block starts at
    // byte 6, right after the header.
    const auto block = [&t] { return std::span<const std::uint8_t>(t).subspan(6); };
    ASSERT_TRUE(SumsToZero(block()));

    t[14] ^= 0x01; // the CRC byte alone
    EXPECT_FALSE(SumsToZero(block()));

    // A wrong CRC with a block check made to match is accepted: the receiver checks only the sums.
    t.back() = NegatedByteSum(std::span<const std::uint8_t>(t).subspan(6, t.size() - 7));
    EXPECT_TRUE(SumsToZero(block()));
    const auto view = DecodeMemoryTelegram(t);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->address, 0x100u);
    EXPECT_EQ(TelegramBytes(view->data.begin(), view->data.end()), Bytes({1, 2, 3, 4}));
}

TEST(TelegramFormat, DecodingAReceivedMemoryTelegram) {
    // A read-back reply: data flag 0 but header length n + 4, so the bytes read stand in the block.
    TelegramBytes reply =
        BuildMemoryTelegram(0xF0, 0x00, true, wire::kGroupMemory, 0x000102, 3, Bytes({7, 8, 9}));
    reply[2] = 0x80; // bit 7 of the source is not part of the address
    // Byte 3 becomes the bare group plus reply kind 1, dropping the data flag that the write build
    // set.
    reply[3] = static_cast<std::uint8_t>(wire::kGroupMemory | 0x01);
    const auto view = DecodeMemoryTelegram(reply);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->source, 0);
    EXPECT_EQ(view->group, wire::kGroupMemory);
    EXPECT_FALSE(view->dataFlag);
    EXPECT_EQ(view->replyKind, 1);
    EXPECT_FALSE(view->IsPrompt());
    EXPECT_EQ(view->n, 3);
    EXPECT_EQ(view->address, 0x000102u);
    EXPECT_EQ(TelegramBytes(view->data.begin(), view->data.end()), Bytes({7, 8, 9}));

    // A confirmation without data carries no bytes, whatever n says.
    const auto confirmation =
        DecodeMemoryTelegram(BuildMemoryTelegram(0xF0, 0, false, wire::kGroupMemory, 5, 130));
    ASSERT_TRUE(confirmation.has_value());
    EXPECT_TRUE(confirmation->data.empty());
    EXPECT_EQ(confirmation->n, 130);
}

TEST(TelegramFormat, DecodingAReceivedParameterTelegram) {
    TelegramBytes reply = BuildParameterTelegram(0x14, 0x3F, true, 1, 7, Bytes({3}));
    reply[1] = 0x3F;
    // Byte 2 becomes 0x80 | 0x14, and masking bit 7 leaves source 20.
    reply[2] = 0x94; // routed like source 20
    // The edits change the header sum, so its check byte is recomputed from the first four bytes.
    reply[4] = NegatedByteSum(std::span<const std::uint8_t>(reply).first(4));
    const auto view = DecodeParameterTelegram(reply);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->source, 20);
    EXPECT_EQ(view->e, 1);
    EXPECT_TRUE(view->writeFlag);
    EXPECT_EQ(view->accessBits, 1);
    // The decoded address is the one the builder placed for entry 7 of destination 20.
    EXPECT_EQ(view->address, 0x004F);
    EXPECT_EQ(TelegramBytes(view->data.begin(), view->data.end()), Bytes({3}));

    // A prompt carries no meaningful address or access bits: they read as 0.
    TelegramBytes prompt = Bytes({0xA5, 0x3F, 0x00, 0x82, 0x00, 0x65, 0x4F, 0x00, 0x00});
    prompt[4] = NegatedByteSum(std::span<const std::uint8_t>(prompt).first(4));
    const auto promptView = DecodeParameterTelegram(prompt);
    ASSERT_TRUE(promptView.has_value());
    EXPECT_TRUE(promptView->IsPrompt());
    EXPECT_EQ(promptView->address, 0);
    EXPECT_EQ(promptView->accessBits, 0);
}

TEST(TelegramFormat, StartBytesAndToolDestinations) {
    // Every byte value is tried, so any destination or start byte gained or lost by the predicates
    // fails here.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        EXPECT_EQ(IsToolDestination(byte), (b >= 55 && b <= 63) || b == 191 || b == 240) << b;
        EXPECT_EQ(IsTelegramStart(byte), b == 0xA5 || b == 0xA6) << b;
    }
    // The block length is the header length byte plus 2 for both kinds: 3 gives 5, and 0x12 = 18
    // gives 20, matching the blocks of the worked examples.
    EXPECT_EQ(BlockLength(Bytes({0xA6, 0xF0, 0x00, 0x5A, 0x03})), 5u);
    EXPECT_EQ(BlockLength(Bytes({0xA5, 0x3F, 0x14, 0x12})), 20u);
}

} // namespace
