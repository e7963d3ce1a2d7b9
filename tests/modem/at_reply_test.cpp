#include "modem/at_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every final result code in either letter case, the CONNECT speed as it is read, and lines that are no
// result code although they start like one or contain one.
TEST(ResultCodeOf, TellsTheFinalResultCodesFromEverythingElse) {
    struct Case {
        const char* line;
        const char* code; // "": no result code
        std::uint32_t speed;
    };
    const Case cases[] = {
        {"OK", "OK", 0},
        {"ok", "OK", 0},
        {" OK ", "OK", 0},
        {"ERROR", "ERROR", 0},
        {"Busy", "BUSY", 0},
        {"NO CARRIER", "NO CARRIER", 0},
        {"no dialtone", "NO DIALTONE", 0},
        {"NO ANSWER", "NO ANSWER", 0},
        {"CONNECT 9600", "CONNECT", 9600},
        {"connect 33600", "CONNECT", 33600},
        {"CONNECT 2400/ARQ", "CONNECT", 2400},
        {"CONNECT 115200", "CONNECT", 115200},
        {"CONNECT", "CONNECT", 0},
        {"CONNECT FAST", "CONNECT", 0},
        {"CONNECT 99999999999", "CONNECT", 0},
        {"CONNECTED", "", 0},
        {"NO", "", 0},
        {"OKAY", "", 0},
        {"ATZ", "", 0},
        {"ATDT123", "", 0},
        {"RING", "", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<ResultCode> result = ResultCodeOf(c.line);
        ASSERT_EQ(result.has_value(), *c.code != '\0') << c.line;
        if (result) {
            EXPECT_EQ(result->code, QByteArray(c.code)) << c.line;
            EXPECT_EQ(result->connectSpeed, c.speed) << c.line;
        }
    }
}

// The modem's output in the pieces the port delivers: a result code counts only once its line has ended,
// with CR LF or CR alone, and the first one a piece completes is the one reported.
TEST(ResultCodeReader, JudgesOnlyWholeLinesHoweverTheOutputIsCut) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::size_t completedBy; // the piece that completes the result code
        const char* code;
        std::uint32_t speed;
    };
    const Case cases[] = {
        {"echo, then OK", {"ATZ\r", "\r\nOK\r\n"}, 1, "OK", 0},
        {"CONNECT cut before its speed", {"\r\nCONNECT", " 9600\r\n"}, 1, "CONNECT", 9600},
        {"CONNECT cut inside its speed", {"\r\nCONNECT 96", "00\r\n"}, 1, "CONNECT", 9600},
        {"NO CARRIER cut after NO", {"ATDT1\r\r\nNO", " CARRIER\r\n"}, 1, "NO CARRIER", 0},
        {"BUSY before its line end", {"\r\nBUSY", "\r\n"}, 1, "BUSY", 0},
        {"CR alone", {"\rconnect 2400", "\r"}, 1, "CONNECT", 2400},
        {"CR of CR LF ends the line", {"\r\nOK\r", "\n"}, 0, "OK", 0},
        {"RING is no reply", {"\r\nRING\r\n", "\r\nNO ANSWER\r\n"}, 1, "NO ANSWER", 0},
        {"the first of two", {"\r\nCONNECT 2400\r\n\r\nNO CARRIER\r\n"}, 0, "CONNECT", 2400},
        {"a line far too long", {std::string(200, 'x') + "OK\r\n", "\r\nERROR\r\n"}, 1, "ERROR", 0},
    };
    for (const Case& c : cases) {
        ResultCodeReader reader;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const std::optional<ResultCode> result = reader.Feed(QByteArrayView(c.pieces[i]));
            ASSERT_EQ(result.has_value(), i == c.completedBy) << c.what << ", piece " << i;
            if (result) {
                EXPECT_EQ(result->code, QByteArray(c.code)) << c.what;
                EXPECT_EQ(result->connectSpeed, c.speed) << c.what;
            }
        }
    }
}

// What the modem said before a command must not run into the command's answer.
TEST(ResultCodeReader, ClearForgetsTheLineBegun) {
    ResultCodeReader reader;
    EXPECT_FALSE(reader.Feed("\r\nCONN"));
    reader.Clear();
    EXPECT_FALSE(reader.Feed("ECT 9600\r\n"));
    EXPECT_TRUE(reader.Feed("OK\r"));
}

} // namespace
