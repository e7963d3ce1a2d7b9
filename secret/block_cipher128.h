#pragma once

#include "secret/cipher.h"

#include <array>
#include <cstdint>
#include <span>

// Base of the block ciphers with a 128-bit block: the 16-byte initialisation vector and chaining value, and
// every chaining mode built on the cipher's one-block operations.
class TBlockCipher128 : public TBlockCipher {
public:
    static constexpr std::size_t kBlockBytes = 16;
    using Block = std::array<std::uint8_t, kBlockBytes>;

    ~TBlockCipher128() override;

    int BlockSize() const override { return 128; }

    // As TCipher::SetKey; then the initialisation vector: the first 16 bytes of `iv`, or without one the
    // encryption of 16 zero bytes under the new key. The chain starts from it.
    void SetKey(std::span<const std::uint8_t> key, int sizeBits,
                std::span<const std::uint8_t> iv = {}) override;
    void WipeKey() override;
    // Throws EBlockCipherError "Cipher not initialized" without a key.
    void ResetChain() override;

    // Replaces the initialisation vector and restarts the chain from it. Throws EBlockCipherError "Cipher
    // not initialized" without a key: the next SetKey would replace the vector anyway.
    void SetIV(const Block& iv);
    Block GetIV() const { return iv_; }
    Block ChainingValue() const { return chain_; }

    // One block, no chaining. Throw EBlockCipherError "Cipher not initialized" without a key.
    void EncryptECB(const Block& in, Block& out) const;
    void DecryptECB(const Block& in, Block& out) const;

    void EncryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void DecryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void EncryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void DecryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void EncryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void DecryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void EncryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void DecryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void EncryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void DecryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;

protected:
    TBlockCipher128() = default;

    // The cipher itself, on a keyed schedule.
    virtual void EncryptBlock(const Block& in, Block& out) const = 0;
    virtual void DecryptBlock(const Block& in, Block& out) const = 0;

private:
    void RequireKey() const;
    void RequireKeyAndSameLength(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;
    // The stream modes: out := in XOR a key stream taken from the chain, block by block.
    template <class NextKeyStream>
    void XorKeyStream(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, NextKeyStream next);

    Block iv_{};
    Block chain_{};
};
