/*
 * Converts between text and the fixed, zero-filled byte fields devices keep. FixedText pads a text
 * or rejects it, and TextOf reads it back up to the first zero. A text that fills the field
 * exactly keeps no zero, so TextOf returns the whole field.
 */
#include "simulator/device_text.h"

#include <algorithm>
#include <stdexcept>

std::vector<std::uint8_t> FixedText(std::string_view text, std::size_t length, std::string_view what) {
    if (text.size() > length) {
        throw std::invalid_argument(std::string(what) + " \"" + std::string(text) + "\" is longer than " +
                                    std::to_string(length) + " bytes");
    }
    std::vector<std::uint8_t> field(length, 0);
    std::copy(text.begin(), text.end(), field.begin());
    return field;
}

std::string TextOf(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}
