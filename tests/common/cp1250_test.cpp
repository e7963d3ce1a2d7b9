/*
 * Tests the two conversions between QString and code page 1250 bytes: one byte per character,
 * lossless round trips in both directions, and '?' for characters the page lacks.
 */
#include "common/cp1250.h"

#include <gtest/gtest.h>

TEST(Cp1250, CzechLettersMapToTheirCodePageBytes) {
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy");
    const QByteArray bytes = UnicodeToCp1250(czech);
    // Equal sizes show that every character, accented or not, became exactly one byte.
    EXPECT_EQ(bytes.size(), czech.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xF8); // ř
    EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x9E); // ž
    EXPECT_EQ(Cp1250ToUnicode(bytes), czech);
}

TEST(Cp1250, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    // Every one of the 256 byte values must come back unchanged, so no byte may be turned into a
    // replacement character on the way to Unicode.
    EXPECT_EQ(UnicodeToCp1250(Cp1250ToUnicode(all)), all);
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(UnicodeToCp1250(QStringLiteral("a\u4E2Db")), QByteArray("a?b"));
}
