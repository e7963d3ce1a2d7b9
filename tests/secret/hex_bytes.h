/*
 * Converts hex text to byte vectors and any byte range back to uppercase hex, so digests and
 * ciphertexts compare as readable strings.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Test vectors are written in hex as their sources print them.
inline std::vector<std::uint8_t> HexBytes(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

template <class Bytes> std::string ToHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const auto b : bytes) {
        const auto v = static_cast<std::uint8_t>(b);
        // The cast to uint8_t keeps a signed char holding 0xA9 from sign-extending, so it yields
        // "A9".
        hex += kDigits[v >> 4];
        hex += kDigits[v & 0xF];
    }
    return hex;
}
