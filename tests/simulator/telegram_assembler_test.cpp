/*
 * Checks that `TelegramAssembler` pulls complete telegrams out of a byte stream however the stream
 * is split. The stream is three request telegrams, each behind its sync byte and followed by two
 * noise bytes. It is fed whole, then one byte at a time, then in random-sized pieces, and every
 * split must yield the same telegrams. A second test puts one damaged or cut-off telegram before a
 * good one and expects only the good one back, with some bytes counted as discarded.
 */
#include "simulator/telegram_assembler.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<TelegramBytes> Requests() {
    const std::uint8_t data[] = {1, 2, 3, 4};
    return {
        BuildMemoryTelegram(0x20, wire::kPcMemoryAddress, false, wire::kGroupMemory, 0x400000, 72),
        BuildMemoryTelegram(0x00, wire::kPcMemoryAddress, true, wire::kGroupMemory, 0x000100, 4, data),
        BuildParameterTelegram(0x14, wire::kPcParameterAddress, false, 3, 12),
    };
}

// Each telegram behind its sync byte, with two bytes of line noise after it.
std::vector<std::uint8_t> Stream(const std::vector<TelegramBytes>& telegrams) {
    std::vector<std::uint8_t> stream;
    for (const TelegramBytes& t : telegrams) {
        stream.push_back(wire::kSyncByte);
        stream.insert(stream.end(), t.begin(), t.end());
        stream.insert(stream.end(), {0x00, 0x55});
    }
    return stream;
}

std::vector<TelegramBytes> FeedInPieces(const std::vector<std::uint8_t>& stream,
                                        const std::vector<std::size_t>& cuts) {
    TelegramAssembler assembler;
    std::vector<TelegramBytes> found;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // Each piece runs from the previous cut to this one, so cuts must be ascending and no
        // larger than the stream size.
        auto got = assembler.Feed(std::span(stream).subspan(from, cut - from));
        found.insert(found.end(), got.begin(), got.end());
        from = cut;
    }
    // Feeds whatever follows the last cut; with no cuts at all, this is the whole stream.
    auto rest = assembler.Feed(std::span(stream).subspan(from));
    found.insert(found.end(), rest.begin(), rest.end());
    return found;
}

} // namespace

TEST(SimulatorTelegramAssembler, FindsTheSameTelegramsWholeByteByByteAndSplitAtRandomPoints) {
    const std::vector<TelegramBytes> expected = Requests();
    const std::vector<std::uint8_t> stream = Stream(expected);

    TelegramAssembler whole;
    EXPECT_EQ(whole.Feed(stream), expected);
    // Three telegrams, each with one sync byte and two noise bytes around it: 3 × 3 = 9.
    EXPECT_EQ(whole.DiscardedBytes(), 3u * 3u) << "the sync byte and two noise bytes of each telegram";

    std::vector<std::size_t> everyByte;
    // Cuts at 1 to size−1 split the stream into single bytes.
    for (std::size_t i = 1; i < stream.size(); ++i) {
        everyByte.push_back(i);
    }
    EXPECT_EQ(FeedInPieces(stream, everyByte), expected);

    // The fixed seed gives the same 50 sets of cuts on every run, so a failing round can be
    // reproduced.
    std::mt19937 generator(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::size_t> cuts;
        // Steps of 1 to 20 bytes, so pieces range from one byte to several telegrams.
        for (std::size_t at = 1 + generator() % 20; at < stream.size(); at += 1 + generator() % 20) {
            cuts.push_back(at);
        }
        EXPECT_EQ(FeedInPieces(stream, cuts), expected) << "round " << round;
    }
}

TEST(SimulatorTelegramAssembler, GivesUpDamagedTelegramsAndStillFindsTheNextOne) {
    const TelegramBytes good = Requests()[0];
    const TelegramBytes other = Requests()[2];
    // Takes the telegram by value and returns a changed copy, leaving `good` as it was.
    auto with = [](TelegramBytes t, std::size_t at, std::uint8_t value) {
        t[at] = value;
        return t;
    };
    auto join = [](std::initializer_list<TelegramBytes> parts) {
        std::vector<std::uint8_t> all;
        for (const TelegramBytes& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    struct Case {
        const char* why;
        std::vector<std::uint8_t> stream;
    };
    // These streams have no sync bytes. Each case puts damage of one kind directly before `other`,
    // which must still be found intact.
    const Case cases[] = {
        {"header check wrong", join({with(good, 5, good[5] ^ 0x01), other})},
        {"block check wrong", join({with(good, good.size() - 1, good.back() ^ 0x01), other})},
        {"start bytes in the noise right before it", join({TelegramBytes{0xA6, 0xA5, 0xA6}, other})},
        {"cut off by the next telegram", join({TelegramBytes(good.begin(), good.begin() + 8), other})},
    };
    for (const Case& c : cases) {
        TelegramAssembler assembler;
        EXPECT_EQ(assembler.Feed(c.stream), std::vector<TelegramBytes>{other}) << c.why;
        // Proves the damaged bytes were dropped rather than silently taken in.
        EXPECT_GT(assembler.DiscardedBytes(), 0u) << c.why;
    }
}
