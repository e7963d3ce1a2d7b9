/*
 * Encodes bytes as Base64 text and decodes that text back through a 256-entry table built at
 * compile time. The table maps each alphabet character to its 6-bit value, "=" to a padding marker
 * and every other byte to a refusal marker.
 */
#include "secret/base64.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
// Both markers lie outside 0..63, so neither can be mistaken for a digit value.
constexpr std::uint8_t kPadValue = 255;
constexpr std::uint8_t kNotBase64 = 254;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotBase64);
    for (std::uint8_t v = 0; v < 64; ++v) {
        table[static_cast<unsigned char>(kAlphabet[v])] = v;
    }
    table[static_cast<unsigned char>(kPad)] = kPadValue;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

QByteArray Base64EncodeText(const QByteArray& bytes) {
    QByteArray text;
    // Four characters per started group of three: 5 bytes give 2 groups and 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype at = 0; at < bytes.size(); at += 3) {
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (qsizetype i = 0; i < 3; ++i) {
            // Packs up to three bytes big-endian into 24 bits, with a missing byte as zero.
            group = (group << 8) | (i < n ? static_cast<std::uint8_t>(bytes[at + i]) : 0U);
        }
        for (qsizetype i = 0; i < 4; ++i) {
            // n bytes need n + 1 characters: n = 1 gives two characters and then "==".
            text.append(i <= n ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : kPad);
        }
    }
    return text;
}

QByteArray Base64DecodeText(const QByteArray& text) {
    // Checks the whole text first, so a bad character anywhere gives an empty result rather than a
    // partial one.
    for (const char c : text) {
        if (kDecode[static_cast<unsigned char>(c)] == kNotBase64) {
            return {};
        }
    }
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3);
    // Stops before a trailing group of one to three characters.
    for (qsizetype at = 0; at + 4 <= text.size(); at += 4) {
        const unsigned a = kDecode[static_cast<unsigned char>(text[at])];
        const unsigned b = kDecode[static_cast<unsigned char>(text[at + 1])];
        const unsigned c = kDecode[static_cast<unsigned char>(text[at + 2])];
        const unsigned d = kDecode[static_cast<unsigned char>(text[at + 3])];
        // A padding mark in a or b is not refused: it stands for 255 like in c and d, and its bits land in
        // the bytes as they fall.
        bytes.append(static_cast<char>(((a << 2) | (b >> 4)) & 0xFF));
        // The first byte is always appended, and "=" in c or d only cuts off the bytes after it.
        if (c == kPadValue) {
            continue;
        }
        bytes.append(static_cast<char>(((b << 4) | (c >> 2)) & 0xFF));
        if (d == kPadValue) {
            continue;
        }
        bytes.append(static_cast<char>(((c << 6) | d) & 0xFF));
    }
    return bytes;
}
