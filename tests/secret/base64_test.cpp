/*
 * Checks the Base64 text codec: encoding against published vectors and against Qt's codec, and the
 * decoder's rules for incomplete groups, '=' in unusual places and characters outside the standard
 * alphabet. Decoding works in whole groups of four characters, so up to three trailing characters
 * are dropped. A foreign character anywhere makes the result empty.
 */
#include "hex_bytes.h"
#include "secret/base64.h"

#include <gtest/gtest.h>

namespace {

// Expected bytes are written as uppercase hex, so rows compare through ToHex.
struct DecodeRow {
    const char* why;
    QByteArray text;
    const char* bytesHex;
};

} // namespace

TEST(Base64, TestVectorsOfRfc4648) {
    const std::pair<QByteArray, QByteArray> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64EncodeText(bytes), text) << bytes.constData();
        EXPECT_EQ(Base64DecodeText(text), bytes) << text.constData();
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    const QByteArray text = Base64EncodeText(all);
    // 256 bytes make 86 groups of three, the last one short, so the text is 344 characters
    // including padding.
    EXPECT_EQ(text.size(), 4 * ((256 + 2) / 3));
    EXPECT_EQ(text.indexOf('\n'), -1);
    EXPECT_EQ(Base64DecodeText(text), all);
    EXPECT_EQ(QByteArray::fromBase64(text), all) << "agrees with Qt's own codec";
}

TEST(Base64, DecodeRules) {
    const DecodeRow rows[] = {
        {"empty text", "", ""},
        {"one character is no group", "Z", ""},
        {"three characters are no group", "Zm9", ""},
        {"a trailing incomplete group is dropped", "Zm9vYg", "666F6F"},
        {"a trailing group of three is dropped", "Zm9vYmF", "666F6F"},
        {"'=' third: one byte", "Zg==", "66"},
        {"'=' third, fourth not '=': still one byte", "Zg=A", "66"},
        {"'=' fourth only: two bytes", "Zm8=", "666F"},
        {"a group after a padded one is decoded the same way", "Zg==Zm8=Zm9v", "66666F666F6F"},
        {"'=' first and second count as 255, low 8 bits kept", "==AA", "FFF000"},
        {"'=' second only", "Z=AA", "6FF000"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ToHex(Base64DecodeText(row.text)), row.bytesHex) << row.why;
    }
}

TEST(Base64, ATextWithAnyCharacterOutsideTheAlphabetDecodesToNothing) {
    const std::pair<const char*, QByteArray> rows[] = {
        {"punctuation", "Zm9v!A=="},
        {"a space inside", "Zm9v YmFy"},
        {"a trailing line break", "Zm9vYmFy\n"},
        {"a byte above 127", "Zm9v\xE8YmFy"},
        {"the URL-safe alphabet", "Zm9-_mFy"},
        {"a zero byte", QByteArray("Zm9v\0Ymy", 8)},
        {"inside the dropped tail", "Zm9vY-"},
    };
    // Even when the foreign character sits in a tail that would be dropped, the result is empty
    // rather than the leading groups.
    for (const auto& [why, text] : rows) {
        EXPECT_TRUE(Base64DecodeText(text).isEmpty()) << why;
    }
}
