/*
 * Computes SHA-1 incrementally: Start loads the initial state, AddBytes buffers input into 64-byte
 * blocks and compresses each full block, and Finish pads the last block with the bit length,
 * writes the digest and wipes. State, the partial block, its fill count and the byte total persist
 * between calls, so the order must be Start, any number of AddBytes calls, then Finish, and every
 * new message needs Start again.
 */
#include "secret/sha1.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {

// Initial hash value H(0), FIPS 180-1 section 7.
constexpr std::array<std::uint32_t, 5> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                        0xC3D2E1F0};
// The four round constants K(t), one per 20 steps (FIPS 180-1 section 5).
constexpr std::array<std::uint32_t, 4> kRoundConstants = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

// Bytes p[0..3] become one word with p[0] as the most significant byte.
constexpr std::uint32_t ReadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// f(t; B, C, D) of FIPS 180-1 section 5.
constexpr std::uint32_t RoundFunction(int t, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    // Steps 0-19 use the choose function, 20-39 and 60-79 parity, and 40-59 majority.
    if (t < 20) {
        return (b & c) | (~b & d);
    }
    if (t < 40 || t >= 60) {
        return b ^ c ^ d;
    }
    return (b & c) | (b & d) | (c & d);
}

} // namespace

TSha1::~TSha1() {
    Wipe();
}

bool TSha1::SelfTest() const {
    // FIPS 180-1 appendices A and B.
    struct Vector {
        const char* message;
        std::array<std::uint8_t, kDigestBytes> digest;
    };
    static constexpr Vector kVectors[] = {
        {"abc", {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                 0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D}},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         {0x84, 0x98, 0x3E, 0x44, 0x1C, 0x3B, 0xD2, 0x6E, 0xBA, 0xAE,
          0x4A, 0xA1, 0xF9, 0x51, 0x29, 0xE5, 0xE5, 0x46, 0x70, 0xF1}},
    };
    // One object serves every vector, because Start wipes whatever the previous vector left;
    // all_of stops at the first mismatch.
    TSha1 hash;
    std::array<std::uint8_t, kDigestBytes> digest{};
    return std::all_of(std::begin(kVectors), std::end(kVectors), [&](const Vector& v) {
        hash.Start();
        hash.AddText(QByteArray(v.message));
        hash.Finish(digest);
        return digest == v.digest;
    });
}

void TSha1::Start() {
    // Wiping first means a restart after partly fed data throws that data away.
    Wipe();
    state_ = kInitialState;
    SetInitialized(true);
}

void TSha1::AddBytes(std::span<const std::uint8_t> bytes) {
    RequireStarted();
    // The total is counted here because blockFill_ only knows the current block; 100 bytes into an
    // empty buffer compress one block and leave blockFill_ at 36.
    messageBytes_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), block_.size() - blockFill_);
        std::copy_n(bytes.begin(), take, block_.begin() + static_cast<std::ptrdiff_t>(blockFill_));
        blockFill_ += take;
        bytes = bytes.subspan(take);
        if (blockFill_ == block_.size()) {
            Compress();
            blockFill_ = 0;
        }
    }
}

void TSha1::Finish(std::span<std::uint8_t> digest) {
    RequireStarted();
    if (digest.size() < kDigestBytes) {
        throw std::invalid_argument("SHA-1 digest buffer shorter than 20 bytes");
    }
    // Padding (FIPS 180-1 section 4): a 1 bit, zeros up to 56 bytes into a block, the message length in bits
    // as a 64-bit big-endian number.
    const std::uint64_t messageBits = messageBytes_ * 8;
    // After the 0x80 marker at least 8 bytes must remain for the length: 55 message bytes make the
    // fill 56 and fit, while 56 make it 57, forcing an extra zero-padded block.
    block_[blockFill_++] = 0x80;
    if (blockFill_ > 56) {
        std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockFill_), block_.end(), 0);
        Compress();
        blockFill_ = 0;
    }
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(blockFill_), block_.begin() + 56, 0);
    for (int i = 0; i < 8; ++i) {
        block_[56 + i] = static_cast<std::uint8_t>(messageBits >> (56 - 8 * i));
    }
    Compress();
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        // Each state word is written big-endian, so digest byte 5 is state_[1] >> 16.
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    // The digest leaves the object unstarted, so a second Finish throws.
    Wipe();
}

void TSha1::Wipe() {
    state_.fill(0);
    block_.fill(0);
    blockFill_ = 0;
    messageBytes_ = 0;
    SetInitialized(false);
}

// One block of FIPS 180-1 section 7 (method 1), with the 80-word schedule rolled into 16 words.
void TSha1::Compress() {
    std::array<std::uint32_t, 16> w{};
    for (std::size_t t = 0; t < 16; ++t) {
        w[t] = ReadBigEndian(&block_[4 * t]);
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        // w holds only the last 16 schedule words; for t of 16 or more, indices (t+13)&15,
        // (t+8)&15 and (t+2)&15 are t-3, t-8 and t-14, and wt still holds t-16 before it is
        // overwritten.
        std::uint32_t& wt = w[t & 15];
        if (t >= 16) {
            wt = std::rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ wt, 1);
        }
        const std::uint32_t temp =
            std::rotl(a, 5) + RoundFunction(t, b, c, d) + e + wt + kRoundConstants[t / 20];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    // The schedule words are cleared so that message-derived values do not stay on the stack.
    w.fill(0);
}
