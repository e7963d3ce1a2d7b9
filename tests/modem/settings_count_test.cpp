/*
 * Checks that SettingsCountFromText yields a count only for plain ASCII digits whose value lies in
 * 0 to 255, leading zeros allowed, and nothing for empty text, signs, spaces, separators, overflow
 * or non-ASCII digits.
 */
#include "modem/settings_count.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsCount, OnlyDigitsUpTo255Count) {
    const struct {
        QString text;
        std::optional<std::uint8_t> count;
    } cases[] = {
        {"0", 0},
        {"255", 255},
        {"007", 7},
        {"256", std::nullopt},
        {"", std::nullopt},
        {"1,2", std::nullopt},
        {"-5", std::nullopt},
        {" 5", std::nullopt},
        {"+5", std::nullopt},
        {"99999999999", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsCountFromText(c.text), c.count) << c.text.toStdString();
    }
}

} // namespace
