/*
 * Tests the 128-bit block cipher base through TTwofish: key size rules, the derived initialisation
 * vector, refusal of every use without a key, wiping, pass-phrase keys, the five chaining modes
 * and the text helpers. Each mode call advances a chaining value that ResetChain returns to the
 * IV, so tests that decrypt after encrypting reset first. A global FakeHash setting drives
 * pass-phrase derivation into its failure paths. It outlives the test that set it, so tests reset
 * it around each use.
 */
#include "hex_bytes.h"
#include "secret/cipher_errors.h"
#include "secret/sha1.h"
#include "secret/twofish.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

using Block = TBlockCipher128::Block;
using Bytes = std::vector<std::uint8_t>;

// 32 bytes, so every accepted key size up to 256 bits takes its bytes from this one key.
const Bytes kKey = HexBytes("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF");

// A public using-declaration lets tests read the key schedule to check what wiping leaves.
class InspectableTwofish : public TTwofish {
public:
    using TTwofish::KeySchedule;
};

// Gives 7, 8, 9 and so on, wrapping past 255.
Bytes Sequence(std::size_t n) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
    return bytes;
}

Bytes FromText(const QByteArray& text) {
    return {text.begin(), text.end()};
}

// Passes only if the call throws EBlockCipherError with this exact message. A normal return adds a
// failure, and an exception of another type escapes and fails the test.
template <class Call> void ExpectNotInitialized(const char* what, Call call) {
    try {
        call();
        ADD_FAILURE() << what << ": accepted without a key";
    } catch (const EBlockCipherError& e) {
        EXPECT_STREQ(e.what(), "Cipher not initialized") << what;
    }
}

// Covers the text, block, generic and mode calls, including ResetChain and SetIV, which need a key
// as well.
void ExpectEveryUseRefused(TTwofish& cipher) {
    Bytes in(20), out(20);
    Block block{};
    ExpectNotInitialized("EncryptText", [&] { cipher.EncryptText("heslo"); });
    ExpectNotInitialized("EncryptText of nothing", [&] { cipher.EncryptText(""); });
    ExpectNotInitialized("DecryptText", [&] { cipher.DecryptText("ZP7nC8k="); });
    ExpectNotInitialized("ResetChain", [&] { cipher.ResetChain(); });
    ExpectNotInitialized("SetIV", [&] { cipher.SetIV(block); });
    ExpectNotInitialized("EncryptECB", [&] { cipher.EncryptECB(block, block); });
    ExpectNotInitialized("DecryptECB", [&] { cipher.DecryptECB(block, block); });
    ExpectNotInitialized("Encrypt", [&] { cipher.Encrypt(in, out); });
    ExpectNotInitialized("Decrypt", [&] { cipher.Decrypt(in, out); });
    ExpectNotInitialized("EncryptCBC", [&] { cipher.EncryptCBC(in, out); });
    ExpectNotInitialized("DecryptCFB8bit", [&] { cipher.DecryptCFB8bit(in, out); });
    ExpectNotInitialized("EncryptCFBblock", [&] { cipher.EncryptCFBblock(in, out); });
    ExpectNotInitialized("DecryptOFB", [&] { cipher.DecryptOFB(in, out); });
    ExpectNotInitialized("EncryptCTR", [&] { cipher.EncryptCTR(in, out); });
}

// A hash class whose behaviour a test sets, to drive key derivation into its failure paths.
struct FakeHashBehaviour {
    int hashSize = 160;
    bool throwOnStart = false;
};
// Global so that FakeHash, which the cipher builds through HashClassOf, can read it; tests reset
// it with = {} before and after use.
FakeHashBehaviour fakeHash;

// Its digests are all 0x5A whatever is added, and Finish wipes and clears the started state, as
// TSha1 does.
class FakeHash final : public THash {
public:
    int Id() const override { return 99; }
    QString Algorithm() const override { return QStringLiteral("fake"); }
    int HashSize() const override { return fakeHash.hashSize; }
    bool SelfTest() const override { return true; }
    void Start() override {
        if (fakeHash.throwOnStart) {
            throw std::runtime_error("cannot start");
        }
        SetInitialized(true);
    }
    void AddBytes(std::span<const std::uint8_t>) override { RequireStarted(); }
    void Finish(std::span<std::uint8_t> digest) override {
        RequireStarted();
        std::fill(digest.begin(), digest.end(), std::uint8_t{0x5A});
        Wipe();
    }
    void Wipe() override { SetInitialized(false); }
};

// Every failure, whatever its cause, must surface as this one ECipherError message and leave the
// cipher without a key.
void ExpectDigestError(const char* what, THashClass hashClass) {
    TTwofish cipher;
    try {
        cipher.SetKeyFromPassphrase("KVMR", hashClass);
        ADD_FAILURE() << what << ": accepted";
    } catch (const ECipherError& e) {
        EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest") << what;
    }
    EXPECT_FALSE(cipher.Initialized()) << what;
}

struct ModeRow {
    const char* name;
    TCipherMode mode;
    // Pointers to base-class members, so one loop can call each mode's pair on a TTwofish object.
    void (TBlockCipher128::*encrypt)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
    void (TBlockCipher128::*decrypt)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
};

const ModeRow kModes[] = {
    {"CBC", TCipherMode::cmCBC, &TBlockCipher128::EncryptCBC, &TBlockCipher128::DecryptCBC},
    {"CFB-8", TCipherMode::cmCFB8bit, &TBlockCipher128::EncryptCFB8bit, &TBlockCipher128::DecryptCFB8bit},
    {"CFB block", TCipherMode::cmCFBblock, &TBlockCipher128::EncryptCFBblock,
     &TBlockCipher128::DecryptCFBblock},
    {"OFB", TCipherMode::cmOFB, &TBlockCipher128::EncryptOFB, &TBlockCipher128::DecryptOFB},
    {"CTR", TCipherMode::cmCTR, &TBlockCipher128::EncryptCTR, &TBlockCipher128::DecryptCTR},
};

} // namespace

TEST(CipherKey, KeySizesOutsideTheRangeAreRefused) {
    const std::pair<int, const char*> refused[] = {
        {0, "zero"},
        {-8, "negative"},
        {2, "not a multiple of 4"},
        {130, "not a multiple of 4"},
        {260, "above MaxKeySize"},
        {264, "above MaxKeySize"},
    };
    for (const auto& [size, why] : refused) {
        TTwofish cipher;
        try {
            // Sizes are in bits: only multiples of 4 from 4 to 256 pass, as the second loop
            // confirms.
            cipher.SetKey(kKey, size);
            ADD_FAILURE() << size << " bits (" << why << ") accepted";
        } catch (const ECipherError& e) {
            EXPECT_STREQ(e.what(), "Invalid key size") << size << " bits";
        }
        EXPECT_FALSE(cipher.Initialized());
    }
    for (const int size : {4, 8, 12, 128, 160, 192, 256}) {
        TTwofish cipher;
        EXPECT_NO_THROW(cipher.SetKey(kKey, size)) << size << " bits";
        EXPECT_TRUE(cipher.Initialized());
    }
}

TEST(CipherKey, OnlyWholeKeyBytesCount) {
    // 4 bits take no key byte at all: the zero key, whose encryption of the zero block the paper gives.
    TTwofish cipher;
    cipher.SetKey(kKey, 4);
    EXPECT_EQ(ToHex(cipher.GetIV()), "9F589F5CF6122C32B6BFEC2F2AE8C35A");
    TTwofish twelve;
    TTwofish eight;
    // 12 bits round down to one key byte, like 8, so both give the same IV.
    twelve.SetKey(kKey, 12);
    eight.SetKey(kKey, 8);
    EXPECT_EQ(twelve.GetIV(), eight.GetIV());
}

TEST(CipherKey, ARefusedKeyLeavesTheCipherWithoutAKey) {
    TTwofish cipher;
    cipher.SetKey(kKey, 256);
    // The cipher already held a working 256-bit key, and the refused 7-bit key does not leave that
    // key in place.
    EXPECT_THROW(cipher.SetKey(kKey, 7), ECipherError);
    EXPECT_FALSE(cipher.Initialized());
    ExpectNotInitialized("EncryptText after a refused key", [&] { cipher.EncryptText("x"); });
}

TEST(CipherKey, TheInitialisationVectorIsTheEncryptedZeroBlockUnlessOneIsGiven) {
    TTwofish cipher;
    cipher.SetKey(kKey, 256);
    // Without an IV argument, the IV is the encryption of the zero block under the key, and the
    // chaining value starts there.
    EXPECT_EQ(ToHex(cipher.GetIV()), "37527BE0052334B89F0CFCCAE87CFA20");
    EXPECT_EQ(cipher.ChainingValue(), cipher.GetIV());

    const Bytes iv = Sequence(16);
    cipher.SetKey(kKey, 256, iv);
    EXPECT_EQ(ToHex(cipher.GetIV()), ToHex(iv));
    EXPECT_EQ(cipher.ChainingValue(), cipher.GetIV());
    // Only a 16-byte IV is taken; 15 bytes throw std::invalid_argument rather than ECipherError.
    EXPECT_THROW(cipher.SetKey(kKey, 256, Sequence(15)), std::invalid_argument);
}

TEST(CipherKey, EveryUseWithoutAKeyIsRefused) {
    TTwofish cipher;
    ExpectEveryUseRefused(cipher);
}

TEST(CipherKey, WipingOverwritesAllKeyMaterialAndForgetsTheKey) {
    InspectableTwofish cipher;
    cipher.SetKey(kKey, 256);
    Bytes text = Sequence(5);
    // Encrypting first leaves chain state behind, so the wipe is checked on a used cipher.
    cipher.EncryptCFB8bit(text, text);
    cipher.WipeKey();

    EXPECT_FALSE(cipher.Initialized());
    const Bytes schedule = cipher.KeySchedule();
    EXPECT_EQ(schedule.size(), 4096U + 160U);
    // The schedule, the IV and the chaining value all become 0xFF, not 0, and afterwards every
    // call is refused as on a new cipher.
    EXPECT_TRUE(std::all_of(schedule.begin(), schedule.end(), [](std::uint8_t b) { return b == 0xFF; }));
    const Block wiped = [] {
        Block b;
        b.fill(0xFF);
        return b;
    }();
    EXPECT_EQ(cipher.GetIV(), wiped);
    EXPECT_EQ(cipher.ChainingValue(), wiped);
    ExpectEveryUseRefused(cipher);
}

TEST(CipherKey, APassphraseKeysWithItsDigest) {
    TTwofish fromPassphrase;
    // The resulting key is the 160-bit SHA-1 digest of the pass phrase, the same digest the SHA-1
    // tests expect, so both ciphers agree on IV and text.
    fromPassphrase.SetKeyFromPassphrase("KVMR", HashClassOf<TSha1>());
    TTwofish fromDigest;
    fromDigest.SetKey(HexBytes("C8B6F0DCFF613941F9F0E8D406DC0A402F00D9B6"), 160);
    EXPECT_EQ(ToHex(fromPassphrase.GetIV()), "A00FF6FADA5F46C4336036F1B2C67144");
    EXPECT_EQ(fromPassphrase.GetIV(), fromDigest.GetIV());
    EXPECT_EQ(fromPassphrase.EncryptText("heslo"), fromDigest.EncryptText("heslo"));
}

TEST(CipherKey, ADigestLongerThanTheLargestKeyIsCut) {
    fakeHash = {};
    // A 512-bit digest of 0x5A bytes is cut to the 256-bit maximum, giving the same key as 32
    // bytes of 0x5A.
    fakeHash.hashSize = 512;
    TTwofish fromLongDigest;
    fromLongDigest.SetKeyFromPassphrase("x", HashClassOf<FakeHash>());
    TTwofish fromKey;
    fromKey.SetKey(Bytes(32, 0x5A), 256);
    EXPECT_EQ(fromLongDigest.GetIV(), fromKey.GetIV());
}

TEST(CipherKey, EveryFailureOfKeyDerivationIsOneDigestError) {
    fakeHash = {};
    fakeHash.hashSize = 0;
    // Each setting fails at a different step, the last with no hash class at all, yet all four
    // give the same message.
    ExpectDigestError("a hash size of 0 (its own SetKey refuses the key size)", HashClassOf<FakeHash>());
    fakeHash = {};
    fakeHash.hashSize = 162;
    ExpectDigestError("a hash size that is not a multiple of 4", HashClassOf<FakeHash>());
    fakeHash = {};
    fakeHash.throwOnStart = true;
    ExpectDigestError("a hash that cannot start", HashClassOf<FakeHash>());
    ExpectDigestError("no hash class", nullptr);
    // Reset so later tests see the default hash: 160 bits, and it starts.
    fakeHash = {};
}

TEST(CipherModes, EachModeRoundTripsAnyLengthInAndOutOfPlace) {
    for (const auto& mode : kModes) {
        // Lengths around one and two 16-byte blocks, plus 0 and 100.
        for (const std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
            TTwofish cipher;
            cipher.SetKey(kKey, 192);
            const Bytes plain = Sequence(n);
            Bytes encrypted(n);
            (cipher.*mode.encrypt)(plain, encrypted);
            // An empty output always equals the empty input, and one to three bytes could match by
            // chance, so only four or more bytes are compared.
            if (n >= 4) {
                EXPECT_NE(encrypted, plain) << mode.name << ", " << n << " bytes";
            }
            // Encryption moved the chain, so without this reset decryption would start from the
            // wrong value.
            cipher.ResetChain();
            Bytes inPlace = encrypted;
            (cipher.*mode.decrypt)(inPlace, inPlace);
            EXPECT_EQ(inPlace, plain) << mode.name << ", " << n << " bytes";
        }
    }
}

TEST(CipherModes, TheChainCarriesOverFromOneCallToTheNext) {
    for (const auto& mode : kModes) {
        TTwofish whole;
        TTwofish split;
        whole.SetKey(kKey, 128);
        split.SetKey(kKey, 128);
        const Bytes plain = Sequence(48);
        Bytes once(48), twice(48);
        (whole.*mode.encrypt)(plain, once);
        (split.*mode.encrypt)(std::span(plain).first(16), std::span(twice).first(16));
        (split.*mode.encrypt)(std::span(plain).subspan(16), std::span(twice).subspan(16));
        EXPECT_EQ(once, twice) << mode.name;
    }
}

TEST(CipherModes, TheModePropertyChoosesThePlainOperations) {
    for (const auto& mode : kModes) {
        TTwofish byProperty;
        TTwofish direct;
        byProperty.SetKey(kKey, 256);
        direct.SetKey(kKey, 256);
        // Encrypt and Decrypt then dispatch on this mode; 37 bytes also cover a partial last
        // block.
        byProperty.SetCipherMode(mode.mode);
        const Bytes plain = Sequence(37);
        Bytes a(37), b(37);
        byProperty.Encrypt(plain, a);
        (direct.*mode.encrypt)(plain, b);
        EXPECT_EQ(a, b) << mode.name;
        // Only byProperty is reset, since only it decrypts next.
        byProperty.ResetChain();
        byProperty.Decrypt(a, a);
        EXPECT_EQ(a, plain) << mode.name;
    }
}

TEST(CipherModes, BlocksFollowTheirDefinitions) {
    TTwofish cipher;
    cipher.SetKey(kKey, 256);
    const Block iv = cipher.GetIV();
    const Bytes plain = Sequence(32);
    const auto encryptBlock = [&](Block in) {
        Block out{};
        cipher.EncryptECB(in, out);
        return out;
    };

    // CBC: C0 = E(P0 XOR IV), C1 = E(P1 XOR C0).
    Bytes out(32);
    cipher.EncryptCBC(plain, out);
    Block x{};
    for (std::size_t i = 0; i < 16; ++i) {
        x[i] = plain[i] ^ iv[i];
    }
    const Block c0 = encryptBlock(x);
    for (std::size_t i = 0; i < 16; ++i) {
        x[i] = plain[16 + i] ^ c0[i];
    }
    const Block c1 = encryptBlock(x);
    EXPECT_EQ(ToHex(std::span(out).first(16)), ToHex(c0));
    EXPECT_EQ(ToHex(std::span(out).subspan(16)), ToHex(c1));

    // CTR: the key stream is E(IV), E(IV + 1).
    cipher.ResetChain();
    Bytes zeros(32, 0);
    cipher.EncryptCTR(zeros, zeros);
    Block next = iv;
    // Adds 1 to the IV as a big-endian 128-bit number: the last byte is incremented, and a wrap to
    // 0 carries into the byte before it, so ...00 FF becomes ...01 00.
    for (std::size_t i = 16; i-- > 0;) {
        if (++next[i] != 0) {
            break;
        }
    }
    EXPECT_EQ(ToHex(std::span(zeros).first(16)), ToHex(encryptBlock(iv)));
    EXPECT_EQ(ToHex(std::span(zeros).subspan(16)), ToHex(encryptBlock(next)));

    // CFB-8: the first byte is P0 XOR byte 0 of E(IV).
    cipher.ResetChain();
    Bytes one = {0x41};
    cipher.EncryptCFB8bit(one, one);
    // A single byte is enough here, since only byte 0 of E(IV) is involved.
    EXPECT_EQ(one[0], 0x41 ^ encryptBlock(iv)[0]);
}

TEST(CipherModes, OutputOfAnotherLengthIsRefused) {
    TTwofish cipher;
    cipher.SetKey(kKey, 128);
    Bytes in(16), out(15);
    for (const auto& mode : kModes) {
        // The output must match the input's length exactly; a buffer one byte short throws in
        // every mode.
        EXPECT_THROW((cipher.*mode.encrypt)(in, out), std::invalid_argument) << mode.name;
    }
}

TEST(CipherText, TextsUseCfb8WhateverTheMode) {
    TTwofish cipher;
    cipher.SetKey(kKey, 160);
    // EncryptText gives Base64 text of CFB-8 bytes. Switching to CTR and resetting gives the same
    // text, so the mode setting does not apply to texts.
    const QByteArray cbc = cipher.EncryptText("heslo 350");
    cipher.SetCipherMode(TCipherMode::cmCTR);
    cipher.ResetChain();
    EXPECT_EQ(cipher.EncryptText("heslo 350"), cbc);

    cipher.ResetChain();
    Bytes bytes = FromText("heslo 350");
    cipher.EncryptCFB8bit(bytes, bytes);
    // Decoding the text with Qt's Base64 gives exactly the 9 CFB-8 bytes.
    EXPECT_EQ(QByteArray::fromBase64(cbc), QByteArray(reinterpret_cast<const char*>(bytes.data()), 9));
}

TEST(CipherText, ResetChainStartsTheNextTextFromTheVector) {
    TTwofish cipher;
    cipher.SetKey(kKey, 160);
    const QByteArray first = cipher.EncryptText("heslo");
    // The second text continues the chain from the first, so it differs. After ResetChain, both
    // encryption and decryption start from the IV again.
    EXPECT_NE(cipher.EncryptText("heslo"), first) << "without a reset the chain goes on";
    cipher.ResetChain();
    EXPECT_EQ(cipher.EncryptText("heslo"), first);
    cipher.ResetChain();
    EXPECT_EQ(cipher.DecryptText(first), QByteArray("heslo"));
}
