#pragma once

#include "common/funkce.h"

#include <QByteArray>

#include <cstdint>

// How the pages of a write run lie on the wire and in the device's firmware area.
//
// Each 256-byte page goes out as 260 bytes in S = 260 / L sub-pages of L data bytes: the page, then a
// 4-byte trailer (page index, last-page flag, 16-bit page sum, low byte first). The firmware area is
// addressed in rows of 26 bytes; pages lie in slots of S sub-pages: image pages 1 ... C-2 first, image page 0
// after them, the parity page last, so the device only sees a complete image once page 0 and the parity
// page have arrived.
class TPageLayout {
public:
    static constexpr int kRowSize = 26;
    static constexpr int kPageOnWire = 260;
    static constexpr int kTrailerSize = 4;

    // packetLength must be 26, 52 or 130; pageCount includes the parity page.
    TPageLayout(int packetLength, int pageCount, std::uint32_t firmwareBase);

    int PacketLength() const { return packetLength_; }
    int SubPagesPerPage() const { return subPagesPerPage_; }
    int PageCount() const { return pageCount_; }

    int SlotOf(int page) const;
    std::uint32_t AddressOf(int page, int subPage) const;
    // The L data bytes of a sub-page, the trailer included in the last one.
    QByteArray SubPageData(const TBlockList& pages, int page, int subPage) const;

    // True for the lengths whose sub-pages fill whole rows and divide the 260 bytes of a page exactly.
    static bool IsValidPacketLength(int length);

private:
    int packetLength_;
    int subPagesPerPage_;
    int pageCount_;
    std::uint32_t base_;
};
