/*
 * Builds every chaining mode for 128-bit block ciphers on a subclass's one-block EncryptBlock and
 * DecryptBlock. SetKey fixes the initialisation vector and copies it into chain_. Each mode call
 * reads and advances chain_, so consecutive calls continue one stream until ResetChain or SetIV
 * restarts it. OFB and CTR share XorKeyStream, while CBC and both CFB forms update the chain
 * themselves. Each mode first requires a key and equal input and output lengths, and scratch
 * blocks holding key stream or plaintext are wiped afterwards.
 */
#include "secret/block_cipher128.h"

#include "secret/cipher_errors.h"
#include "secret/secure_wipe.h"

#include <algorithm>
#include <stdexcept>

namespace {

using Block = TBlockCipher128::Block;
constexpr std::size_t kBlock = TBlockCipher128::kBlockBytes;

// Copies the first 16 bytes, so the caller must pass at least that many.
Block LoadBlock(std::span<const std::uint8_t> bytes) {
    Block block{};
    std::copy_n(bytes.begin(), kBlock, block.begin());
    return block;
}

// XORs only as many bytes as the span holds, leaving the rest of the block as it was.
void XorInto(Block& block, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        block[i] ^= bytes[i];
    }
}

// The standard incrementing function of NIST SP 800-38A appendix B.1 over the whole block.
void IncrementCounter(Block& counter) {
    // The last byte is least significant, and a carry moves left while a byte wraps to 0: ...00 FF
    // becomes ...01 00, and all FF wraps to all zero.
    for (std::size_t i = kBlock; i-- > 0;) {
        if (++counter[i] != 0) {
            break;
        }
    }
}

} // namespace

TBlockCipher128::~TBlockCipher128() {
    WipeObject(iv_);
    WipeObject(chain_);
}

void TBlockCipher128::SetKey(std::span<const std::uint8_t> key, int sizeBits,
                             std::span<const std::uint8_t> iv) {
    // Checked before the key is touched, so a short vector leaves the previous key and chain in
    // place.
    if (!iv.empty() && iv.size() < kBlock) {
        throw std::invalid_argument("initialisation vector shorter than one block");
    }
    // The key must be scheduled first, because the derived vector below is encrypted under it.
    TBlockCipher::SetKey(key, sizeBits);
    if (iv.empty()) {
        const Block zero{};
        // Without a vector, it is E(key, 16 zero bytes), which depends on the key alone.
        EncryptBlock(zero, iv_);
    } else {
        // A longer iv contributes only its first 16 bytes.
        iv_ = LoadBlock(iv);
    }
    ResetChain();
}

void TBlockCipher128::WipeKey() {
    // The vectors are wiped here before the base class clears its own key state.
    WipeObject(iv_);
    WipeObject(chain_);
    TBlockCipher::WipeKey();
}

void TBlockCipher128::ResetChain() {
    RequireKey();
    chain_ = iv_;
}

void TBlockCipher128::SetIV(const Block& iv) {
    RequireKey();
    iv_ = iv;
    chain_ = iv_;
}

void TBlockCipher128::EncryptECB(const Block& in, Block& out) const {
    RequireKey();
    EncryptBlock(in, out);
}

void TBlockCipher128::DecryptECB(const Block& in, Block& out) const {
    RequireKey();
    DecryptBlock(in, out);
}

void TBlockCipher128::RequireKey() const {
    if (!Initialized()) {
        throw EBlockCipherError(cipher_messages::kCipherNotInitialized);
    }
}

void TBlockCipher128::RequireKeyAndSameLength(std::span<const std::uint8_t> in,
                                              std::span<std::uint8_t> out) const {
    RequireKey();
    // Each output byte is written at the index of its input byte, and in and out may be the same
    // buffer, as in the text helpers.
    if (in.size() != out.size()) {
        throw std::invalid_argument("output length differs from input length");
    }
}

template <class NextKeyStream>
void TBlockCipher128::XorKeyStream(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                   NextKeyStream next) {
    RequireKeyAndSameLength(in, out);
    Block stream{};
    // Calls next once per started block, so an empty input draws no stream, and a short last block
    // uses only the first n stream bytes.
    for (std::size_t at = 0; at < in.size(); at += kBlock) {
        next(stream);
        const std::size_t n = std::min(kBlock, in.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            out[at + i] = static_cast<std::uint8_t>(in[at + i] ^ stream[i]);
        }
    }
    WipeObject(stream);
}

void TBlockCipher128::EncryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    // The largest multiple of 16: 40 bytes give 32 whole bytes and an 8-byte tail.
    const std::size_t whole = in.size() / kBlock * kBlock;
    for (std::size_t at = 0; at < whole; at += kBlock) {
        XorInto(chain_, in.subspan(at, kBlock));
        // chain_ now holds this ciphertext block, which feeds the next block and the next call.
        EncryptBlock(chain_, chain_);
        std::copy(chain_.begin(), chain_.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (whole < in.size()) {
        // The tail is not padded. With 40 bytes, bytes 32..39 are XORed with the first 8 bytes of
        // E(last ciphertext block), so the output length always equals the input length.
        EncryptBlock(chain_, chain_);
        for (std::size_t i = whole; i < in.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] ^ chain_[i - whole]);
        }
    }
}

void TBlockCipher128::DecryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    const std::size_t whole = in.size() / kBlock * kBlock;
    Block plain{};
    for (std::size_t at = 0; at < whole; at += kBlock) {
        // The ciphertext is copied before the output is written, because in and out may alias and
        // chain_ must receive the ciphertext.
        const Block cipherBlock = LoadBlock(in.subspan(at, kBlock));
        DecryptBlock(cipherBlock, plain);
        XorInto(plain, chain_);
        std::copy(plain.begin(), plain.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        chain_ = cipherBlock;
    }
    if (whole < in.size()) {
        // Derives the same stream as the encrypting tail and uses the cipher's encryption, so the
        // XOR undoes it.
        EncryptBlock(chain_, chain_);
        for (std::size_t i = whole; i < in.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(in[i] ^ chain_[i - whole]);
        }
    }
    WipeObject(plain);
}

// NIST SP 800-38A section 6.3 with s = 8: one cipher call per byte, the ciphertext byte shifted into the
// chaining value from the right.
void TBlockCipher128::EncryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    Block stream{};
    for (std::size_t i = 0; i < in.size(); ++i) {
        // One cipher call per byte, of which only the first stream byte is used.
        EncryptBlock(chain_, stream);
        const auto c = static_cast<std::uint8_t>(in[i] ^ stream[0]);
        std::shift_left(chain_.begin(), chain_.end(), 1);
        chain_.back() = c;
        out[i] = c;
    }
    WipeObject(stream);
}

void TBlockCipher128::DecryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    Block stream{};
    for (std::size_t i = 0; i < in.size(); ++i) {
        EncryptBlock(chain_, stream);
        // The ciphertext byte is kept before out[i] is written, since the buffers may alias.
        // Decryption uses the cipher's encryption too.
        const std::uint8_t c = in[i];
        std::shift_left(chain_.begin(), chain_.end(), 1);
        chain_.back() = c;
        out[i] = static_cast<std::uint8_t>(c ^ stream[0]);
    }
    WipeObject(stream);
}

void TBlockCipher128::EncryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    for (std::size_t at = 0; at < in.size(); at += kBlock) {
        // chain_ becomes E(chain_) and then, XORed with the plaintext, the ciphertext that feeds
        // the next block. For a short last block, only the first n bytes are replaced.
        EncryptBlock(chain_, chain_);
        const std::size_t n = std::min(kBlock, in.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            chain_[i] ^= in[at + i];
            out[at + i] = chain_[i];
        }
    }
}

void TBlockCipher128::DecryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    RequireKeyAndSameLength(in, out);
    for (std::size_t at = 0; at < in.size(); at += kBlock) {
        EncryptBlock(chain_, chain_);
        const std::size_t n = std::min(kBlock, in.size() - at);
        for (std::size_t i = 0; i < n; ++i) {
            // Stores the ciphertext byte back into chain_ as encryption does, so both sides keep
            // the same feedback.
            const std::uint8_t c = in[at + i];
            out[at + i] = static_cast<std::uint8_t>(c ^ chain_[i]);
            chain_[i] = c;
        }
    }
}

void TBlockCipher128::EncryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    XorKeyStream(in, out, [this](Block& stream) {
        // The feedback is the cipher output itself, independent of the data, so the stream depends
        // only on key and vector.
        EncryptBlock(chain_, chain_);
        stream = chain_;
    });
}

void TBlockCipher128::DecryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    // Same key stream and XOR, so decrypting is encrypting.
    EncryptOFB(in, out);
}

void TBlockCipher128::EncryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    XorKeyStream(in, out, [this](Block& stream) {
        EncryptBlock(chain_, stream);
        // chain_ is the counter, and it advances once per started block, including a short last
        // one.
        IncrementCounter(chain_);
    });
}

void TBlockCipher128::DecryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    EncryptCTR(in, out);
}
