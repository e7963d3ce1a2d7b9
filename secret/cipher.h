#pragma once

#include "secret/hash.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

// Base of the cipher classes. A cipher is created without a key; SetKey (or SetKeyFromPassphrase) gives it
// one and WipeKey takes it away again, overwriting all key material with 0xFF. Encrypting, decrypting or
// resetting the chain without a key throws.
class TCipher {
public:
    virtual ~TCipher() = default;
    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Class-level facts: the same for every object of a class.
    virtual int Id() const = 0;
    virtual QString Algorithm() const = 0;
    // Largest key in bits.
    virtual int MaxKeySize() const = 0;

    // Checks the algorithm against its published vectors on a cipher object of its own.
    virtual bool SelfTest() const = 0;

    // Keys the cipher from the first sizeBits / 8 bytes of `key`. Without an initialisation vector a block
    // cipher makes its own (below). Throws ECipherError "Invalid key size" when sizeBits is 0 or less, not
    // a multiple of 4 or above MaxKeySize(); std::invalid_argument when `key` or `iv` is too short.
    virtual void SetKey(std::span<const std::uint8_t> key, int sizeBits,
                        std::span<const std::uint8_t> iv = {});

    // Hashes `text` with a fresh object of `hashClass` and keys the cipher with as much of the digest as it
    // takes. Whatever goes wrong on the way is reported as one ECipherError, "Unable to allocate sufficient
    // memory for hash digest". The digest is wiped on every path.
    void SetKeyFromPassphrase(const QByteArray& text, THashClass hashClass);

    // Overwrites the key schedule and chaining state with 0xFF and forgets the key.
    virtual void WipeKey();

    // Chaining value := initialisation vector.
    virtual void ResetChain() = 0;

    // The chaining chosen by the cipher's mode; `out` must be as long as `in` and may be the same memory.
    virtual void Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;

    // Text in, Base64 of its ciphertext out, and back.
    virtual QByteArray EncryptText(const QByteArray& text);
    virtual QByteArray DecryptText(const QByteArray& text);

    bool Initialized() const { return initialized_; }

protected:
    TCipher() = default;

    // The cipher's own key schedule from exactly sizeBits / 8 key bytes.
    virtual void BuildKeySchedule(std::span<const std::uint8_t> key, int sizeBits) = 0;

private:
    bool initialized_ = false;
};

// How the plain byte-buffer operations of a block cipher chain their blocks. The text operations do not
// look at it: they always use 8-bit cipher feedback.
enum class TCipherMode { cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

// Base of the block ciphers: the chaining modes as one pair of operations each, the mode property that the
// plain byte-buffer operations follow, and text encryption in 8-bit cipher feedback (CFB-8).
//
// Each mode works on any length. CBC and full-block CFB finish a trailing partial block by XOR with the
// encryption of the chaining value; CTR counts the chaining value up as one 128-bit big-endian number.
class TBlockCipher : public TCipher {
public:
    // Block size in bits.
    virtual int BlockSize() const = 0;

    TCipherMode CipherMode() const { return mode_; }
    void SetCipherMode(TCipherMode mode) { mode_ = mode; }

    void Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
    void Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;

    // CFB-8 from the current chaining value, whatever CipherMode() says.
    QByteArray EncryptText(const QByteArray& text) override;
    QByteArray DecryptText(const QByteArray& text) override;

    // Each pair throws EBlockCipherError "Cipher not initialized" without a key, and std::invalid_argument
    // when `out` and `in` differ in length. `out` may be the same memory as `in`.
    virtual void EncryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void DecryptCBC(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void EncryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void DecryptCFB8bit(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void EncryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void DecryptCFBblock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void EncryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void DecryptOFB(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void EncryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
    virtual void DecryptCTR(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;

protected:
    TBlockCipher() = default;

private:
    TCipherMode mode_ = TCipherMode::cmCBC;
};
