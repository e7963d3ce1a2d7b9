#include "modem/at_reply.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What the modem's output so far means: "OK" wins over "CONNECT", which wins over "ERROR"; the echo and the
// result codes the tool does not act on mean nothing yet.
TEST(ModemOutput, RepliesAreToldApartInTheirOrderOfPrecedence) {
    const std::pair<const char*, const char*> cases[] = {
        {"ATZ\r\r\nOK\r\n", "OK"},
        {"\r\nCONNECT 9600\r\n\r\nOK\r\n", "OK"},
        {"\r\nERROR\r\n\r\nOK\r\n", "OK"},
        {"\r\nCONNECT 9600\r\n\r\nERROR\r\n", "CONNECT"},
        {"ATDT123\r\r\nERROR\r\n", "ERROR"},
        {"ATDT123\r\r\nNO CARRIER\r\n", ""},
        {"\r\nBUSY\r\n", ""},
        {"ATX1&k&Q5&D2\\N3\r", ""},
        {"", ""},
    };
    for (const auto& [output, reply] : cases) {
        EXPECT_EQ(ClassifyModemOutput(output).reply, QByteArray(reply)) << output;
    }
}

// The CONNECT speed as the tool reads it: the text from 8 characters after the word, its last character
// (the line end) dropped. Without a line end the number may still be arriving and is not read.
TEST(ModemOutput, TheConnectSpeedIsReadFromACompleteLineOnly) {
    struct Case {
        const char* output;
        std::optional<std::uint32_t> speed; // nothing: the speed stays as it was
        bool unreadable;                    // "chyba programu"
    };
    const Case cases[] = {
        {"\r\nCONNECT 9600\r\n", 9600, false},     {"\r\nCONNECT 2400/ARQ\r\n", 2400, false},
        {"\r\nCONNECT 115200\r\n", 115200, false}, {"\r\nCONNECT 115200\r", std::nullopt, true},
        {"\r\nCONNECT", std::nullopt, false},      {"\r\nCONNECT ", std::nullopt, false},
        {"\r\nCONNECT\r\n", std::nullopt, true},   {"\r\nCONNECT 9600", std::nullopt, true},
        {"\r\nCONNECT 99999999999\r\n", 0, false}, {"\r\nCONNECT FAST\r\n", 0, false},
    };
    for (const Case& c : cases) {
        const ClassifiedModemOutput output = ClassifyModemOutput(c.output);
        ASSERT_EQ(output.reply, QByteArray("CONNECT")) << c.output;
        if (c.unreadable) {
            EXPECT_THROW(ConnectSpeedOf(output.afterConnect), std::invalid_argument) << c.output;
        } else {
            EXPECT_EQ(ConnectSpeedOf(output.afterConnect), c.speed) << c.output;
        }
    }
}

TEST(ModemOutput, LeadingNumberNeedsSomethingAfterTheDigits) {
    EXPECT_THROW(LeadingNumber(""), std::invalid_argument);
    EXPECT_THROW(LeadingNumber("960"), std::invalid_argument);
    EXPECT_EQ(LeadingNumber("9600\r"), 9600u);
    EXPECT_EQ(LeadingNumber("x9600"), 0u);
    EXPECT_EQ(LeadingNumber("2147483647 "), 2147483647u);
    EXPECT_EQ(LeadingNumber("2147483648 "), 0u) << "past a signed 32-bit number";
}

} // namespace
