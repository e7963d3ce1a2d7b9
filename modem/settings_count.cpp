/*
 * Reads a count field as a number from 0 to 255, or nothing.
 */
#include "modem/settings_count.h"

#include <algorithm>
#include <limits>

std::optional<std::uint8_t> SettingsCountFromText(const QString& text) {
    // Checking for digits first keeps toUInt from accepting a sign or blanks.
    if (text.isEmpty() || !std::ranges::all_of(text, [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // "256" gives nothing; "007" gives 7; too many digits fail in toUInt.
    if (!ok || value > std::numeric_limits<std::uint8_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}
