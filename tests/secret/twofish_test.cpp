/*
 * Checks the Twofish cipher against fixed known answers, against a chained table in which each
 * result feeds the next key and plaintext, and against zero-padded short keys, then checks an
 * in-place round trip and the values the class reports about itself. Two helpers cut down the
 * setup: one builds a 16-byte block from hex, and one encrypts a single block under a freshly
 * keyed cipher. Every test calls SetKey before EncryptECB or DecryptECB, and passes the key length
 * in bits as the byte count times 8.
 */
#include "hex_bytes.h"
#include "secret/twofish.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Block = TBlockCipher128::Block;

// Copies exactly block.size() (16) bytes from the decoded hex, so callers pass 32 hex digits.
Block BlockFromHex(std::string_view hex) {
    const std::vector<std::uint8_t> bytes = HexBytes(hex);
    Block block{};
    std::copy_n(bytes.begin(), block.size(), block.begin());
    return block;
}

// Builds a new cipher on each call, so no key schedule carries over between calls. A 20-byte key
// is passed as 160 bits.
Block Encrypt(const std::vector<std::uint8_t>& key, const Block& plain) {
    TTwofish cipher;
    cipher.SetKey(key, static_cast<int>(key.size() * 8));
    Block out{};
    cipher.EncryptECB(plain, out);
    return out;
}

// Holds hex strings in the same case ToHex produces, because the test compares them as strings.
struct KnownAnswer {
    const char* key;
    const char* plain;
    const char* cipher;
};

} // namespace

TEST(Twofish, KnownAnswersOfThePaper) {
    // Twofish paper, appendix B: one per key length.
    const KnownAnswer vectors[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000",
         "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
        {"0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
         "CFD1D2E5A9BE9CDF501F13B892BD2248"},
        {"0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF",
         "00000000000000000000000000000000", "37527BE0052334B89F0CFCCAE87CFA20"},
    };
    // The key length follows from the hex: 32 digits give 16 bytes (128 bits), 48 give 192 and 64
    // give 256. Decrypting the result must give back the plaintext.
    for (const auto& v : vectors) {
        TTwofish cipher;
        const std::vector<std::uint8_t> key = HexBytes(v.key);
        cipher.SetKey(key, static_cast<int>(key.size() * 8));
        Block out{};
        cipher.EncryptECB(BlockFromHex(v.plain), out);
        EXPECT_EQ(ToHex(out), v.cipher) << "key " << v.key;
        Block back{};
        cipher.DecryptECB(out, back);
        EXPECT_EQ(ToHex(back), v.plain) << "key " << v.key;
    }
}

// The paper's chained table (ecb_tbl.txt): each ciphertext is the next plaintext, and the next key is the
// previous plaintext followed by the first bytes of the previous key.
TEST(Twofish, ChainedKnownAnswersOfThePaper) {
    // keyBytes is the length of the all-zero starting key. The expected ciphertexts are listed in
    // ascending iteration order.
    struct Chain {
        std::size_t keyBytes;
        std::vector<std::pair<int, const char*>> expected; // iteration, ciphertext
    };
    const Chain chains[] = {
        {16,
         {{1, "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
          {2, "D491DB16E7B1C39E86CB086B789F5419"},
          {3, "019F9809DE1711858FAAC3A3BA20FBC3"},
          {49, "5D9D4EEFFA9151575524F115815A12E0"}}},
        {24,
         {{1, "EFA71F788965BD4453F860178FC19101"},
          {2, "88B2B2706B105E36B446BB6D731A1E88"},
          {3, "39DA69D6BA4997D585B6DC073CA341B2"},
          {49, "E75449212BEEF9F4A390BD860A640941"}}},
        {32,
         {{1, "57FF739D4DC92C1BD7FC01700CC8216F"},
          {2, "D43BB7556EA32E46F2A282B7D45B4E0D"},
          {3, "90AFE91BB288544F2C32DC239B2635E6"},
          {49, "37FE26FF1CF66175F5DDF4C33B97A205"}}},
    };
    for (const auto& chain : chains) {
        // Both the key and the plaintext start as zero bytes.
        std::vector<std::uint8_t> key(chain.keyBytes, 0);
        Block plain{};
        auto next = chain.expected.begin();
        for (int i = 1; i <= 49; ++i) {
            const Block out = Encrypt(key, plain);
            // Because expected is sorted, a single iterator walks it, and only iterations 1, 2, 3
            // and 49 are checked.
            if (next != chain.expected.end() && next->first == i) {
                EXPECT_EQ(ToHex(out), next->second) << chain.keyBytes * 8 << "-bit key, iteration " << i;
                ++next;
            }
            // The new key is the 16 plaintext bytes followed by the first keyBytes-16 bytes of the
            // old key, so its length stays the same. A 16-byte key takes none, and a 24-byte key
            // takes 8. It is built before plain is overwritten because it needs the old plaintext.
            std::vector<std::uint8_t> nextKey(plain.begin(), plain.end());
            nextKey.insert(nextKey.end(), key.begin(),
                           key.begin() + static_cast<std::ptrdiff_t>(key.size() - 16));
            key = nextKey;
            plain = out;
        }
    }
}

TEST(Twofish, AShortKeyIsPaddedWithZeroBytes) {
    // The stored-secret key: SHA-1 of "KVMR", 160 bits. Its encryption of a zero block is the
    // initialisation vector of the stored-secret cipher; value from another implementation.
    const std::vector<std::uint8_t> key160 = HexBytes("C8B6F0DCFF613941F9F0E8D406DC0A402F00D9B6");
    // The same bytes plus four zero bytes make 24.
    std::vector<std::uint8_t> key192 = key160;
    key192.resize(24, 0);
    const Block zero{};
    EXPECT_EQ(ToHex(Encrypt(key160, zero)), "A0C2F58FABE64F74E309BCF8568E8496");
    // Equal results show that a 160-bit key acts as the 192-bit key padded with zeros.
    EXPECT_EQ(Encrypt(key160, zero), Encrypt(key192, zero));

    // Eight bytes are padded to 16, which checks the padding at the smallest size too.
    std::vector<std::uint8_t> key64 = HexBytes("0123456789ABCDEF");
    std::vector<std::uint8_t> key128 = key64;
    key128.resize(16, 0);
    EXPECT_EQ(Encrypt(key64, zero), Encrypt(key128, zero));
}

TEST(Twofish, DecryptionInvertsEncryptionInPlace) {
    TTwofish cipher;
    const std::vector<std::uint8_t> key = HexBytes("00112233445566778899AABBCCDDEEFF0011223344556677");
    cipher.SetKey(key, 192);
    Block block = BlockFromHex("000102030405060708090A0B0C0D0E0F");
    const Block original = block;
    // Passes the same object as input and output.
    cipher.EncryptECB(block, block);
    // Guards against an encryption that leaves the block unchanged.
    EXPECT_NE(block, original);
    cipher.DecryptECB(block, block);
    EXPECT_EQ(block, original);
}

TEST(Twofish, ClassFacts) {
    const TTwofish cipher;
    EXPECT_EQ(cipher.Id(), 6);
    EXPECT_EQ(cipher.Algorithm(), QStringLiteral("Twofish"));
    EXPECT_EQ(cipher.MaxKeySize(), 256);
    EXPECT_EQ(cipher.BlockSize(), 128);
    // The mode reported is CBC, although these tests only call the ECB methods.
    EXPECT_EQ(cipher.CipherMode(), TCipherMode::cmCBC);
    EXPECT_TRUE(cipher.SelfTest());
}
