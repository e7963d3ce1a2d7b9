/*
 * Tests TSha1 against published and boundary digests, split input, and its start-add-finish cycle.
 * A hash must be started before adding or finishing. Finish writes the 20-byte digest and wipes,
 * so the next message needs another Start. A repeated Start also discards anything added before
 * it.
 */
#include "hex_bytes.h"
#include "secret/cipher_errors.h"
#include "secret/sha1.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using Digest = std::array<std::uint8_t, TSha1::kDigestBytes>;

// Digest of one message as uppercase hex, in the order Start, AddText, Finish that the hash needs.
std::string Sha1Hex(const QByteArray& message) {
    TSha1 hash;
    Digest digest{};
    hash.Start();
    hash.AddText(message);
    hash.Finish(digest);
    return ToHex(digest);
}

struct Sha1Vector {
    const char* source;
    QByteArray message;
    const char* digest;
};

} // namespace

TEST(Sha1, PublishedAndBoundaryVectors) {
    const Sha1Vector vectors[] = {
        {"FIPS 180-1 appendix A", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"FIPS 180-1 appendix B", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {"empty message", "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        // Lengths around the padding boundary, digests from another implementation.
        {"55 bytes: length fits the first block", QByteArray(55, 'a'),
         "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {"56 bytes: length needs a second block", QByteArray(56, 'a'),
         "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {"63 bytes", QByteArray(63, 'a'), "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {"64 bytes: exactly one block", QByteArray(64, 'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {"65 bytes", QByteArray(65, 'a'), "11655326C708D70319BE2610E8A57D9A5B959D3B"},
        {"120 bytes", QByteArray(120, 'a'), "F34C1488385346A55709BA056DDD08280DD4C6D6"},
        {"the stored-secret pass phrase", "KVMR", "C8527DC0542101CC44EF7E08BBB9C67D4A738D2A"},
    };
    for (const auto& v : vectors) {
        // Digests compare as uppercase hex, the form the vectors are written in.
        EXPECT_EQ(Sha1Hex(v.message), v.digest) << v.source;
    }
}

TEST(Sha1, OneMillionLettersA) {
    // FIPS 180-1 appendix C, fed in pieces of 1000 bytes.
    TSha1 hash;
    hash.Start();
    // 1000 calls of 1000 bytes make the million; 1000 is not a multiple of 64, so block edges fall
    // inside calls.
    const QByteArray thousand(1000, 'a');
    for (int i = 0; i < 1000; ++i) {
        hash.AddText(thousand);
    }
    Digest digest{};
    hash.Finish(digest);
    EXPECT_EQ(ToHex(digest), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST(Sha1, SplitInputGivesTheSameDigest) {
    QByteArray message(300, '\0');
    // A fixed seed makes the message and the split points the same on every run.
    std::mt19937 random(350);
    for (auto& c : message) {
        c = static_cast<char>(random());
    }
    const std::string whole = Sha1Hex(message);
    for (int trial = 0; trial < 50; ++trial) {
        TSha1 hash;
        hash.Start();
        qsizetype at = 0;
        while (at < message.size()) {
            // Pieces of 0 to 69 bytes, capped at what is left, so empty adds and pieces crossing
            // 64-byte block edges both occur.
            const qsizetype n = std::min<qsizetype>(message.size() - at, random() % 70);
            hash.AddText(message.mid(at, n));
            at += n;
        }
        Digest digest{};
        hash.Finish(digest);
        EXPECT_EQ(ToHex(digest), whole) << "trial " << trial;
    }
}

TEST(Sha1, ClassFacts) {
    const TSha1 hash;
    EXPECT_EQ(hash.Id(), 2);
    EXPECT_EQ(hash.Algorithm(), QStringLiteral("SHA1"));
    EXPECT_EQ(hash.HashSize(), 160);
    EXPECT_TRUE(hash.SelfTest());
}

// Both AddText and Finish check the started state; the first must fail with the exact message.
TEST(Sha1, AddingOrFinishingBeforeStartThrows) {
    TSha1 hash;
    Digest digest{};
    EXPECT_FALSE(hash.Initialized());
    try {
        hash.AddText("abc");
        FAIL() << "adding to an unstarted hash was accepted";
    } catch (const EHashError& e) {
        EXPECT_STREQ(e.what(), "Hash not initialized");
    }
    EXPECT_THROW(hash.Finish(digest), EHashError);
}

TEST(Sha1, FinishingWipesSoTheHashMustBeStartedAgain) {
    TSha1 hash;
    Digest digest{};
    hash.Start();
    EXPECT_TRUE(hash.Initialized());
    hash.AddText("abc");
    hash.Finish(digest);
    // Finish leaves the hash unstarted, so AddText throws until Start is called again.
    EXPECT_FALSE(hash.Initialized());
    EXPECT_THROW(hash.AddText("abc"), EHashError);

    hash.Start();
    hash.AddText("abc");
    hash.Finish(digest);
    EXPECT_EQ(ToHex(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D") << "a restart leaves nothing behind";
}

TEST(Sha1, StartingAgainDropsWhatWasAdded) {
    TSha1 hash;
    hash.Start();
    hash.AddText("something else first");
    // The second Start discards the text added so far, so the digest is that of "abc" alone.
    hash.Start();
    hash.AddText("abc");
    Digest digest{};
    hash.Finish(digest);
    EXPECT_EQ(ToHex(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}
