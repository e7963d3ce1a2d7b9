#pragma once

#include "secret/hash.h"

#include <array>
#include <cstdint>

// SHA-1 (FIPS 180-1). Here it only turns the stored-secret pass phrase into a cipher key; it is not used
// where collision resistance would matter.
class TSha1 final : public THash {
public:
    static constexpr int kId = 2;
    static constexpr int kHashSize = 160;
    static constexpr std::size_t kDigestBytes = kHashSize / 8;

    TSha1() = default;
    ~TSha1() override;

    int Id() const override { return kId; }
    QString Algorithm() const override { return QStringLiteral("SHA1"); }
    int HashSize() const override { return kHashSize; }
    bool SelfTest() const override;

    void Start() override;
    void AddBytes(std::span<const std::uint8_t> bytes) override;
    void Finish(std::span<std::uint8_t> digest) override;
    void Wipe() override;

private:
    void Compress();

    std::array<std::uint32_t, 5> state_{};
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockFill_ = 0;
    std::uint64_t messageBytes_ = 0;
};
