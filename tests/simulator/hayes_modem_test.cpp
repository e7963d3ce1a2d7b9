/*
 * Tests SimulatedHayesModem standing between a ToolEnd and a SimulatedDeviceFamily. It covers
 * command-mode echo and result codes, dialling with a configured outcome after a delay, the style
 * of result codes, carrier drops after a time or after some bytes, the status lines, and passing
 * telegrams in data mode, with instant or line-rate pacing. Start builds a new family, modem and
 * tool each time, while clock_ is a member kept for the whole test. Looping tests therefore
 * continue on the same clock rather than starting again from zero.
 */
#include "serial/manual_clock.h"
#include "simulator/hayes_modem.h"
#include "tests/simulator/tool_end.h"

#include <gtest/gtest.h>

namespace {

// Every Start uses this connect delay, so a dial result is due exactly 1500 ms after the dial
// command.
constexpr std::uint32_t kDelayMs = 1500;

class SimulatedHayesModemTest : public ::testing::Test {
protected:
    // Turns off the login guard so that devices answer as soon as a call is connected.
    void Start(HayesModemConfig modem = {}, LinePacing pacing = LinePacing::Instant) {
        FamilyConfig config;
        config.modem = modem;
        config.modem.connectDelayMs = kDelayMs;
        // These tests are about the modem, not the login that opens the unit to the devices.
        config.modemLink.guardsDevices = false;
        family_ = std::make_shared<SimulatedDeviceFamily>(config, clock_);
        modem_ = std::make_shared<SimulatedHayesModem>(family_, pacing);
        // The tool is built on the modem, so anything it sends goes through the modem's command or
        // data handling.
        tool_ = std::make_unique<ToolEnd>(*modem_);
    }
    // Returns everything readable right after the line is sent: the echo, plus any result given at
    // once.
    std::string Command(const std::string& line) {
        tool_->SendText(line + "\r\n");
        return tool_->ReadText();
    }
    // Leaves the modem in data mode with the clock moved on by the full dial delay.
    void Connect() {
        modem_->SetDtr(true);
        Command("ATDT123");
        clock_.Advance(kDelayMs);
        ASSERT_EQ(tool_->ReadText(), "\r\nCONNECT 9600\r\n");
    }
    TelegramBytes IdentificationRead() const {
        return BuildMemoryTelegram(0, wire::kPcMemoryAddress, false, wire::kGroupIdentification, 0, 64);
    }

    ManualClock clock_;
    std::shared_ptr<SimulatedDeviceFamily> family_;
    std::shared_ptr<SimulatedHayesModem> modem_;
    std::unique_ptr<ToolEnd> tool_;
};

} // namespace

// The echo ends with a single CR, and the result follows framed in CR LF. ATZ is answered even
// with DTR low. A line not starting with AT, in either case, is only echoed and is left out of
// CommandLines, which keeps each command without its line end.
TEST_F(SimulatedHayesModemTest, EchoesEachCommandAndAnswersItWithACrLfFramedResult) {
    Start();
    EXPECT_EQ(Command("ATZ"), "ATZ\r\r\nOK\r\n") << "with DTR still low";
    modem_->SetDtr(true);
    EXPECT_EQ(Command("ATX1&k&Q5&D2\\N3"), "ATX1&k&Q5&D2\\N3\r\r\nOK\r\n");
    EXPECT_EQ(Command("ATM0L0"), "ATM0L0\r\r\nOK\r\n");
    EXPECT_EQ(Command("hello"), "hello\r") << "not a command for the modem";
    EXPECT_EQ(Command("at&f"), "at&f\r\r\nOK\r\n");
    EXPECT_EQ(modem_->CommandLines(),
              (std::vector<std::string>{"ATZ", "ATX1&k&Q5&D2\\N3", "ATM0L0", "at&f"}));
}

// Each command family has its own reply setting: Silence leaves only the echo, and Error replaces
// OK.
TEST_F(SimulatedHayesModemTest, AnswersCommandsAsConfigured) {
    HayesModemConfig config;
    config.resetReply = ModemReply::Silence;
    config.setupReply = ModemReply::Error;
    config.muteReply = ModemReply::Error;
    Start(config);
    EXPECT_EQ(Command("ATZ"), "ATZ\r");
    EXPECT_EQ(Command("AT&F"), "AT&F\r\r\nERROR\r\n");
    EXPECT_EQ(Command("ATM0L0"), "ATM0L0\r\r\nERROR\r\n");
}

// Every way a dial ends, in every framing and case a modem may be set to; the command before the dial is
// answered in the same style.
TEST_F(SimulatedHayesModemTest, EndsADialAttemptAsConfiguredAfterTheDelayInTheConfiguredStyle) {
    struct Outcome {
        DialOutcome outcome;
        std::string upper; // the result code, later or at once
        std::string lower;
        bool atOnce;
    };
    const Outcome outcomes[] = {
        {DialOutcome::Connect, "CONNECT 9600", "connect 9600", false},
        {DialOutcome::Busy, "BUSY", "busy", false},
        {DialOutcome::NoCarrier, "NO CARRIER", "no carrier", false},
        {DialOutcome::NoDialtone, "NO DIALTONE", "no dialtone", false},
        {DialOutcome::NoAnswer, "NO ANSWER", "no answer", false},
        {DialOutcome::Error, "ERROR", "error", true},
        {DialOutcome::Silence, "", "", false},
    };
    struct Style {
        const char* name;
        bool crOnly;
        bool lowerCase;
    };
    const Style styles[] = {
        {"CR LF", false, false}, {"lower case", false, true}, {"CR only", true, false}, {"both", true, true}};
    for (const Style& style : styles) {
        for (const Outcome& o : outcomes) {
            SCOPED_TRACE(style.name + (" " + o.upper));
            HayesModemConfig config;
            config.dialOutcome = o.outcome;
            config.resultStyle.crOnly = style.crOnly;
            config.resultStyle.lowerCase = style.lowerCase;
            Start(config);
            const std::string end = style.crOnly ? "\r" : "\r\n";
            // With CR only and lower case, Busy gives "\rbusy\r", while Silence gives an empty
            // code in every style.
            const std::string code = o.upper.empty() ? "" : end + (style.lowerCase ? o.lower : o.upper) + end;
            modem_->SetDtr(true);
            EXPECT_EQ(Command("ATM0L0"), "ATM0L0\r" + end + (style.lowerCase ? "ok" : "OK") + end);

            // Only Error comes back with the dial's echo; every other outcome, Silence included,
            // leaves nothing until the delay has passed.
            EXPECT_EQ(Command("ATDP0601234567"), "ATDP0601234567\r" + (o.atOnce ? code : ""));
            clock_.Advance(kDelayMs - 1);
            EXPECT_EQ(tool_->ReadText(), "");
            clock_.Advance(1);
            EXPECT_EQ(tool_->ReadText(), o.atOnce ? "" : code);
            const bool connected = o.outcome == DialOutcome::Connect;
            EXPECT_EQ((modem_->Lines() & lsCD) != 0, connected);
            // Only a connect raises CD and puts the modem in data mode.
            EXPECT_EQ(modem_->CurrentState() == SimulatedHayesModem::State::Data, connected);
        }
    }
    // Looks at the last modem built in the loop: the digits after ATDP are kept as the number, and
    // P marks pulse dialling.
    EXPECT_EQ(modem_->DialledNumber(), "0601234567");
    EXPECT_TRUE(modem_->PulseDialling());
}

// Without the speed the code is still taken as a connect: the identification read gets its reply.
TEST_F(SimulatedHayesModemTest, ABareConnectLeavesOutTheSpeedAndConnectsAllTheSame) {
    HayesModemConfig config;
    config.resultStyle.bareConnect = true;
    Start(config);
    modem_->SetDtr(true);
    Command("ATDT123");
    clock_.Advance(kDelayMs);
    EXPECT_EQ(tool_->ReadText(), "\r\nCONNECT\r\n");
    EXPECT_EQ(tool_->Exchange(IdentificationRead()).size(), 1u);
}

// The first piece reads as a whole result code of its own, so a reader that takes it for the answer is
// wrong; what follows it, the data after CONNECT among it, waits behind the second piece.
TEST_F(SimulatedHayesModemTest, SplitResultCodesComeInTwoPiecesAndNothingOvertakesTheSecond) {
    // The second piece comes 40 ms after the first. For a connect, a request sent during the gap
    // has its 76-byte reply held until the second piece is out. Busy's second piece is nothing but
    // the line end.
    constexpr std::uint32_t kGapMs = 40;
    struct Case {
        DialOutcome outcome;
        std::string firstPiece;
        std::string secondPiece;
    };
    const Case cases[] = {
        {DialOutcome::Connect, "\r\nCONNECT", " 9600\r\n"},
        {DialOutcome::NoCarrier, "\r\nNO", " CARRIER\r\n"},
        {DialOutcome::Busy, "\r\nBUSY", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondPiece);
        HayesModemConfig config;
        config.dialOutcome = c.outcome;
        config.resultStyle.splitGapMs = kGapMs;
        Start(config);
        modem_->SetDtr(true);
        tool_->SendText("ATDT1\r");
        EXPECT_EQ(tool_->ReadText(), "ATDT1\r");
        clock_.Advance(kDelayMs);
        EXPECT_EQ(tool_->ReadText(), c.firstPiece);
        EXPECT_EQ(modem_->MsUntilDue(), kGapMs) << "the port is woken for the second piece";

        const bool connected = c.outcome == DialOutcome::Connect;
        if (connected) {
            tool_->Send(IdentificationRead());
        }
        clock_.Advance(kGapMs - 1);
        EXPECT_EQ(tool_->ReadText(), "");
        clock_.Advance(1);
        const std::vector<std::uint8_t> rest = tool_->ReadAll();
        EXPECT_EQ(std::string(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(c.secondPiece.size())),
                  c.secondPiece);
        // Without the carrier check, rest would be just the piece; with it, the 76 reply bytes are
        // expected to follow.
        EXPECT_EQ(rest.size(), c.secondPiece.size() + (connected ? 76u : 0u)) << "the reply follows it";
    }
}

// The call time counts from CONNECT. At 999 ms a request still gets its reply and CD is up, and at
// 1000 ms the carrier drops with one hang-up. A second call lasts the same 1000 ms.
TEST_F(SimulatedHayesModemTest, TheCarrierDropsByItselfAtTheConfiguredTimeAfterConnect) {
    constexpr std::uint32_t kCallMs = 1000;
    HayesModemConfig config;
    config.dropCarrierAfterMs = kCallMs;
    Start(config);
    Connect();
    EXPECT_EQ(modem_->MsUntilDue(), kCallMs) << "the port is woken for the drop";
    clock_.Advance(kCallMs - 1);
    EXPECT_EQ(tool_->Exchange(IdentificationRead()).size(), 1u);
    EXPECT_EQ(modem_->Lines() & lsCD, lsCD);
    clock_.Advance(1);
    EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->Lines() & lsCD, 0);
    EXPECT_EQ(modem_->HangUps(), 1u);

    Connect();
    clock_.Advance(kCallMs);
    EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n") << "every call lasts as long";
}

// The 12 request bytes and the 76 reply bytes count together; the carrier goes with the last byte allowed,
// and nothing after it crosses.
TEST_F(SimulatedHayesModemTest, TheCarrierDropsByItselfOnceTheConfiguredDataHasCrossed) {
    // Against the 12-byte request and the 76-byte reply, a budget of 6 stops the request before
    // the controller hears it. A budget of 12 lets the request in and no reply out, 42 lets 30
    // reply bytes through, and 88 = 12 + 76 lets the whole reply through.
    struct Case {
        std::uint64_t bytes;
        LinePacing pacing;
        bool requestHeard;
        std::size_t replyBytes;
    };
    const Case cases[] = {
        {6, LinePacing::Instant, false, 0},  {12, LinePacing::Instant, true, 0},
        {42, LinePacing::Instant, true, 30}, {42, LinePacing::LineRate, true, 30},
        {88, LinePacing::Instant, true, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        HayesModemConfig config;
        config.dropCarrierAfterBytes = c.bytes;
        Start(config, c.pacing);
        Connect();
        tool_->Send(IdentificationRead());
        const std::string noCarrier = "\r\nNO CARRIER\r\n";
        std::string read = tool_->ReadText();
        // Advances 1 ms at a time, for up to a second, until NO CARRIER shows, so line-rate pacing
        // has time to deliver its bytes.
        for (int ms = 0; ms < 1000 && !read.ends_with(noCarrier); ++ms) {
            clock_.Advance(1);
            read += tool_->ReadText();
        }
        EXPECT_EQ(family_->ReceivedTelegrams().size(), c.requestHeard ? 1u : 0u);
        EXPECT_EQ(read.size(), c.replyBytes + noCarrier.size());
        EXPECT_TRUE(read.ends_with(noCarrier));
        EXPECT_EQ(modem_->HangUps(), 1u);
    }
}

// DSR and CTS follow power, CD follows the call, and RING follows SetRinging, which also sends a
// RING line. Without power every line is low and commands get no answer.
TEST_F(SimulatedHayesModemTest, ShowsDsrAndCtsWhilePoweredCdWhileConnectedAndRingOnDemand) {
    Start();
    EXPECT_EQ(modem_->Lines(), lsCTS | lsDSR);
    modem_->SetRinging(true);
    EXPECT_EQ(modem_->Lines(), lsCTS | lsDSR | lsRING);
    EXPECT_EQ(tool_->ReadText(), "\r\nRING\r\n");
    modem_->SetRinging(false);
    Connect();
    EXPECT_EQ(modem_->Lines(), lsCTS | lsDSR | lsCD);
    modem_->SetPowered(false);
    EXPECT_EQ(modem_->Lines(), 0);
    EXPECT_EQ(Command("ATZ"), "") << "a modem without power says nothing";
}

TEST_F(SimulatedHayesModemTest, PassesTelegramsBothWaysInDataModeOnly) {
    Start();
    const TelegramBytes request = IdentificationRead();
    tool_->Send(request);
    // Before a call the modem echoes what it is sent: the expected bytes are one kSyncByte
    // followed by the request.
    TelegramBytes echo(request.size() + 1, wire::kSyncByte);
    std::ranges::copy(request, echo.begin() + 1);
    EXPECT_EQ(tool_->ReadAll(), echo) << "before CONNECT the modem only echoes, and no device hears it";
    EXPECT_TRUE(family_->ReceivedTelegrams().empty());

    Connect();
    const auto replies = tool_->Exchange(IdentificationRead());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(DecodeMemoryTelegram(replies[0])->source, 0);
    // In data mode the bytes go to the devices, so neither an echo nor a result comes back.
    EXPECT_EQ(Command("ATZ"), "") << "in data mode a command is data for the devices";
}

TEST_F(SimulatedHayesModemTest, HangsUpWhenDtrDropsAndTheUnitForgetsTheLogin) {
    Start();
    Connect();
    const std::vector<std::uint8_t> password = {'K', 'D', 'T', '3', '5', '0', 'M', 'D'};
    // Logs in through the modem link unit, parameter address 20, so the test can check that
    // hanging up logs it out again.
    tool_->Exchange(BuildParameterTelegram(20, wire::kPcParameterAddress, true, 2, 0, password));
    ASSERT_TRUE(family_->ModemLinkUnit().LoggedIn());

    // Dropping DTR ends the call: NO CARRIER, CD low, one hang-up, and the modem back in command
    // mode.
    modem_->SetDtr(false);
    EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->Lines() & lsCD, 0);
    EXPECT_EQ(modem_->HangUps(), 1u);
    EXPECT_FALSE(family_->ModemLinkUnit().LoggedIn());
    EXPECT_EQ(Command("ATZ"), "ATZ\r\r\nOK\r\n") << "back in command mode";
}

// During the delay, either a DTR drop or any sent character ends the attempt at once with NO
// CARRIER, and the connect that was due never comes.
TEST_F(SimulatedHayesModemTest, AbandonsADialOnDtrDropOrAnyCharacter) {
    for (const bool byDtr : {true, false}) {
        Start();
        modem_->SetDtr(true);
        Command("ATDT123");
        if (byDtr) {
            modem_->SetDtr(false);
        } else {
            tool_->SendText("x");
        }
        EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
        clock_.Advance(kDelayMs);
        EXPECT_EQ(tool_->ReadText(), "") << "no CONNECT after the attempt was abandoned";
    }
}

// At 9600 the 12-byte request is on the telephone line for 12.5 ms and the 76-byte reply for 79.2 ms,
// from the moment the request is through, however much later the modem is looked at: a byte every
// 1.04 ms from 12.5 ms on. Whatever is still crossing when the call ends is gone; the next call must not
// bring it.
TEST_F(SimulatedHayesModemTest, PacedAtLineRateWhatIsOnTheLineIsLostWithTheCall) {
    struct Case {
        std::uint32_t hangUpAfterMs;
        std::size_t telegramsHeard;
        std::size_t replyBytesThrough;
    };
    // At 49 ms the reply has run from 12.5 ms for 36.5 ms, and 36.5 / 1.04 gives 35 whole bytes.
    // At 13 ms the request is heard but no reply byte has finished yet.
    const Case cases[] = {{12, 0, 0}, {13, 1, 0}, {49, 1, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hangUpAfterMs);
        Start({}, LinePacing::LineRate);
        Connect();
        tool_->Send(IdentificationRead());
        clock_.Advance(c.hangUpAfterMs);
        EXPECT_EQ(tool_->ReadAll().size(), c.replyBytesThrough);
        EXPECT_EQ(family_->ReceivedTelegrams().size(), c.telegramsHeard);

        modem_->SetDtr(false);
        EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
        // A fresh call, with a second of waiting, must bring neither leftover reply bytes nor
        // another heard telegram.
        Connect();
        clock_.Advance(1000);
        EXPECT_TRUE(tool_->ReadAll().empty());
        EXPECT_EQ(family_->ReceivedTelegrams().size(), c.telegramsHeard);
    }
}
