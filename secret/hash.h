#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

// Base of the hash classes. A hash object is created unstarted; Start makes it ready for bytes, Finish
// writes the digest and wipes the state, after which it must be started again.
class THash {
public:
    virtual ~THash() = default;
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // Class-level facts: the same for every object of a class.
    virtual int Id() const = 0;
    virtual QString Algorithm() const = 0;
    // Digest size in bits.
    virtual int HashSize() const = 0;

    // Checks the algorithm against its published vectors on a hash object of its own.
    virtual bool SelfTest() const = 0;

    virtual void Start() = 0;
    // Throws EHashError "Hash not initialized" unless started.
    virtual void AddBytes(std::span<const std::uint8_t> bytes) = 0;
    // The text's bytes, no terminator and no length.
    void AddText(const QByteArray& text);
    // Writes HashSize() / 8 bytes into `digest` (std::invalid_argument when it is shorter), then wipes.
    // Throws EHashError "Hash not initialized" unless started.
    virtual void Finish(std::span<std::uint8_t> digest) = 0;
    // Zeroes the state and clears the started flag.
    virtual void Wipe() = 0;

    bool Initialized() const { return initialized_; }

protected:
    THash() = default;
    void SetInitialized(bool on) { initialized_ = on; }
    // Throws EHashError unless started.
    void RequireStarted() const;

private:
    bool initialized_ = false;
};

// A hash class, as key derivation takes it: a maker of fresh, unstarted hash objects of that class.
using THashClass = std::unique_ptr<THash> (*)();

template <class Hash> constexpr THashClass HashClassOf() {
    return []() -> std::unique_ptr<THash> { return std::make_unique<Hash>(); };
}
