#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The memory of a device that takes a new program, addressed in rows: a write of n bytes at address a lands
// at byte a x 26. It holds the largest image the tool can send, 255 image pages and the parity page, each
// page 260 bytes (10 rows) with its trailer.
class FirmwareArea {
public:
    static constexpr std::size_t kRowBytes = 26;
    static constexpr std::size_t kRowsPerPage = 10;
    static constexpr std::size_t kMaxPages = 256;
    static constexpr std::size_t kRows = kMaxPages * kRowsPerPage;
    static constexpr std::size_t kSize = kRows * kRowBytes;
    // What an erased flash cell reads.
    static constexpr std::uint8_t kErased = 0xFF;

    FirmwareArea();

    // False, storing nothing, when the bytes would not fit in the area.
    bool Write(std::uint32_t row, std::span<const std::uint8_t> data);
    // Empty when the bytes lie outside the area.
    std::span<const std::uint8_t> Read(std::uint32_t row, std::size_t n) const;
    bool Contains(std::uint32_t row, std::size_t n) const;

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // One past the highest byte ever written; 0 while nothing has been written.
    std::size_t UsedLength() const { return usedLength_; }
    std::size_t WriteCount() const { return writeCount_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t usedLength_ = 0;
    std::size_t writeCount_ = 0;
};
