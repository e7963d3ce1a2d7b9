#include "protocol/komunikace.h"

#include "protocol/receive_dispatch.h"
#include "serial/manual_clock.h"
#include "serial/recording_port_backend.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr std::uint8_t kPc = wire::kPcMemoryAddress;

void QueueFirmwareWrite(TKomunikace& engine) {
    for (int i = 1; i <= 130; ++i) {
        engine.SetDataByte(i, static_cast<std::uint8_t>(i));
    }
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, kPc, 0, true, wire::kGroupMemory, 0x000005, 130);
}
void QueueIdentificationRead(TKomunikace& engine) {
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, kPc, 0, false, wire::kGroupIdentification, 0, 64);
}
void QueueParameterRead(TKomunikace& engine) {
    engine.QueueParameterTelegram(Requester::ModemSettings, wire::kPcParameterAddress,
                                  wire::kModemLinkAddress, false, 3, 12);
}

// The engine on a recorded port and a manual clock that starts with bit 31 set, line control off unless a
// test keys DTR.
class PacingTest : public ::testing::Test {
protected:
    PacingTest() {
        EnsureQtApp();
        engine.Driver().SetBackendFactory(RecordingPortBackend::FactoryFor(line));
        EXPECT_TRUE(engine.OpenPortAt(TKomunikace::kDirectBaud));
        engine.OpenSendWindow();
        engine.SetTransmitLineControl(false);
    }

    std::size_t Writes() const {
        return static_cast<std::size_t>(
            std::count_if(line->events.begin(), line->events.end(),
                          [](const auto& e) { return e.kind == RecordedPortLine::Kind::Write; }));
    }
    // A millisecond at a time, doing the line work that falls due, as the engine's timer does.
    void Run(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            engine.ServiceLine();
        }
    }

    ManualClock clock{0x80001000u};
    std::shared_ptr<RecordedPortLine> line = std::make_shared<RecordedPortLine>();
    TKomunikace engine{clock};
};

// The telegram in flight goes out again only once its answer must have been handled: the telegram with its
// sync byte and the longest reply it can draw (one carrying the n or e bytes it names) on the wire at the
// link's rate, 50 ms for the device and the PC, and 150 ms more through a modem pair.
TEST_F(PacingTest, AStepRepeatsTheTelegramInFlightOnlyOnceItsAnswerIsOverdue) {
    struct Case {
        const char* name;
        void (*queue)(TKomunikace&);
        std::uint32_t linkRate;
        std::uint32_t windowMs;
    };
    const Case cases[] = {
        {"firmware write of 130 bytes at 4800 Bd: 143 + 142 bytes", QueueFirmwareWrite, 0, 594 + 50},
        {"identification read at 4800 Bd: 12 + 76 bytes", QueueIdentificationRead, 0, 184 + 50},
        {"parameter read at 4800 Bd: 10 + 25 bytes", QueueParameterRead, 0, 73 + 50},
        {"firmware write through a modem at 2400 bit/s", QueueFirmwareWrite, 2400, 1188 + 50 + 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearQueue();
        line->events.clear();
        engine.SetLinkRate(c.linkRate);
        c.queue(engine);
        engine.SendStep();
        ASSERT_EQ(Writes(), 1u);
        clock.Advance(c.windowMs - 1);
        engine.SendStep();
        EXPECT_EQ(Writes(), 1u) << "repeated while its answer could still be coming";
        clock.Advance(1);
        engine.SendStep();
        EXPECT_EQ(Writes(), 2u) << "an overdue answer must bring a repetition";
    }
}

TEST_F(PacingTest, APromptDoesNotRepeatATelegramWhoseAnswerMayStillCome) {
    QueueFirmwareWrite(engine);
    AnswerPrompt(engine);
    ASSERT_EQ(Writes(), 1u);
    clock.Advance(643); // quiet for far more than 200 ms, yet the answer may still be on its way
    AnswerPrompt(engine);
    EXPECT_EQ(Writes(), 1u);
    clock.Advance(1);
    AnswerPrompt(engine);
    EXPECT_EQ(Writes(), 2u);
}

// Only the telegram in flight waits for its answer: another one put ahead of it, and a sub-page queued
// again after its read-back showed a mismatch (the same bytes), leave at once.
TEST_F(PacingTest, WhatIsNotAwaitingAnAnswerLeavesAtOnce) {
    QueueFirmwareWrite(engine);
    const TelegramBytes write = engine.Queue().front();
    engine.SendStep();
    engine.QueueParameterTelegram(Requester::DeviceAccess, wire::kPcParameterAddress, wire::kModemLinkAddress,
                                  false, 3, 12);
    engine.SendStep();
    EXPECT_EQ(Writes(), 2u) << "a telegram put first waited for another's answer";
    engine.AcknowledgeHead();

    ASSERT_TRUE(engine.AcknowledgeRequest(write));
    QueueFirmwareWrite(engine);
    engine.SendStep();
    EXPECT_EQ(Writes(), 3u) << "a telegram answered and queued again was taken for the one in flight";
}

// Through the modem the link runs at the connect speed; reopening the port for the direct link returns to
// its own rate and forgets what was in flight on the old line.
TEST_F(PacingTest, ReopeningThePortReturnsToItsRateAndForgetsWhatWasInFlight) {
    engine.SetLinkRate(2400);
    EXPECT_EQ(engine.LinkRate(), 2400u);
    QueueIdentificationRead(engine);
    engine.SendStep();
    engine.ClosePort();
    ASSERT_TRUE(engine.OpenPortAt(TKomunikace::kDirectBaud));
    EXPECT_EQ(engine.LinkRate(), TKomunikace::kDirectBaud);
    engine.SendStep();
    EXPECT_EQ(Writes(), 2u);
}

// Reply-paced: the next telegram follows the answer after the line has turned round (three byte times, to
// the microsecond: whole milliseconds would stretch 3.1 ms to 5 at 9600 bit/s), never before the answer;
// the step still repeats what goes unanswered. Without it, the answer moves nothing until the next step.
TEST_F(PacingTest, ReplyPacedSendingFollowsTheAnswerAfterTheTurnaround) {
    struct Case {
        const char* name;
        std::uint32_t linkRate;
        std::uint32_t guardUs;
    };
    const Case cases[] = {{"4800 Bd", 0, 6250},
                          {"9600 bit/s", 9600, 3125},
                          {"2400 bit/s", 2400, 12500},
                          {"14400 bit/s: 2083.3 us, rounded up", 14400, 2084}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ClearQueue();
        line->events.clear();
        engine.SetLinkRate(c.linkRate);
        QueueParameterRead(engine);
        const TelegramBytes first = engine.Queue().front();
        QueueIdentificationRead(engine);

        engine.SetReplyPaced(true);
        Run(1);
        ASSERT_EQ(Writes(), 1u) << "the idle line did not carry the first telegram at once";
        Run(100);
        EXPECT_EQ(Writes(), 1u) << "the next telegram left before the answer";
        clock.AdvanceUs(123); // the answer comes between two millisecond readings
        ASSERT_TRUE(engine.AcknowledgeRequest(first));
        clock.AdvanceUs(c.guardUs - 1);
        engine.ServiceLine();
        EXPECT_EQ(Writes(), 1u) << "the line had no time to turn round";
        clock.AdvanceUs(1);
        engine.ServiceLine();
        EXPECT_EQ(Writes(), 2u) << "the guard had passed";
        engine.SetReplyPaced(false);
    }

    engine.ClearQueue();
    line->events.clear();
    QueueParameterRead(engine);
    QueueIdentificationRead(engine);
    engine.SendStep();
    engine.AcknowledgeHead();
    Run(1000);
    EXPECT_EQ(Writes(), 1u) << "without reply-paced sending only the step transmits";
    engine.SendStep();
    EXPECT_EQ(Writes(), 2u);
}

TEST_F(PacingTest, StoppingDropsADueReplyPacedTransmission) {
    QueueParameterRead(engine);
    QueueIdentificationRead(engine);
    engine.SetReplyPaced(true);
    Run(1);
    engine.AcknowledgeHead();
    engine.StopSending();
    Run(100);
    EXPECT_EQ(Writes(), 1u);
}

// A port whose output leaves at its rate, 10 bits a byte, on the test's clock: what it reports as queued is
// what has not yet left the wire. Every write and every DTR switch is stamped with the clock.
class WireTimedPort final : public PortBackend {
public:
    struct Event {
        MsTime at;
        UsTime atUs;
        bool dtr;
        bool on;
    };

    explicit WireTimedPort(const MillisecondClock& clock) : clock_(clock) {}

    bool Open() override { return true; }
    void Close() override {}
    PortOpenError OpenError() const override { return PortOpenError::None; }
    QString OpenErrorText() const override { return {}; }
    bool ApplySettings(const PortLineSettings& settings) override {
        baud_ = settings.baudRate;
        return true;
    }
    bool Flush(bool, bool) override { return true; }
    std::int64_t BytesWaiting() override { return 0; }
    std::int64_t Read(std::uint8_t*, std::int64_t) override { return 0; }
    std::int64_t OutputQueued() override {
        const std::int64_t leftUs = wireFreeUs_ - NowUs();
        return leftUs <= 0 ? 0 : (leftUs * baud_ + 10'000'000 - 1) / 10'000'000;
    }
    std::int64_t Write(const std::uint8_t*, std::int64_t size) override {
        wireFreeUs_ = std::max(wireFreeUs_, NowUs()) + size * 10'000'000 / baud_;
        events.push_back({clock_.Now(), clock_.NowUs(), false, true});
        return size;
    }
    bool SetDtr(bool on) override {
        events.push_back({clock_.Now(), clock_.NowUs(), true, on});
        return true;
    }
    bool SetRts(bool) override { return true; }
    TLineStatus ModemLines() override { return 0; }
    std::intptr_t Handle() const override { return -1; }

    // The first clock reading at which the last byte written has left the wire.
    MsTime WireFreeAt() const { return start_ + static_cast<MsTime>((wireFreeUs_ + 999) / 1000); }

    std::vector<Event> events;

private:
    std::int64_t NowUs() const { return static_cast<std::int64_t>(MsElapsed(start_, clock_.Now())) * 1000; }

    const MillisecondClock& clock_;
    const MsTime start_ = clock_.Now();
    std::int64_t baud_ = 9600;
    std::int64_t wireFreeUs_ = 0;
};

// The engine's port closed, and the next one it opens a port that models wire time; `port` points to it then.
void UseWireTimedPort(TKomunikace& engine, const MillisecondClock& clock, WireTimedPort*& port) {
    engine.ClosePort();
    engine.Driver().SetBackendFactory([&clock, &port](const QString&) {
        auto made = std::make_unique<WireTimedPort>(clock);
        port = made.get();
        return made;
    });
}

// With transmit line control DTR rises more than 2 ms before the first byte and falls more than 2 ms after
// the last one has left the wire, 298 ms after a 143-byte telegram was handed over; the send step itself
// returns at once.
TEST_F(PacingTest, DtrStandsFromBeforeTheFirstByteUntilAfterTheLastHasLeftTheWire) {
    WireTimedPort* port = nullptr;
    UseWireTimedPort(engine, clock, port);
    ASSERT_TRUE(engine.OpenPortAt(TKomunikace::kDirectBaud));
    engine.SetTransmitLineControl(true);
    QueueFirmwareWrite(engine);
    const MsTime stepAt = clock.Now();
    engine.SendStep();
    ASSERT_EQ(port->events.size(), 1u);
    EXPECT_TRUE(port->events[0].dtr && port->events[0].on);

    for (int ms = 0; ms < 2000 && port->events.size() < 3; ++ms) {
        Run(1);
    }
    ASSERT_EQ(port->events.size(), 3u);
    const WireTimedPort::Event& write = port->events[1];
    const WireTimedPort::Event& drop = port->events[2];
    ASSERT_FALSE(write.dtr);
    ASSERT_TRUE(drop.dtr && !drop.on);
    EXPECT_GT(MsElapsed(stepAt, write.at), 2u) << "the first byte left before DTR had settled";
    ASSERT_EQ(MsElapsed(write.at, port->WireFreeAt()), 298u);
    const std::uint32_t dropAfterWrite = MsElapsed(write.at, drop.at);
    EXPECT_GT(dropAfterWrite, 298u + 2u) << "DTR fell before the telegram had left the wire";
    EXPECT_LE(dropAfterWrite, 298u + 4u) << "DTR stood on into the time of the answer";
}

// Reply-paced with line control: DTR rises and settles within the turnaround, so the next telegram still
// leaves on the first millisecond past the 3.1 ms guard of 9600 bit/s, with DTR standing more than 2 ms
// before it.
TEST_F(PacingTest, ReplyPacedKeyingSettlesWithinTheTurnaround) {
    WireTimedPort* port = nullptr;
    UseWireTimedPort(engine, clock, port);
    ASSERT_TRUE(engine.OpenPortAt(9600));
    engine.SetTransmitLineControl(true);
    QueueParameterRead(engine);
    const TelegramBytes first = engine.Queue().front();
    QueueIdentificationRead(engine);
    engine.SetReplyPaced(true);
    Run(100);
    ASSERT_EQ(port->events.size(), 3u) << "DTR up, the first telegram, DTR down";

    ASSERT_TRUE(engine.AcknowledgeRequest(first));
    const MsTime answeredAt = clock.Now();
    Run(10);
    ASSERT_EQ(port->events.size(), 5u);
    const WireTimedPort::Event& raise = port->events[3];
    const WireTimedPort::Event& write = port->events[4];
    ASSERT_TRUE(raise.dtr && raise.on);
    ASSERT_FALSE(write.dtr);
    EXPECT_EQ(MsElapsed(answeredAt, write.at), 4u);
    EXPECT_GT(MsElapsed(raise.at, write.at), 2u);

    engine.SetReplyPaced(false);
    engine.AcknowledgeHead();
    QueueIdentificationRead(engine);
    Run(100);
    EXPECT_EQ(port->events.size(), 6u) << "only DTR falls once reply-paced sending is off";
}

// On real time the engine's own timer does the keying: the step hands nothing to the port yet, and the
// telegram goes out and DTR falls behind it without anyone calling the engine.
TEST(PacingOnRealTime, TheEngineKeysDtrOnItsOwnTimer) {
    EnsureQtApp();
    const MillisecondClock& clock = MillisecondClock::System();
    TKomunikace engine(clock);
    WireTimedPort* port = nullptr;
    engine.Driver().SetBackendFactory([&](const QString&) {
        auto made = std::make_unique<WireTimedPort>(clock);
        port = made.get();
        return made;
    });
    ASSERT_TRUE(engine.OpenPortAt(9600));
    engine.OpenSendWindow();
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, kPc, 0, false, wire::kGroupIdentification, 0, 64);
    engine.SendStep();
    ASSERT_EQ(port->events.size(), 1u) << "the step waited for DTR to settle";

    ASSERT_TRUE(WaitUntil([&] { return port->events.size() == 3; }));
    EXPECT_FALSE(port->events[1].dtr);
    // The settling is timed to the microsecond, so whole readings of the clock may show only 2 ms.
    EXPECT_GT(UsElapsed(port->events[0].atUs, port->events[1].atUs), 2000u);
    EXPECT_FALSE(port->events[2].on);
    EXPECT_GT(MsElapsed(port->events[1].at, port->events[2].at),
              MsElapsed(port->events[1].at, port->WireFreeAt()) + 1)
        << "DTR fell before the telegram had left the wire";
}

} // namespace
