/*
 * Holds the key setup and text helpers shared by the ciphers. SetKey checks the size and builds a
 * schedule, and SetKeyFromPassphrase hashes the text and keys the cipher with the digest. The text
 * helpers encrypt a copy in place and Base64 the result, or decode and then decrypt. TBlockCipher
 * dispatches Encrypt and Decrypt on mode_, but its text helpers always use CFB 8-bit.
 */
#include "secret/cipher.h"

#include "secret/base64.h"
#include "secret/cipher_errors.h"
#include "secret/secure_wipe.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

std::span<std::uint8_t> BytesOf(QByteArray& text) {
    // data() detaches the shared array, so writes through this view change only the caller's copy.
    return {reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::size_t>(text.size())};
}

// Overwrites a buffer of key material when it goes out of scope, on the error paths too.
class WipeOnExit {
public:
    explicit WipeOnExit(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Runs on every exit, including an exception from the hash or from SetKey.
    ~WipeOnExit() { WipeBytes(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::vector<std::uint8_t>& bytes_;
};

} // namespace

void TCipher::SetKey(std::span<const std::uint8_t> key, int sizeBits, std::span<const std::uint8_t>) {
    if (initialized_) {
        // The old key is dropped first, so a failed call leaves the cipher without a key.
        WipeKey();
    }
    if (sizeBits <= 0 || sizeBits % 4 != 0 || sizeBits > MaxKeySize()) {
        throw ECipherError(cipher_messages::kInvalidKeySize);
    }
    // Integer division rounds down: 20 bits take 2 key bytes, while the schedule still receives
    // 20.
    const auto keyBytes = static_cast<std::size_t>(sizeBits / 8);
    if (key.size() < keyBytes) {
        // A longer key contributes only its first keyBytes bytes.
        throw std::invalid_argument("key shorter than its stated size");
    }
    initialized_ = true;
    BuildKeySchedule(key.first(keyBytes), sizeBits);
}

void TCipher::SetKeyFromPassphrase(const QByteArray& text, THashClass hashClass) {
    if (initialized_) {
        WipeKey();
    }
    try {
        // Thrown inside the try, so it surfaces as ECipherError like every other failure here.
        if (hashClass == nullptr) {
            throw std::invalid_argument("no hash class");
        }
        std::unique_ptr<THash> hash = hashClass();
        const int hashSize = hash->HashSize();
        std::vector<std::uint8_t> digest(static_cast<std::size_t>(hashSize / 8));
        WipeOnExit wipeDigest(digest);
        hash->Start();
        hash->AddText(text);
        hash->Finish(digest);
        hash.reset();
        // The size is capped at MaxKeySize: a 256-bit digest with a 128-bit maximum keys the
        // cipher with its first 16 bytes.
        SetKey(digest, std::min(MaxKeySize(), hashSize));
    } catch (...) {
        // Any failure, an invalid key size from SetKey included, is rethrown with this one
        // message, and the original exception is lost.
        throw ECipherError(cipher_messages::kDigestAllocation);
    }
}

void TCipher::WipeKey() {
    // Subclasses wipe their own key material and then call this, as TBlockCipher128::WipeKey does.
    initialized_ = false;
}

QByteArray TCipher::EncryptText(const QByteArray& text) {
    QByteArray bytes = text;
    Encrypt(BytesOf(bytes), BytesOf(bytes));
    return Base64EncodeText(bytes);
}

QByteArray TCipher::DecryptText(const QByteArray& text) {
    // Text that is not valid Base64 decodes to no bytes, and so decrypts to an empty result.
    QByteArray bytes = Base64DecodeText(text);
    Decrypt(BytesOf(bytes), BytesOf(bytes));
    return bytes;
}

void TBlockCipher::Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    switch (mode_) {
    case TCipherMode::cmCBC:
        return EncryptCBC(in, out);
    case TCipherMode::cmCFB8bit:
        return EncryptCFB8bit(in, out);
    case TCipherMode::cmCFBblock:
        return EncryptCFBblock(in, out);
    case TCipherMode::cmOFB:
        return EncryptOFB(in, out);
    case TCipherMode::cmCTR:
        return EncryptCTR(in, out);
    }
    // Reached only for a mode_ value outside the enumerators.
    throw std::logic_error("unknown cipher mode");
}

void TBlockCipher::Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    switch (mode_) {
    case TCipherMode::cmCBC:
        return DecryptCBC(in, out);
    case TCipherMode::cmCFB8bit:
        return DecryptCFB8bit(in, out);
    case TCipherMode::cmCFBblock:
        return DecryptCFBblock(in, out);
    case TCipherMode::cmOFB:
        return DecryptOFB(in, out);
    case TCipherMode::cmCTR:
        return DecryptCTR(in, out);
    }
    throw std::logic_error("unknown cipher mode");
}

QByteArray TBlockCipher::EncryptText(const QByteArray& text) {
    QByteArray bytes = text;
    // Ignores mode_ and continues from the chaining value the last call left, so decryption must
    // start from the same chain state.
    EncryptCFB8bit(BytesOf(bytes), BytesOf(bytes));
    return Base64EncodeText(bytes);
}

QByteArray TBlockCipher::DecryptText(const QByteArray& text) {
    QByteArray bytes = Base64DecodeText(text);
    DecryptCFB8bit(BytesOf(bytes), BytesOf(bytes));
    return bytes;
}
