#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Devices keep their texts as fixed fields of single-byte characters, zero-filled behind the text.

// The text in a field of `length` bytes. Throws std::invalid_argument when it does not fit: a configuration
// that cannot be stored is a mistake in the test or the command line, not something to cut quietly.
std::vector<std::uint8_t> FixedText(std::string_view text, std::size_t length, std::string_view what);

// The bytes of a field up to its first zero byte.
std::string TextOf(std::span<const std::uint8_t> field);
