/*
 * Row-addressed storage that starts fully erased. Write and Read both check Contains first, so a
 * request out of range stores nothing or yields an empty span; each accepted write raises the used
 * length and the write count.
 */
#include "simulator/firmware_area.h"

#include <algorithm>

FirmwareArea::FirmwareArea() : bytes_(kSize, kErased) {}

bool FirmwareArea::Contains(std::uint32_t row, std::size_t n) const {
    // Row 2559 with 26 bytes ends exactly at kSize and fits; 27 bytes would not.
    return row < kRows && static_cast<std::size_t>(row) * kRowBytes + n <= kSize;
}

bool FirmwareArea::Write(std::uint32_t row, std::span<const std::uint8_t> data) {
    if (!Contains(row, data.size())) {
        return false;
    }
    const std::size_t offset = static_cast<std::size_t>(row) * kRowBytes;
    std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    usedLength_ = std::max(usedLength_, offset + data.size());
    ++writeCount_;
    return true;
}

std::span<const std::uint8_t> FirmwareArea::Read(std::uint32_t row, std::size_t n) const {
    if (!Contains(row, n)) {
        return {};
    }
    return std::span(bytes_).subspan(static_cast<std::size_t>(row) * kRowBytes, n);
}
