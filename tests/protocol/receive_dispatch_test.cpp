/*
 * Feeds byte chunks to TReceiveDispatch through TelegramReceiveData and records what reaches the
 * controller, expander and parameter reply handlers, along with how often the routed handler
 * fires. Harness builds the engine on a manual clock and the dispatch on top of it. Table-driven
 * and looped tests use a fresh Harness per case, so each starts with an empty receive buffer. The
 * cases cover assembling telegrams across chunks and garbage, dropping the first chunk after
 * opening, routing by source, handler exceptions, nested dispatch, the prompt timing rule that
 * makes the engine transmit, and a random stream.
 */
#include "protocol/receive_dispatch.h"

#include "serial/manual_clock.h"
#include "serial/recording_port_backend.h"
#include "tests/support/device_replies.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A memory reply as a device answers a read, whatever the dispatch makes of its source.
Bytes Reply(std::uint8_t source, std::uint32_t address, const Bytes& data = {}) {
    return MemoryReply(source, wire::kGroupMemory, false, address, data);
}

// Concatenates the parts in the order given.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The dispatch with an engine on a manual clock, recording what reaches the handlers.
struct Harness {
    Harness() {
        EnsureQtApp();
        // All three reply handlers append to the one routed list, so tests check order across
        // kinds of reply as well.
        dispatch.SetControllerReplyHandler([this](auto t) { routed.emplace_back(t.begin(), t.end()); });
        dispatch.SetExpanderReplyHandler([this](auto t) { routed.emplace_back(t.begin(), t.end()); });
        dispatch.SetParameterReplyHandler([this](auto t) { routed.emplace_back(t.begin(), t.end()); });
        // Counts every routed notice, including those for telegrams from sources that reach no
        // handler.
        dispatch.SetTelegramRoutedHandler([this] { ++flashes; });
    }

    void Receive(const Bytes& chunk) {
        dispatch.TelegramReceiveData(nullptr, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    }

    ManualClock clock;
    // The engine is declared before the dispatch, which takes it, so it is built first.
    TKomunikace engine{clock};
    TReceiveDispatch dispatch{engine};
    std::vector<Bytes> routed;
    int flashes = 0;
};

// Inheriting Harness lets each TEST_F body use routed, flashes and Receive directly.
class DispatchTest : public ::testing::Test, protected Harness {};

TEST_F(DispatchTest, AssemblyCases) {
    const Bytes a = Reply(0x00, 0x000005);
    const Bytes b = Reply(0x22, 0x400000, Bytes(72, 'x'));
    Bytes badBlock = a;
    // Flipping every bit of the final byte spoils the block check while leaving the header intact.
    badBlock.back() ^= 0xFF;

    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        std::vector<Bytes> expectRouted;
        std::size_t expectLeft;
    };
    // Each case gives the chunks in order, the telegrams expected in the handlers and what must
    // stay in the receive buffer. With six bytes nothing is taken out. With ten garbage bytes all
    // but one are dropped. A start byte not followed by a tool destination is skipped like
    // garbage.
    const Case cases[] = {
        {"six bytes are never examined", {Bytes{1, 2, 3, 4, 5, 6}}, {}, 6},
        {"ten bytes of garbage leave one", {Bytes(10, 0x11)}, {}, 1},
        {"a start byte without a tool destination is not a start",
         {Bytes{0xA6, 0x20, 0, 0, 0, 0, 0, 0}},
         {},
         1},
        {"a telegram split over two chunks arrives after the second",
         {Bytes(a.begin(), a.begin() + 4), Bytes(a.begin() + 4, a.end())},
         {a},
         0},
        {"two telegrams in one chunk, in order", {Join({a, b})}, {a, b}, 0},
        {"garbage in front is skipped", {Join({Bytes{0x00, 0xA6, 0x13, 0xFF}, b})}, {b}, 0},
        {"a bad block is dropped and the next telegram still found", {Join({badBlock, b})}, {b}, 0},
        {"a partial telegram waits at the front",
         {Join({Bytes{0x42, 0x42}, Bytes(b.begin(), b.begin() + 20)})},
         {},
         20},
        {"a start byte next to last is kept for the next chunk",
         {Join({Bytes(6, 0x00), Bytes{a[0], a[1]}}), Bytes(a.begin() + 2, a.end())},
         {a},
         0},
    };
    for (const Case& c : cases) {
        // A fresh harness per case keeps one case's leftover bytes out of the next.
        Harness fresh;
        for (const Bytes& chunk : c.chunks) {
            fresh.Receive(chunk);
        }
        EXPECT_EQ(fresh.routed, c.expectRouted) << c.what;
        // Every routed telegram fires the routed handler once, so the count equals the number
        // routed.
        EXPECT_EQ(fresh.flashes, static_cast<int>(c.expectRouted.size())) << c.what;
        EXPECT_EQ(fresh.dispatch.ReceiveBuffer().size(), c.expectLeft) << c.what;
    }
}

// After opening, the first chunk is dropped when nothing has left before it, even when it looks like a
// reply, and only that one: a prompt the tool waits for still gets through. Once a telegram has left, the
// first chunk may be its answer and is kept.
TEST_F(DispatchTest, TheFirstChunkAfterOpeningIsDroppedUnlessATelegramLeftBeforeIt) {
    const Bytes a = Reply(0x00, 0x000005);
    dispatch.SetDropOpeningNoise(true);
    // The first chunk after arming is dropped even though it is a valid reply. The second is
    // routed, which shows only one chunk is dropped.
    Receive(a);
    EXPECT_TRUE(routed.empty());
    Receive(a);
    EXPECT_EQ(routed.size(), 1u);

    // No port is opened here. SendStep still counts as a transmission for the drop rule, so the
    // re-armed flag lets the next chunk through and is cleared.
    engine.SetTransmitLineControl(false);
    engine.OpenSendWindow();
    engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0x00, false,
                               wire::kGroupMemory, 0x000005, 4);
    dispatch.SetDropOpeningNoise(true);
    engine.SendStep();
    Receive(a);
    EXPECT_EQ(routed.size(), 2u) << "the answer to the first telegram was dropped";
    EXPECT_FALSE(dispatch.DropOpeningNoise());
}

// Source 0x05 reaches no handler, yet the routed handler fires and the buffer is emptied.
TEST_F(DispatchTest, TelegramsFromUnknownSourcesBlinkButReachNoHandler) {
    Receive(Reply(0x05, 0x000000));
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(flashes, 1);
    EXPECT_TRUE(dispatch.ReceiveBuffer().empty());
}

// With bit 7 cleared, 0x94 routes as 0x14, to the parameter handler.
TEST_F(DispatchTest, ASourceWithBit7SetRoutesLikeItsAddress) {
    Bytes t = ParameterReply(0x94, 1, false, 0x4F, Bytes{4});
    int fromUnit = 0;
    dispatch.SetParameterReplyHandler([&](auto) { ++fromUnit; });
    Receive(t);
    EXPECT_EQ(fromUnit, 1);
}

Bytes FromModemLinkUnit() {
    return ParameterReply(wire::kModemLinkAddress, 1, false, 0x4F, Bytes{4});
}

// The report names the handler, the kind of telegram, the source in decimal (0x23 gives 35) and
// what(). A throw that is not a std::exception reads "unknown exception". The dispatch catches it,
// reports it once and still routes the next telegram. Both telegrams fire the routed handler.
TEST_F(DispatchTest, AFailingHandlerIsReportedOnceAndTheNextTelegramInTheChunkIsStillRouted) {
    struct Case {
        Bytes failing;
        std::function<void()> fail;
        QString expected;
    };
    const Case cases[] = {
        {Reply(0x00, 0x000005), [] { throw std::runtime_error("handler failed"); },
         "HandleControllerReply, memory telegram from 0: handler failed"},
        {Reply(0x23, 0x400001), [] { throw 42; },
         "HandleExpanderReply, memory telegram from 35: unknown exception"},
        {FromModemLinkUnit(), [] { throw std::out_of_range("entry 7"); },
         "HandleParameterReply, parameter telegram from 20: entry 7"},
    };
    const Bytes next = Reply(0x22, 0x400000, Bytes{1, 2});
    for (const Case& c : cases) {
        Harness fresh;
        QStringList errors;
        fresh.dispatch.SetHandlerErrorHandler([&](const QString& error) { errors.append(error); });
        // The failing handler throws before recording, so only next ends up in routed.
        const auto handler = [&](std::span<const std::uint8_t> t) {
            if (std::ranges::equal(t, c.failing)) {
                c.fail();
            }
            fresh.routed.emplace_back(t.begin(), t.end());
        };
        fresh.dispatch.SetControllerReplyHandler(handler);
        fresh.dispatch.SetExpanderReplyHandler(handler);
        fresh.dispatch.SetParameterReplyHandler(handler);

        EXPECT_NO_THROW(fresh.Receive(Join({c.failing, next})));
        EXPECT_EQ(errors, QStringList{c.expected});
        EXPECT_EQ(fresh.routed, std::vector<Bytes>{next});
        EXPECT_EQ(fresh.flashes, 2);
    }
}

// The nested Receive runs inside the outer handler. The outer span must still hold the outer
// telegram afterwards, so the nested dispatch must not overwrite the bytes it points to.
TEST_F(DispatchTest, ANestedDispatchLeavesTheOuterHandlersTelegramIntact) {
    const Bytes outer = Reply(0x00, 0x000005, Bytes{1, 2, 3});
    const Bytes inner = Reply(0x00, 0x000006, Bytes{4, 5, 6});
    Bytes seenAfterNesting;
    bool nested = false;
    dispatch.SetControllerReplyHandler([&](std::span<const std::uint8_t> t) {
        if (!nested) {
            nested = true;
            Receive(inner); // what a modal dialog's event loop would do
            seenAfterNesting.assign(t.begin(), t.end());
        }
    });
    Receive(outer);
    EXPECT_EQ(seenAfterNesting, outer);
    EXPECT_EQ(flashes, 2);
}

// The shortest memory prompt a controller may send: reply kind 0, a header and an empty block.
Bytes ShortestMemoryPrompt() {
    Bytes t{
        wire::kMemoryStart, wire::kPcMemoryAddress, 0x00, wire::kGroupIdentification, 0x00, 0x00, 0x00, 0x00};
    // Byte 5 holds NegatedByteSum of bytes 0 to 4, and the remaining bytes stay zero.
    t[5] = NegatedByteSum(std::span<const std::uint8_t>(t).first(5));
    return t;
}

// The prompt rule on a clock that may start anywhere, bit 31 set or about to wrap: before the first
// transmission a prompt sends; after one, only a prompt more than 200 ms later does. Every kind of prompt
// counts, however short. The first telegram is answered in between, so the second prompt has a new one to
// send.
TEST(PromptRule, APromptSendsBeforeAnyTransmissionAndMoreThan200MsAfterOne) {
    // The loops build 4 × 3 × 5 = 60 harnesses. 200 ms is the last gap that does not send and 201
    // ms the first that does.
    const MsTime starts[] = {0, 0x7FFFFF00u, 0x80000000u, 0xFFFFFF00u};
    const std::pair<const char*, Bytes> prompts[] = {
        {"parameter prompt", ParameterPrompt(0x00)},
        {"memory prompt, as long as a read", MemoryPrompt(0x00)},
        {"memory prompt of header and empty block", ShortestMemoryPrompt()},
    };
    const std::pair<std::uint32_t, bool> gaps[] = {
        {150, false}, {199, false}, {200, false}, {201, true}, {250, true}};
    for (MsTime start : starts) {
        for (const auto& [kind, prompt] : prompts) {
            for (const auto& [gapMs, sends] : gaps) {
                Harness h;
                h.clock.Set(start);
                auto line = std::make_shared<RecordedPortLine>();
                h.engine.Driver().SetBackendFactory(RecordingPortBackend::FactoryFor(line));
                ASSERT_TRUE(h.engine.OpenPortAt(TKomunikace::kDirectBaud));
                h.engine.SetTransmitLineControl(false);
                h.engine.OpenSendWindow();
                // Two telegrams are queued so that, after the head is acknowledged, the second
                // prompt has a different telegram to send.
                h.engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, false,
                                             wire::kGroupIdentification, 0, 64);
                h.engine.QueueMemoryTelegram(Requester::FirmwareUpdate, wire::kPcMemoryAddress, 0, false,
                                             wire::kGroupMemory, 0, 64);
                const auto where = ::testing::Message()
                                   << kind << ", clock from 0x" << std::hex << start << std::dec << ", "
                                   << gapMs << " ms after the first transmission";

                h.Receive(prompt);
                // Line control is off, so the single event is the write of the head; a DTR switch
                // would make the count 3.
                ASSERT_EQ(line->events.size(), 1u)
                    << where << ": a prompt before any transmission sent nothing";
                h.engine.AcknowledgeHead();
                h.clock.Advance(gapMs);
                h.Receive(prompt);
                EXPECT_EQ(line->events.size(), sends ? 2u : 1u) << where;
                // Prompts only trigger sending and are never passed on as replies.
                EXPECT_TRUE(h.routed.empty()) << where << ": a prompt reached a reply handler";
            }
        }
    }
}

TEST_F(DispatchTest, RandomGarbageBetweenTelegramsLosesNoTelegram) {
    // Each of 20 seeds builds 60 replies. Each has 0 to 12 random garbage bytes in front and 0 to
    // 80 data bytes, and the address is masked to 24 bits. The stream is then delivered in random
    // chunks of 1 to 40 bytes.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Harness fresh;
        std::mt19937 random(seed);
        std::vector<Bytes> sent;
        Bytes stream;
        for (int i = 0; i < 60; ++i) {
            const int garbage = std::uniform_int_distribution<int>(0, 12)(random);
            for (int g = 0; g < garbage; ++g) {
                stream.push_back(static_cast<std::uint8_t>(random()));
            }
            Bytes data(std::uniform_int_distribution<std::size_t>(0, 80)(random));
            for (auto& d : data) {
                d = static_cast<std::uint8_t>(random());
            }
            // Every third telegram comes from 0x00 and the rest from 0x20 + i % 15. For example, i
            // = 1 gives 0x21, i = 14 gives 0x2E, and i = 15 gives 0x00.
            const auto source = static_cast<std::uint8_t>(i % 3 == 0 ? 0x00 : 0x20 + i % 15);
            sent.push_back(Reply(source, static_cast<std::uint32_t>(random() & 0xFFFFFF), data));
            stream.insert(stream.end(), sent.back().begin(), sent.back().end());
        }
        // Enough trailing bytes to push the last telegram through any wait for more input.
        stream.insert(stream.end(), 8, 0x00);
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 40)(random);
            // The last chunk is cut at the end of the stream, so no read goes past it.
            const std::size_t end = std::min(stream.size(), at + size);
            fresh.Receive(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                stream.begin() + static_cast<std::ptrdiff_t>(end)));
            at = end;
        }
        // Every reply must come through, in order, whatever garbage or chunk boundaries lie
        // between them.
        EXPECT_EQ(fresh.routed, sent) << "seed " << seed;
    }
}

} // namespace
