/*
 * Drives a TKomunikace engine on a ManualClock with a RecordingPortBackend, so every write and DTR
 * switch is captured as an event in a RecordedPortLine and compared with telegrams taken from the
 * engine's own queue. The fixture installs the backend factory and opens the send window at
 * construction. Tests that transmit call Open first, and most then turn off transmit line control
 * so that writes are the only events. Queue order, acknowledgement, removal by requester, link
 * phases, send-tick notices, the data area, port selection and the driver's settings are checked
 * through the engine's public methods. WordChecksum is tested on its own.
 */
#include "protocol/komunikace.h"

#include "protocol/receive_dispatch.h"
#include "serial/manual_clock.h"
#include "serial/recording_port_backend.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        EnsureQtApp(); // the port's polling timer wants one
        // The factory has to be in place before OpenPortAt, so that the port created on opening
        // records into the same line object that Transmissions and the DTR checks read.
        engine.Driver().SetBackendFactory(RecordingPortBackend::FactoryFor(line));
        // Opening the window at construction keeps the window from holding SendStep back; only
        // TheClosedWindowPassesOnlyParameterAddressZero narrows it, with SetSendWindow(0, 0).
        engine.OpenSendWindow();
    }

    // An ASSERT in a helper returns only from the helper, so a failed open does not stop the
    // calling test; that test then fails on its own expectations.
    void Open() { ASSERT_TRUE(engine.OpenPortAt(TKomunikace::kDirectBaud)); }

    // Keeps only the Write events, in the order they happened, and drops DTR events, so each
    // element is the bytes of one transmission, sync byte included.
    std::vector<TelegramBytes> Transmissions() const {
        std::vector<TelegramBytes> sent;
        for (const auto& e : line->events) {
            if (e.kind == RecordedPortLine::Kind::Write) {
                sent.push_back(e.bytes);
            }
        }
        return sent;
    }

    // Telegrams in the queue carry no sync byte and each transmission starts with exactly one, so
    // expectations built from Queue() get it prepended here.
    static TelegramBytes WithSync(TelegramBytes telegram) {
        telegram.insert(telegram.begin(), wire::kSyncByte);
        return telegram;
    }

    // Long enough for the answer to any telegram of the tool at 4800 Bd: what is still unanswered then may be
    // repeated.
    void AfterAnyAnswer() { clock.Advance(1000); }
    // Moves the clock a millisecond at a time, doing the line work that falls due, as the engine's timer
    // does.
    void Run(std::uint32_t ms) {
        // Advancing one millisecond per ServiceLine call lets each deadline fire at its own
        // millisecond, as the timer would. The DTR test depends on this: DTR is seen going off
        // only after Run(10).
        for (std::uint32_t i = 0; i < ms; ++i) {
            clock.Advance(1);
            engine.ServiceLine();
        }
    }

    // The clock starts with bit 31 set, not at zero.
    ManualClock clock{0x80001000u};
    // Shared so the backend built by the factory and the fixture append to and read the same event
    // list.
    std::shared_ptr<RecordedPortLine> line = std::make_shared<RecordedPortLine>();
    // Declared after clock, so under member initialisation order the clock already exists when the
    // engine is given it.
    TKomunikace engine{clock};
};

TEST_F(EngineTest, TheHeadRepeatsUntilAcknowledgedWithExactlyOneSyncByte) {
    Open();
    engine.SetTransmitLineControl(false);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400000,
                               72);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400001,
                               72);
    const TelegramBytes first = engine.Queue().front();
    const TelegramBytes second = engine.Queue().back();

    // The first step sends the head. Once the answer time has passed unacknowledged, the second
    // step sends the same head again rather than the second telegram. Only after AcknowledgeHead
    // does the third step move on.
    engine.SendStep();
    AfterAnyAnswer();
    engine.SendStep();
    engine.AcknowledgeHead();
    engine.SendStep();

    const std::vector<TelegramBytes> expected{WithSync(first), WithSync(first), WithSync(second)};
    EXPECT_EQ(Transmissions(), expected);
    // The second telegram has been sent but stays queued, because only an acknowledgement removes
    // a telegram.
    EXPECT_EQ(engine.TelegramCount(), 1);
}

// Each telegram counts its own length plus one byte. The memory read is 11 bytes, giving 12. The
// parameter telegram is 9 bytes, giving 10 more, 22 in all.
TEST_F(EngineTest, QueuedBytesCountsOneLengthBytePerTelegram) {
    EXPECT_EQ(engine.QueuedBytes(), 0);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, false, wire::kGroupIdentification, 0, 64);
    EXPECT_EQ(engine.TelegramCount(), 1);
    EXPECT_EQ(engine.QueuedBytes(), 11 + 1);
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 3, 12);
    EXPECT_EQ(engine.QueuedBytes(), 12 + 10);
    engine.AcknowledgeHead();
    engine.AcknowledgeHead();
    EXPECT_EQ(engine.QueuedBytes(), 0);
    // AcknowledgeHead on an empty queue must neither throw nor change the count.
    engine.AcknowledgeHead(); // nothing left: no effect
    EXPECT_EQ(engine.TelegramCount(), 0);
}

// A parameter telegram put at the head meanwhile stays: the reply acknowledges the request it answers.
TEST_F(EngineTest, AcknowledgingARequestRemovesExactlyItWhereverItStands) {
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400000,
                               72);
    const TelegramBytes read = engine.Queue().back();
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400001,
                               72);
    const TelegramBytes next = engine.Queue().back();
    engine.QueueParameterTelegram(Requester::DeviceAccess, 0x3F, 0x14, false, 3, 12);
    const TelegramBytes parameter = engine.Queue().front();

    EXPECT_TRUE(engine.AcknowledgeRequest(read));
    EXPECT_EQ(engine.Queue(), (std::vector<TelegramBytes>{parameter, next}));
    EXPECT_EQ(engine.TelegramCount(), 2);
    EXPECT_FALSE(engine.AcknowledgeRequest(read)) << "a request acknowledged twice";
    EXPECT_EQ(engine.TelegramCount(), 2);
}

// A write of 243 data bytes makes a 255-byte telegram, which is accepted; 244 bytes would exceed
// that and throws TelegramError. The queue stays as it was: a 12 for the read (11 + 1) and 256 for
// the write (255 + 1).
TEST_F(EngineTest, AnOversizedWriteIsRefusedAndNothingIsQueued) {
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, false, wire::kGroupIdentification, 0, 64);
    EXPECT_NO_THROW(
        engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, true, wire::kGroupMemory, 1, 243));
    EXPECT_EQ(engine.Queue().back().size(), 255u);
    EXPECT_THROW(
        engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, true, wire::kGroupMemory, 2, 244),
        TelegramError);
    EXPECT_EQ(engine.TelegramCount(), 2);
    EXPECT_EQ(engine.QueuedBytes(), 12 + 256);
}

// The data area runs from index 1 to 255. A 4-byte write takes bytes 1 to 4, index 255 reads 0
// when nothing was set, and indices 0 and 256 throw std::out_of_range on get and set alike.
TEST_F(EngineTest, WritesTakeTheirDataFromTheDataArea) {
    for (int i = 1; i <= 4; ++i) {
        engine.SetDataByte(i, static_cast<std::uint8_t>(i));
    }
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, true, wire::kGroupMemory, 0x000100, 4);
    const TelegramBytes expected{0xA6, 0x00, 0xF0, 0xDA, 0x08, 0x88, 0x04, 0x00,
                                 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0xD6, 0x1B};
    EXPECT_EQ(engine.Queue().front(), expected);
    EXPECT_EQ(engine.GetDataByte(255), 0);
    EXPECT_THROW(engine.SetDataByte(0, 1), std::out_of_range);
    EXPECT_THROW(engine.GetDataByte(0), std::out_of_range);
    EXPECT_THROW(engine.GetDataByte(256), std::out_of_range);
}

// The login dialogue goes first, in its own order; everything else keeps the order it was queued in.
TEST_F(EngineTest, TheDeviceAccessGoesAheadOfOthersBehindItsOwn) {
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400000,
                               72);
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 1, 7);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400002,
                               72);
    const auto before = engine.Queue();
    // QueueParameterTelegram returns the bytes it queued, so the expected order can be built
    // without reading the queue.
    const TelegramBytes login =
        engine.QueueParameterTelegram(Requester::DeviceAccess, 0x3F, 0x14, false, 2, 0);
    const TelegramBytes status =
        engine.QueueParameterTelegram(Requester::DeviceAccess, 0x3F, 0x14, false, 3, 12);

    // A second DeviceAccess telegram goes behind the first one but ahead of the three queued
    // earlier. Those three keep their relative order: read, modem settings, read.
    EXPECT_EQ(engine.Queue(), (std::vector<TelegramBytes>{login, status, before[0], before[1], before[2]}));
    EXPECT_EQ(engine.TelegramCount(), 5);
}

// A run that ends takes its own requests away, never a login or a settings write another subsystem awaits.
TEST_F(EngineTest, EachRequesterRemovesOnlyItsOwn) {
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400003,
                               72);
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 1, 7);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400000,
                               72);
    engine.QueueParameterTelegram(Requester::DeviceAccess, 0x3F, 0x14, false, 2, 0);
    const auto before = engine.Queue();
    EXPECT_EQ(engine.RemoveRequestsOf(Requester::FirmwareUpdate), 2u);
    EXPECT_EQ(engine.Queue(), (std::vector<TelegramBytes>{before[0], before[2]}));
    EXPECT_EQ(engine.TelegramCount(), 2);
    EXPECT_EQ(engine.RemoveRequestsOf(Requester::FirmwareUpdate), 0u);
}

// What the link lets through: through a modem nothing without a carrier, only the unit's telegrams before
// bypass, and what waits keeps its place and goes once it may.
TEST_F(EngineTest, TheLinkPhaseDecidesWhatLeaves) {
    Open();
    engine.SetTransmitLineControl(false);
    const TelegramBytes read = engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false,
                                                          wire::kGroupMemory, 0x400000, 72);
    const TelegramBytes status =
        engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 3, 12);
    struct Step {
        const char* what;
        std::function<void()> enter;
        std::vector<TelegramBytes> sent; // by one send step, in a fresh answer window
    };
    // The steps run in this order and each one builds on the link state the previous ones left.
    const Step steps[] = {
        {"modem mode, no call", [&] { engine.UseModemLink(); }, {}},
        {"call up, no bypass", [&] { engine.CarrierUp(); }, {WithSync(status)}},
        {"bypass", [&] { engine.BypassSet(); }, {WithSync(read)}},
        {"call gone", [&] { engine.CarrierLost(); }, {}},
        {"direct link", [&] { engine.UseDirectLink(); }, {WithSync(read)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.enter();
        // Only the transmissions made by this step's SendStep are compared, so the count before it
        // is taken first.
        const std::size_t before = Transmissions().size();
        // Each step waits out any answer first, so a telegram already sent and unanswered may go
        // again.
        AfterAnyAnswer();
        engine.SendStep();
        const auto all = Transmissions();
        EXPECT_EQ(std::vector<TelegramBytes>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  step.sent);
    }
    EXPECT_EQ(engine.TelegramCount(), 2) << "nothing is removed by the link";
}

// "Dle výzvy": the tick runs, and sends, only for the modem-link unit, which never prompts; "Dle PC": always.
TEST_F(EngineTest, TheSendTickFollowsTheSendingModeAndTheUnitsTelegrams) {
    Open();
    engine.SetTransmitLineControl(false);
    std::vector<bool> told;
    engine.SetSendTickSwitch([&](bool on) { told.push_back(on); });
    EXPECT_EQ(told, std::vector<bool>{true}) << "told at once: Dle PC ticks";
    engine.SetSendingMode(SendingMode::ByPrompt);
    const TelegramBytes read = engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false,
                                                          wire::kGroupMemory, 0x400000, 72);
    // In ByPrompt a tick does not send the queued FirmwareUpdate read.
    engine.SendTick();
    EXPECT_TRUE(Transmissions().empty()) << "a tick in Dle výzvy sent a controller request";
    const TelegramBytes login =
        engine.QueueParameterTelegram(Requester::DeviceAccess, 0x3F, 0x14, true, 2, 0);
    engine.SendTick();
    EXPECT_EQ(Transmissions(), std::vector<TelegramBytes>{WithSync(login)});
    engine.AcknowledgeRequest(login);
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
    // After StopSending, switching back to ByPc must not turn the tick on again.
    engine.StopSending();
    engine.SetSendingMode(SendingMode::ByPc);
    EXPECT_EQ(told.back(), false) << "a program that is ending ticks no more";
    EXPECT_EQ(engine.TelegramCount(), 1);
    EXPECT_EQ(engine.Queue().front(), read);
}

// A tick with nothing queued does nothing, so the tick may rest exactly while the queue is empty; a reply
// that empties it and the handler's next request within one call tell it twice, and a resting timer keeps
// its beat through that.
TEST_F(EngineTest, TheSendTickRestsWhileNothingIsQueued) {
    Open();
    engine.SetTransmitLineControl(false);
    std::vector<bool> told;
    engine.SetSendTickRest([&](bool resting) { told.push_back(resting); });
    EXPECT_EQ(told, std::vector<bool>{true}) << "told at once: nothing queued";
    const TelegramBytes first = engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false,
                                                           wire::kGroupMemory, 0x400000, 72);
    const TelegramBytes second = engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false,
                                                            wire::kGroupMemory, 0x400048, 72);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    engine.AcknowledgeRequest(first);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "one still queued";
    engine.AcknowledgeRequest(second);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0x20, false, wire::kGroupMemory, 0x400090,
                               72);
    engine.ClearQueue();
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true}));
}

// With the window at [0, 0], two steps send no memory telegram. A parameter telegram at address
// 0x0000 goes, and one at 0x004F does not, so the count stays 1.
TEST_F(EngineTest, TheClosedWindowPassesOnlyParameterAddressZero) {
    Open();
    engine.SetTransmitLineControl(false);
    engine.SetSendWindow(0, 0);
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, 0xF0, 0, false, wire::kGroupIdentification, 0, 64);
    engine.SendStep();
    engine.SendStep();
    EXPECT_TRUE(Transmissions().empty()) << "a memory telegram passed the window [0, 0]";

    engine.ClearQueue();
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 3, 12); // address 0x0000
    engine.SendStep();
    ASSERT_EQ(Transmissions().size(), 1u);

    engine.ClearQueue();
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 1, 7); // address 0x004F
    engine.SendStep();
    EXPECT_EQ(Transmissions().size(), 1u);
}

// Line control is on in this first part, because the fixture does not turn it off. An empty step
// touches no line. A sent telegram gives DTR on, the write, then DTR off, the last one seen only
// once Run(10) has serviced the line.
TEST_F(EngineTest, DtrIsKeyedAroundTheTransmissionOnlyWithLineControl) {
    Open();
    engine.SendStep(); // empty queue
    EXPECT_EQ(line->DtrSwitches(), 0);

    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 3, 12);
    engine.SendStep();
    Run(10);
    ASSERT_EQ(line->events.size(), 3u);
    EXPECT_EQ(line->events[0].kind, RecordedPortLine::Kind::Dtr);
    EXPECT_TRUE(line->events[0].on);
    EXPECT_EQ(line->events[1].kind, RecordedPortLine::Kind::Write);
    EXPECT_EQ(line->events[2].kind, RecordedPortLine::Kind::Dtr);
    EXPECT_FALSE(line->events[2].on);

    // With line control off, the repeat adds a write but no DTR switch, so the switch count stays
    // 2.
    engine.SetTransmitLineControl(false);
    AfterAnyAnswer();
    engine.SendStep();
    EXPECT_EQ(line->DtrSwitches(), 2);
    EXPECT_EQ(Transmissions().size(), 2u);
}

// The port is never opened, so nothing reaches the line. SendStep still stamps
// LastTransmissionTime with the current clock and leaves the telegram queued.
TEST_F(EngineTest, SendingOnAClosedPortKeepsTheTelegramAndStillStampsTheTime) {
    engine.SetTransmitLineControl(false);
    engine.QueueParameterTelegram(Requester::ModemSettings, 0x3F, 0x14, false, 3, 12);
    engine.SendStep();
    ASSERT_TRUE(engine.LastTransmissionTime().has_value());
    EXPECT_EQ(*engine.LastTransmissionTime(), clock.Now());
    EXPECT_EQ(engine.TelegramCount(), 1);
    EXPECT_TRUE(line->events.empty());
}

// Numbers 1 to 10 select COMn; 0, 11 and -1 all select COM2. After Open, SelectPort(7) leaves COM4
// in place.
TEST_F(EngineTest, SelectPortMapsNumbersOutsideTheListToCom2) {
    const std::pair<int, const char*> cases[] = {
        {0, "\\\\.\\COM2"},   {1, "\\\\.\\COM1"},  {2, "\\\\.\\COM2"},  {3, "\\\\.\\COM3"},
        {10, "\\\\.\\COM10"}, {11, "\\\\.\\COM2"}, {-1, "\\\\.\\COM2"},
    };
    for (const auto& [number, name] : cases) {
        engine.SelectPort(number);
        EXPECT_EQ(engine.Driver().PortName(), QString::fromLatin1(name)) << number;
    }
    engine.SelectPort(4);
    Open();
    engine.SelectPort(7); // ignored while open
    EXPECT_EQ(engine.Driver().PortName(), QStringLiteral("\\\\.\\COM4"));
}

// These values are set by the constructor alone, before any port is opened.
TEST_F(EngineTest, ConstructorConfiguresTheLineForTheDirectLink) {
    const TSerialPortDriver& d = engine.Driver();
    EXPECT_EQ(d.BaudRate(), brCustom);
    EXPECT_EQ(d.BaudRateValue(), 4800u);
    EXPECT_FALSE(d.EnableDTROnOpen());
    EXPECT_EQ(d.InBufSize(), 4096u);
    EXPECT_EQ(d.OutBufSize(), 2048u);
    EXPECT_EQ(d.OutputTimeout(), 500);
    EXPECT_EQ(d.PollingDelay(), 80);
    EXPECT_EQ(d.PacketSize(), -1);
    EXPECT_EQ(d.Port(), pnCustom);
    EXPECT_EQ(d.PortName(), QStringLiteral("\\\\.\\COM2"));
    EXPECT_FALSE(d.Connected());
    EXPECT_EQ(engine.SendWindowLow(), 0);
}

// LineStatus reads 0 while the port is closed. Once it is open, LineStatus reports the backend's
// modem lines. SendModemLine writes the text followed by CR and LF.
TEST_F(EngineTest, ModemLinesAndModemTextGoThroughTheDriver) {
    EXPECT_EQ(engine.LineStatus(), 0);
    Open();
    line->modemLines = lsDSR | lsCD;
    EXPECT_EQ(engine.LineStatus(), lsDSR | lsCD);
    EXPECT_TRUE(engine.SendModemLine("ATZ"));
    const std::vector<std::uint8_t> expected{'A', 'T', 'Z', '\r', '\n'};
    EXPECT_EQ(line->Written(), expected);
}

// The result is (65536 − sum) mod 65536. For 1 + 2 + 255 = 0x102 it is 65278. An empty range gives
// 0, not 65536. For 258 bytes of 0xFF the sum is 65790, which is 254 mod 65536, giving 65282.
TEST(WordChecksum, NegatesTheSumModulo65536) {
    const std::uint8_t bytes[] = {0x01, 0x02, 0xFF};
    EXPECT_EQ(TKomunikace::WordChecksum(bytes, 3), 65536 - 0x102);
    EXPECT_EQ(TKomunikace::WordChecksum(bytes, 0), 0);
    std::vector<std::uint8_t> page(258, 0xFF);
    EXPECT_EQ(TKomunikace::WordChecksum(page.data(), 258), 65536 - (258 * 255 - 65536));
}

} // namespace
