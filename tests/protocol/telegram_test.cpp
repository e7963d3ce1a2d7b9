#include "protocol/telegram.h"
#include <gtest/gtest.h>
TEST(Telegram, Placeholder) { EXPECT_EQ(Crc8(std::span<const std::uint8_t>()), 0); }
