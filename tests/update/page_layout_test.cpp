/*
 * Tests TPageLayout, which lays out each 256-byte page with a 4-byte trailer (page number,
 * last-page flag and a 16-bit sum) as 260 bytes, cuts them into sub-pages of the packet length and
 * gives each sub-page an address. The address table shows the order of the slots: image pages from
 * 1 up come first, page 0 after them and the parity page last. Addresses count 26-byte rows, ten
 * to a slot.
 */
#include "update/page_layout.h"

#include "protocol/komunikace.h"

#include <gtest/gtest.h>

namespace {

// Byte i of page p is (p * 7 + i) modulo 256, so a sub-page taken from the wrong page or the wrong
// offset would not match.
TBlockList Pages(int count) {
    TBlockList pages;
    for (int p = 0; p < count; ++p) {
        QByteArray page(256, 0);
        for (int i = 0; i < 256; ++i) {
            page[i] = static_cast<char>(p * 7 + i);
        }
        pages.push_back(page);
    }
    return pages;
}

TEST(PageLayout, AddressesOfTheSlots) {
    struct Case {
        int packetLength;
        int pageCount;
        int page;
        int subPage;
        std::uint32_t address;
    };
    // Address = slot * 10 + subPage * (length / 26). For example, at L 52 with three pages, page 2
    // (the parity page) is in slot 2, so sub-page 4 is at 2 * 10 + 4 * 2 = 28. Page 1 is in slot 0
    // and page 0 in slot 1, at address 10.
    const Case cases[] = {
        // One image page: page 0 in slot 0, the parity page in slot 1.
        {130, 2, 0, 0, 0},
        {130, 2, 0, 1, 5},
        {130, 2, 1, 0, 10},
        {130, 2, 1, 1, 15},
        // Ten image pages: pages 1-9 first, page 0 after them, the parity page last.
        {130, 11, 0, 0, 90},
        {130, 11, 0, 1, 95},
        {130, 11, 1, 0, 0},
        {130, 11, 1, 1, 5},
        {130, 11, 9, 0, 80},
        {130, 11, 9, 1, 85},
        {130, 11, 10, 0, 100},
        {130, 11, 10, 1, 105},
        // 52 bytes: five sub-pages a page, two rows each.
        {52, 3, 1, 0, 0},
        {52, 3, 1, 4, 8},
        {52, 3, 0, 0, 10},
        {52, 3, 2, 4, 28},
        // 26 bytes: ten sub-pages a page, one row each.
        {26, 2, 0, 9, 9},
        {26, 2, 1, 0, 10},
    };
    for (const Case& c : cases) {
        const TPageLayout layout(c.packetLength, c.pageCount, 0);
        EXPECT_EQ(layout.AddressOf(c.page, c.subPage), c.address)
            << "L=" << c.packetLength << " C=" << c.pageCount << " p=" << c.page << " s=" << c.subPage;
    }
}

TEST(PageLayout, TheLastSubPageCarriesTheTrailer) {
    for (int length : {26, 52, 130}) {
        const TBlockList pages = Pages(3);
        const TPageLayout layout(length, 3, 0);
        const int last = layout.SubPagesPerPage() - 1;
        // Every accepted length divides 260 exactly: 26 * 10, 52 * 5 and 130 * 2.
        ASSERT_EQ(last * length + length, 260);
        for (int p = 0; p < 3; ++p) {
            QByteArray onWire;
            for (int s = 0; s <= last; ++s) {
                const QByteArray data = layout.SubPageData(pages, p, s);
                ASSERT_EQ(data.size(), length);
                onWire += data;
            }
            EXPECT_EQ(onWire.left(256), pages[p]) << length;
            // Byte 256 holds the page index and byte 257 the last-page flag, which is set only on
            // page 2, the parity page of three.
            EXPECT_EQ(static_cast<std::uint8_t>(onWire[256]), p);
            EXPECT_EQ(static_cast<std::uint8_t>(onWire[257]), p == 2 ? 1 : 0) << "last-page flag";
            // The 258 bytes and the page sum add up to 0 modulo 65536.
            std::uint32_t sum = 0;
            for (int i = 0; i < 258; ++i) {
                sum += static_cast<std::uint8_t>(onWire[i]);
            }
            // Bytes 258 and 259 hold the sum low byte first; added to the first 258 bytes it must
            // make a multiple of 65536.
            sum += static_cast<std::uint8_t>(onWire[258]) | (static_cast<std::uint8_t>(onWire[259]) << 8);
            EXPECT_EQ(sum % 65536, 0u) << "page " << p << " L=" << length;
        }
    }
}

TEST(PageLayout, OnlyLengthsThatFillWholeRowsAreAccepted) {
    // A length must be a multiple of 26 and also divide 260. 25, 27 and 243 are no multiples of
    // 26; 65 divides 260 but is none; 78 is 3 * 26 but does not divide 260; 0 fills no row.
    for (int length : {0, 25, 27, 65, 78, 243}) {
        EXPECT_THROW(TPageLayout(length, 2, 0), std::invalid_argument) << length;
    }
}

} // namespace
