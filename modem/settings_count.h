#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A count of the device's modem settings (expanders, rings) as the operator left it in its field: decimal
// digits only, 0-255. Nothing for anything else: an empty field, a comma (the key filter lets it through),
// a sign or other pasted text, a larger number.
std::optional<std::uint8_t> SettingsCountFromText(const QString& text);
