#pragma once

#include "secret/block_cipher128.h"

#include <array>
#include <cstdint>
#include <vector>

// Twofish (Schneier, Kelsey, Whiting, Wagner, Hall, Ferguson: "Twofish: A 128-Bit Block Cipher", 1998)
// with full keying: the key-dependent S-boxes are folded with the MDS matrix into four 256-word tables when
// the key is set, so a block costs table look-ups only. Keys of any multiple of 4 bits up to 256 are taken;
// a key is padded with zero bytes to the next of 128, 192 and 256 bits, as the paper defines for short keys.
class TTwofish : public TBlockCipher128 {
public:
    static constexpr int kId = 6;
    static constexpr int kMaxKeySize = 256;

    TTwofish() = default;
    ~TTwofish() override;

    int Id() const override { return kId; }
    QString Algorithm() const override { return QStringLiteral("Twofish"); }
    int MaxKeySize() const override { return kMaxKeySize; }
    bool SelfTest() const override;

    void WipeKey() override;

protected:
    void BuildKeySchedule(std::span<const std::uint8_t> key, int sizeBits) override;
    void EncryptBlock(const Block& in, Block& out) const override;
    void DecryptBlock(const Block& in, Block& out) const override;

    // The key schedule as bytes (S-box tables, then subkeys), so a test can see it wiped.
    std::vector<std::uint8_t> KeySchedule() const;

private:
    std::uint32_t G(std::uint32_t x) const;

    std::array<std::array<std::uint32_t, 256>, 4> sBoxes_{}; // 4096 bytes
    std::array<std::uint32_t, 40> subkeys_{};                // 160 bytes: 8 whitening words, 32 round words
};
