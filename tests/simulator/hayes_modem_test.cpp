#include "serial/manual_clock.h"
#include "simulator/hayes_modem.h"
#include "tests/simulator/tool_end.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kDelayMs = 1500;

class SimulatedHayesModemTest : public ::testing::Test {
protected:
    void Start(HayesModemConfig modem = {}, LinePacing pacing = LinePacing::Instant) {
        FamilyConfig config;
        config.modem = modem;
        config.modem.connectDelayMs = kDelayMs;
        // These tests are about the modem, not the login that opens the unit to the devices.
        config.modemLink.guardsDevices = false;
        family_ = std::make_shared<SimulatedDeviceFamily>(config, clock_);
        modem_ = std::make_shared<SimulatedHayesModem>(family_, pacing);
        tool_ = std::make_unique<ToolEnd>(*modem_);
    }
    std::string Command(const std::string& line) {
        tool_->SendText(line + "\r\n");
        return tool_->ReadText();
    }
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

TEST_F(SimulatedHayesModemTest, EndsADialAttemptAsConfiguredAfterTheDelay) {
    struct Case {
        DialOutcome outcome;
        std::string resultAtOnce;
        std::string resultLater;
        bool connected;
    };
    const Case cases[] = {
        {DialOutcome::Connect, "", "\r\nCONNECT 9600\r\n", true},
        {DialOutcome::Busy, "", "\r\nBUSY\r\n", false},
        {DialOutcome::NoCarrier, "", "\r\nNO CARRIER\r\n", false},
        {DialOutcome::Error, "\r\nERROR\r\n", "", false},
        {DialOutcome::Silence, "", "", false},
    };
    for (const Case& c : cases) {
        HayesModemConfig config;
        config.dialOutcome = c.outcome;
        Start(config);
        modem_->SetDtr(true);
        EXPECT_EQ(Command("ATDP0601234567"), "ATDP0601234567\r" + c.resultAtOnce);
        clock_.Advance(kDelayMs - 1);
        EXPECT_EQ(tool_->ReadText(), "");
        clock_.Advance(1);
        EXPECT_EQ(tool_->ReadText(), c.resultLater);
        EXPECT_EQ((modem_->Lines() & lsCD) != 0, c.connected);
        EXPECT_EQ(modem_->CurrentState() == SimulatedHayesModem::State::Data, c.connected);
    }
    EXPECT_EQ(modem_->DialledNumber(), "0601234567");
    EXPECT_TRUE(modem_->PulseDialling());
}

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
    TelegramBytes echo(request.size() + 1, wire::kSyncByte);
    std::ranges::copy(request, echo.begin() + 1);
    EXPECT_EQ(tool_->ReadAll(), echo) << "before CONNECT the modem only echoes, and no device hears it";
    EXPECT_TRUE(family_->ReceivedTelegrams().empty());

    Connect();
    const auto replies = tool_->Exchange(IdentificationRead());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(DecodeMemoryTelegram(replies[0])->source, 0);
    EXPECT_EQ(Command("ATZ"), "") << "in data mode a command is data for the devices";
}

TEST_F(SimulatedHayesModemTest, HangsUpWhenDtrDropsAndTheUnitForgetsTheLogin) {
    Start();
    Connect();
    const std::vector<std::uint8_t> password = {'K', 'D', 'T', '3', '5', '0', 'M', 'D'};
    tool_->Exchange(BuildParameterTelegram(20, wire::kPcParameterAddress, true, 2, 0, password));
    ASSERT_TRUE(family_->ModemLinkUnit().LoggedIn());

    modem_->SetDtr(false);
    EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem_->Lines() & lsCD, 0);
    EXPECT_EQ(modem_->HangUps(), 1u);
    EXPECT_FALSE(family_->ModemLinkUnit().LoggedIn());
    EXPECT_EQ(Command("ATZ"), "ATZ\r\r\nOK\r\n") << "back in command mode";
}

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

// At 9600 the 12-byte request is on the telephone line for 12.5 ms and the 76-byte reply for 79.2 ms.
// Whatever is still crossing when the call ends is gone; the next call must not bring it.
TEST_F(SimulatedHayesModemTest, PacedAtLineRateWhatIsOnTheLineIsLostWithTheCall) {
    struct Case {
        std::uint32_t hangUpAfterMs;
        std::size_t telegramsHeard;
    };
    const Case cases[] = {{12, 0}, {50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hangUpAfterMs);
        Start({}, LinePacing::LineRate);
        Connect();
        tool_->Send(IdentificationRead());
        clock_.Advance(c.hangUpAfterMs);
        EXPECT_TRUE(tool_->ReadAll().empty());
        EXPECT_EQ(family_->ReceivedTelegrams().size(), c.telegramsHeard);

        modem_->SetDtr(false);
        EXPECT_EQ(tool_->ReadText(), "\r\nNO CARRIER\r\n");
        Connect();
        clock_.Advance(1000);
        EXPECT_TRUE(tool_->ReadAll().empty());
        EXPECT_EQ(family_->ReceivedTelegrams().size(), c.telegramsHeard);
    }
}
