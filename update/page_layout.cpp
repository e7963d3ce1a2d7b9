/*
 * Lays image pages out for the wire: each page is cut into sub-pages of one packet length, and its
 * last sub-page ends in a trailer. The trailer holds the page index, a last-page flag and a 16-bit
 * checksum over the page plus those two bytes. Addresses start at the firmware base and step by
 * packetLength / kRowSize per sub-page, in page slot order.
 */
#include "update/page_layout.h"

#include "protocol/komunikace.h"

#include <stdexcept>

namespace {

int CheckedPacketLength(int length) {
    if (!TPageLayout::IsValidPacketLength(length)) {
        throw std::invalid_argument("packet length must be 26, 52 or 130");
    }
    return length;
}

} // namespace

bool TPageLayout::IsValidPacketLength(int length) {
    return length == 26 || length == 52 || length == 130;
}

TPageLayout::TPageLayout(int packetLength, int pageCount, std::uint32_t firmwareBase)
    : packetLength_(CheckedPacketLength(packetLength)), subPagesPerPage_(kPageOnWire / packetLength_),
      pageCount_(pageCount), base_(firmwareBase) {}

// Page 0 takes the slot before the last, the last page keeps the last slot, and the others move
// down one. With 5 pages, page 0 goes to slot 3, pages 1-3 to slots 0-2 and page 4 to slot 4.
int TPageLayout::SlotOf(int page) const {
    if (page == 0) {
        return pageCount_ - 2;
    }
    if (page == pageCount_ - 1) {
        return pageCount_ - 1;
    }
    return page - 1;
}

std::uint32_t TPageLayout::AddressOf(int page, int subPage) const {
    const auto rowsPerSubPage = static_cast<std::uint32_t>(packetLength_ / kRowSize);
    return base_ + rowsPerSubPage * static_cast<std::uint32_t>(SlotOf(page) * subPagesPerPage_ + subPage);
}

QByteArray TPageLayout::SubPageData(const TBlockList& pages, int page, int subPage) const {
    const QByteArray& source = pages.at(static_cast<std::size_t>(page));
    const int offset = subPage * packetLength_;
    if (subPage < subPagesPerPage_ - 1) {
        return source.mid(offset, packetLength_);
    }
    // The final sub-page carries kTrailerSize fewer page bytes, leaving room for the index, the
    // flag and the checksum appended below.
    QByteArray data = source.mid(offset, packetLength_ - kTrailerSize);
    const auto lastPageFlag = static_cast<char>(page == pageCount_ - 1 ? 1 : 0);
    QByteArray summed = source;
    summed.append(static_cast<char>(page));
    summed.append(lastPageFlag);
    const std::uint16_t pageSum = TKomunikace::WordChecksum(
        reinterpret_cast<const std::uint8_t*>(summed.constData()), static_cast<std::uint16_t>(summed.size()));
    data.append(static_cast<char>(page));
    data.append(lastPageFlag);
    // The checksum goes low byte first.
    data.append(static_cast<char>(pageSum & 0xFF));
    data.append(static_cast<char>(pageSum >> 8));
    return data;
}
