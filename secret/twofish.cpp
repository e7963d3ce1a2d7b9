#include "secret/twofish.h"

#include "secret/secure_wipe.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

using Block = TBlockCipher128::Block;
using Nibbles = std::array<std::array<std::uint8_t, 16>, 4>;

// The 4-bit permutations t0..t3 of q0 and q1 (paper, section 4.3.5).
// A row is one permutation, a column one input nibble.
// clang-format off
constexpr Nibbles kQ0Nibbles = {{
    {0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
    {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
    {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
    {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA},
}};
constexpr Nibbles kQ1Nibbles = {{
    {0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
    {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
    {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
    {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA},
}};
// clang-format on

constexpr std::uint8_t RotateNibbleRight(std::uint8_t x) {
    return static_cast<std::uint8_t>(((x >> 1) | (x << 3)) & 0xF);
}

// The byte permutation q built from its four nibble permutations (paper, section 4.3.5).
constexpr std::array<std::uint8_t, 256> MakeQ(const Nibbles& t) {
    std::array<std::uint8_t, 256> q{};
    for (unsigned x = 0; x < 256; ++x) {
        const auto a0 = static_cast<std::uint8_t>(x >> 4);
        const auto b0 = static_cast<std::uint8_t>(x & 0xF);
        const auto a1 = static_cast<std::uint8_t>(a0 ^ b0);
        const auto b1 = static_cast<std::uint8_t>(a0 ^ RotateNibbleRight(b0) ^ ((8 * a0) & 0xF));
        const std::uint8_t a2 = t[0][a1];
        const std::uint8_t b2 = t[1][b1];
        const auto a3 = static_cast<std::uint8_t>(a2 ^ b2);
        const auto b3 = static_cast<std::uint8_t>(a2 ^ RotateNibbleRight(b2) ^ ((8 * a2) & 0xF));
        q[x] = static_cast<std::uint8_t>((t[3][b3] << 4) | t[2][a3]);
    }
    return q;
}

constexpr std::array<std::array<std::uint8_t, 256>, 2> kQ = {MakeQ(kQ0Nibbles), MakeQ(kQ1Nibbles)};

// Which q each byte of h passes through, stage by stage: the rows are the stages before the XOR with key
// word 3, 2, 1 and 0, then the final stage (paper, figure 2 and section 4.3.2).
constexpr std::uint8_t kQOrder[5][4] = {
    {1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0},
};

// Multiplication in GF(2^8) modulo the given primitive polynomial.
constexpr std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b, unsigned polynomial) {
    unsigned product = 0;
    unsigned shifted = a;
    for (; b != 0; b >>= 1) {
        if ((b & 1) != 0) {
            product ^= shifted;
        }
        shifted <<= 1;
        if ((shifted & 0x100) != 0) {
            shifted ^= polynomial;
        }
    }
    return static_cast<std::uint8_t>(product);
}

// MDS matrix over GF(2^8) modulo x^8 + x^6 + x^5 + x^3 + 1 (paper, section 4.2).
constexpr unsigned kMdsPolynomial = 0x169;
// clang-format off
constexpr std::uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};
// clang-format on

// Reed-Solomon matrix for the key schedule, modulo x^8 + x^6 + x^3 + x^2 + 1 (paper, section 4.3).
constexpr unsigned kRsPolynomial = 0x14D;
// clang-format off
constexpr std::uint8_t kRs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};
// clang-format on

constexpr std::uint32_t kRho = 0x01010101; // 2^24 + 2^16 + 2^8 + 2^0, the subkey step
constexpr int kRounds = 16;

constexpr std::uint8_t ByteOf(std::uint32_t word, int j) {
    return static_cast<std::uint8_t>(word >> (8 * j));
}

std::uint32_t LoadWord(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void StoreWord(std::uint32_t word, std::uint8_t* p) {
    for (int j = 0; j < 4; ++j) {
        p[j] = ByteOf(word, j);
    }
}

// Column j of the MDS matrix times the byte y, as a little-endian word.
std::uint32_t MdsColumn(int j, std::uint8_t y) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= std::uint32_t{GfMultiply(kMds[i][j], y, kMdsPolynomial)} << (8 * i);
    }
    return word;
}

// Byte j of the function h before the MDS matrix: q stages alternating with XORs of byte j of the key
// words, L[k-1] first (paper, section 4.3.2).
std::uint8_t QChain(int j, std::uint8_t y, std::span<const std::uint32_t> keyWords) {
    const auto k = static_cast<int>(keyWords.size());
    for (int s = k - 1; s >= 0; --s) {
        y = static_cast<std::uint8_t>(kQ[kQOrder[3 - s][j]][y] ^ ByteOf(keyWords[s], j));
    }
    return kQ[kQOrder[4][j]][y];
}

std::uint32_t H(std::uint32_t x, std::span<const std::uint32_t> keyWords) {
    std::uint32_t z = 0;
    for (int j = 0; j < 4; ++j) {
        z ^= MdsColumn(j, QChain(j, ByteOf(x, j), keyWords));
    }
    return z;
}

// The key words S for the S-boxes: eight key bytes at a time through the RS matrix, in reverse order
// (paper, section 4.3).
std::uint32_t RsWord(const std::uint8_t* eightKeyBytes) {
    std::uint32_t word = 0;
    for (int r = 0; r < 4; ++r) {
        std::uint8_t sum = 0;
        for (int c = 0; c < 8; ++c) {
            sum ^= GfMultiply(kRs[r][c], eightKeyBytes[c], kRsPolynomial);
        }
        word |= std::uint32_t{sum} << (8 * r);
    }
    return word;
}

} // namespace

TTwofish::~TTwofish() {
    WipeObject(sBoxes_);
    WipeObject(subkeys_);
}

void TTwofish::WipeKey() {
    WipeObject(sBoxes_);
    WipeObject(subkeys_);
    TBlockCipher128::WipeKey();
}

std::vector<std::uint8_t> TTwofish::KeySchedule() const {
    std::vector<std::uint8_t> bytes(sizeof(sBoxes_) + sizeof(subkeys_));
    std::memcpy(bytes.data(), sBoxes_.data(), sizeof(sBoxes_));
    std::memcpy(bytes.data() + sizeof(sBoxes_), subkeys_.data(), sizeof(subkeys_));
    return bytes;
}

void TTwofish::BuildKeySchedule(std::span<const std::uint8_t> key, int sizeBits) {
    std::array<std::uint8_t, 32> padded{};
    std::copy(key.begin(), key.end(), padded.begin());
    const int k = sizeBits <= 128 ? 2 : sizeBits <= 192 ? 3 : 4; // key length in 64-bit units

    std::array<std::uint32_t, 4> even{}; // Me
    std::array<std::uint32_t, 4> odd{};  // Mo
    std::array<std::uint32_t, 4> sKey{}; // S
    for (int i = 0; i < k; ++i) {
        even[i] = LoadWord(&padded[8 * i]);
        odd[i] = LoadWord(&padded[8 * i + 4]);
        sKey[k - 1 - i] = RsWord(&padded[8 * i]);
    }
    const std::span<const std::uint32_t> me(even.data(), k);
    const std::span<const std::uint32_t> mo(odd.data(), k);
    const std::span<const std::uint32_t> s(sKey.data(), k);

    for (std::uint32_t i = 0; i < subkeys_.size() / 2; ++i) {
        const std::uint32_t a = H(2 * i * kRho, me);
        const std::uint32_t b = std::rotl(H((2 * i + 1) * kRho, mo), 8);
        subkeys_[2 * i] = a + b;
        subkeys_[2 * i + 1] = std::rotl(a + 2 * b, 9);
    }
    for (int j = 0; j < 4; ++j) {
        for (unsigned x = 0; x < 256; ++x) {
            sBoxes_[j][x] = MdsColumn(j, QChain(j, static_cast<std::uint8_t>(x), s));
        }
    }
    WipeObject(padded);
    WipeObject(even);
    WipeObject(odd);
    WipeObject(sKey);
}

std::uint32_t TTwofish::G(std::uint32_t x) const {
    return sBoxes_[0][ByteOf(x, 0)] ^ sBoxes_[1][ByteOf(x, 1)] ^ sBoxes_[2][ByteOf(x, 2)] ^
           sBoxes_[3][ByteOf(x, 3)];
}

// Input whitening, sixteen rounds of the F function with the swap of halves built into the word order,
// output whitening (paper, section 4.1). `in` and `out` may be the same block.
void TTwofish::EncryptBlock(const Block& in, Block& out) const {
    std::uint32_t r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = LoadWord(&in[4 * i]) ^ subkeys_[i];
    }
    for (int round = 0; round < kRounds; ++round) {
        const std::uint32_t t0 = G(r[0]);
        const std::uint32_t t1 = G(std::rotl(r[1], 8));
        const std::uint32_t f0 = t0 + t1 + subkeys_[2 * round + 8];
        const std::uint32_t f1 = t0 + 2 * t1 + subkeys_[2 * round + 9];
        const std::uint32_t r2 = std::rotr(r[2] ^ f0, 1);
        const std::uint32_t r3 = std::rotl(r[3], 1) ^ f1;
        r[2] = r[0];
        r[3] = r[1];
        r[0] = r2;
        r[1] = r3;
    }
    // The last swap is undone: C_i = R_(i+2) mod 4 XOR K_(i+4).
    for (int i = 0; i < 4; ++i) {
        StoreWord(r[(i + 2) % 4] ^ subkeys_[i + 4], &out[4 * i]);
    }
}

void TTwofish::DecryptBlock(const Block& in, Block& out) const {
    std::uint32_t r[4];
    for (int i = 0; i < 4; ++i) {
        r[(i + 2) % 4] = LoadWord(&in[4 * i]) ^ subkeys_[i + 4];
    }
    for (int round = kRounds - 1; round >= 0; --round) {
        // r holds (new R0, new R1, old R0, old R1) of this round; F depends on the old halves only.
        const std::uint32_t t0 = G(r[2]);
        const std::uint32_t t1 = G(std::rotl(r[3], 8));
        const std::uint32_t f0 = t0 + t1 + subkeys_[2 * round + 8];
        const std::uint32_t f1 = t0 + 2 * t1 + subkeys_[2 * round + 9];
        const std::uint32_t r2 = std::rotl(r[0], 1) ^ f0;
        const std::uint32_t r3 = std::rotr(r[1] ^ f1, 1);
        r[0] = r[2];
        r[1] = r[3];
        r[2] = r2;
        r[3] = r3;
    }
    for (int i = 0; i < 4; ++i) {
        StoreWord(r[i] ^ subkeys_[i], &out[4 * i]);
    }
}

bool TTwofish::SelfTest() const {
    // The paper's known-answer values for a zero plaintext, one per key length (appendix B).
    struct Vector {
        int keyBits;
        std::array<std::uint8_t, 32> key;
        Block cipherText;
    };
    static constexpr Vector kVectors[] = {
        {128,
         {},
         {0x9F, 0x58, 0x9F, 0x5C, 0xF6, 0x12, 0x2C, 0x32, 0xB6, 0xBF, 0xEC, 0x2F, 0x2A, 0xE8, 0xC3, 0x5A}},
        {192,
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
          0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},
         {0xCF, 0xD1, 0xD2, 0xE5, 0xA9, 0xBE, 0x9C, 0xDF, 0x50, 0x1F, 0x13, 0xB8, 0x92, 0xBD, 0x22, 0x48}},
        {256,
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
          0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         {0x37, 0x52, 0x7B, 0xE0, 0x05, 0x23, 0x34, 0xB8, 0x9F, 0x0C, 0xFC, 0xCA, 0xE8, 0x7C, 0xFA, 0x20}},
    };
    TTwofish cipher;
    const Block zero{};
    Block encrypted{};
    Block decrypted{};
    return std::all_of(std::begin(kVectors), std::end(kVectors), [&](const Vector& v) {
        cipher.SetKey(v.key, v.keyBits);
        cipher.EncryptECB(zero, encrypted);
        cipher.DecryptECB(encrypted, decrypted);
        return encrypted == v.cipherText && decrypted == zero;
    });
}
