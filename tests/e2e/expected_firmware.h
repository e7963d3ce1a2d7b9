#pragma once

#include "simulator/firmware_area.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// What the firmware area must hold after a run, worked out from the image alone: image pages 1 ... N-1
// first, then page 0, then the parity page, each 260 bytes with its trailer (index, last-page flag, 16-bit
// sum that makes page, index, flag and sum add up to 0).
inline Bytes ExpectedFirmware(const QByteArray& image) {
    const int n = static_cast<int>(image.size() / 256);
    std::vector<Bytes> pages;
    Bytes parity(256, 0);
    for (int p = 0; p < n; ++p) {
        pages.emplace_back(image.begin() + p * 256, image.begin() + (p + 1) * 256);
        for (int i = 0; i < 256; ++i) {
            parity[static_cast<std::size_t>(i)] ^= pages.back()[static_cast<std::size_t>(i)];
        }
    }
    pages.push_back(parity);
    const int count = n + 1;
    Bytes area;
    for (int slot = 0; slot < count; ++slot) {
        const int p = slot < n - 1 ? slot + 1 : (slot == n - 1 ? 0 : n);
        Bytes bytes = pages[static_cast<std::size_t>(p)];
        bytes.push_back(static_cast<std::uint8_t>(p));
        bytes.push_back(p == count - 1 ? 1 : 0);
        unsigned sum = 0;
        for (std::uint8_t b : bytes) {
            sum += b;
        }
        const auto check = static_cast<std::uint16_t>(0x10000 - (sum & 0xFFFF));
        bytes.push_back(static_cast<std::uint8_t>(check));
        bytes.push_back(static_cast<std::uint8_t>(check >> 8));
        area.insert(area.end(), bytes.begin(), bytes.end());
    }
    return area;
}

inline Bytes FirmwareOf(const FirmwareArea& area) {
    return Bytes(area.Bytes().begin(), area.Bytes().begin() + static_cast<std::ptrdiff_t>(area.UsedLength()));
}
