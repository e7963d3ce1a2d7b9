/*
 * Tests TSerialPortDriver in two ways. One is against a pseudo-terminal pair, where real reads,
 * writes and closes at the far end are served through the Qt event loop. The other is against
 * backends injected with SetBackendFactory, where the test feeds input and calls Poll itself, so
 * the results do not depend on timing. Received data comes back through OnReceiveData or
 * OnReceivePacket, and a lost port through OnPortLost. Tests that open a port call EnsureQtApp
 * first. The rules for clamping settings are checked on drivers that are never connected.
 */
#include "serial/serial_port_driver.h"

#include "serial/recording_port_backend.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores each callback call as its own chunk, so tests can count how a read was split. The handler
// captures this, so the object must stay in place once Handler() has been taken.
struct ReceivedChunks {
    std::vector<Bytes> chunks;
    TReceiveDataEvent Handler() {
        // Copies the bytes out during the call rather than keeping the pointer.
        return [this](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
            chunks.emplace_back(data, data + size);
        };
    }
};

TEST(SerialPortDriverPty, BytesPassInBothDirections) {
    EnsureQtApp();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TSerialPortDriver driver;
    driver.SetPortName(pty.SlavePath());
    // Setting a numeric rate makes the rate custom, as PropertyRules shows.
    driver.SetBaudRateValue(4800);
    ReceivedChunks received;
    driver.OnReceiveData = received.Handler();
    ASSERT_TRUE(driver.Connect()) << driver.LastOpenErrorText().toStdString();

    const Bytes outgoing{0xFF, 0xA6, 0x00, 0xF0, 0x4A, 0x03, 0x1D, 0x40, 0x00, 0x00, 0x00, 0xC0};
    // SendData returns the number of bytes it accepted, here all 12.
    EXPECT_EQ(driver.SendData(outgoing.data(), static_cast<std::uint32_t>(outgoing.size())), outgoing.size());
    EXPECT_EQ(pty.ReadAtFarEnd(outgoing.size()), outgoing);

    // Two writes at the far end between two polls arrive as one chunk.
    driver.Poll();
    // Cleared after the poll, so only the two writes below are counted.
    received.chunks.clear();
    pty.WriteFromFarEnd({0x11, 0x22});
    pty.WriteFromFarEnd({0x33});
    // WaitUntil serves events until the condition holds or it gives up.
    ASSERT_TRUE(WaitUntil([&] { return !received.chunks.empty(); }));
    // Both far-end writes land before the driver reads, so they make one chunk, not two.
    ASSERT_EQ(received.chunks.size(), 1u);
    EXPECT_EQ(received.chunks[0], (Bytes{0x11, 0x22, 0x33}));

    driver.Disconnect();
    EXPECT_FALSE(driver.Connected());
}

// Bytes are read when the port says they arrived, not at the next poll: with a polling period far beyond the
// deadline they still come.
TEST(SerialPortDriverPty, ArrivedBytesAreReadWithoutWaitingForThePoll) {
    EnsureQtApp();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TSerialPortDriver driver;
    driver.SetPortName(pty.SlavePath());
    // A polling delay of 65535 ms is far beyond WaitUntil's deadline, so only the port's arrival
    // notice can deliver these bytes.
    driver.SetPollingDelay(65535);
    Bytes received;
    driver.OnReceiveData = [&](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
        received.insert(received.end(), data, data + size);
    };
    ASSERT_TRUE(driver.Connect()) << driver.LastOpenErrorText().toStdString();
    pty.WriteFromFarEnd({0x11, 0x22, 0x33});
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= 3; }));
    EXPECT_EQ(received, (Bytes{0x11, 0x22, 0x33}));
}

// A port that reports its arrivals is only watched by the poll, once a second: when more came in than one
// read takes, the rest is read at once, not at the next watch.
TEST(SerialPortDriverPty, WhatOneReadLeavesIsReadAtOnce) {
    EnsureQtApp();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TSerialPortDriver driver;
    driver.SetPortName(pty.SlavePath());
    // 128 is the smallest input buffer, so 200 bytes need two reads: 128 bytes, then 72.
    driver.SetInBufSize(128);
    ReceivedChunks received;
    driver.OnReceiveData = received.Handler();
    ASSERT_TRUE(driver.Connect()) << driver.LastOpenErrorText().toStdString();
    pty.WriteFromFarEnd(Bytes(200, 0x42));
    ASSERT_TRUE(WaitUntil([&] { return !received.chunks.empty(); }));
    // Only what is already posted runs here; the watch's timer does not.
    QCoreApplication::sendPostedEvents();
    // The second chunk comes from a follow-up that was already posted, not from the poll timer.
    ASSERT_EQ(received.chunks.size(), 2u);
    EXPECT_EQ(received.chunks[0].size(), 128u);
    EXPECT_EQ(received.chunks[1].size(), 72u);
}

// The far end closes, as a pulled USB adapter goes, on a line that only listens and on one with a write of
// ours pending: the component closes the port and says so once, and nothing keeps firing on the dead port
// (it would spin a core).
TEST(SerialPortDriverPty, APortThatGoesAwayIsClosedAndReportedOnce) {
    EnsureQtApp();
    // Runs once with the port only listening and once with a write pending when the far end goes
    // away.
    for (const bool writing : {false, true}) {
        SCOPED_TRACE(writing ? "writing" : "listening");
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        TSerialPortDriver driver;
        driver.SetPortName(pty.SlavePath());
        int lost = 0;
        // The handler also checks that the port is already marked closed when the loss is
        // reported.
        driver.OnPortLost = [&](TSerialPortDriver* sender) {
            EXPECT_EQ(sender, &driver);
            EXPECT_FALSE(driver.Connected());
            ++lost;
        };
        ASSERT_TRUE(driver.Connect()) << driver.LastOpenErrorText().toStdString();
        pty.CloseFarEnd();
        const Bytes telegram(40, 0x55);
        if (writing) {
            driver.SendData(telegram.data(), static_cast<std::uint32_t>(telegram.size()));
        }
        ASSERT_TRUE(WaitUntil([&] { return lost > 0; }));
        // After the loss a send writes nothing, and a further Poll must not report the loss a
        // second time.
        EXPECT_EQ(driver.SendData(telegram.data(), static_cast<std::uint32_t>(telegram.size())), 0u);
        driver.Poll();
        EXPECT_EQ(lost, 1);
    }
}

TEST(SerialPortDriverPty, AMissingDeviceIsReportedAsSuch) {
    EnsureQtApp();
    TSerialPortDriver driver;
    // A path that does not exist yields the NoSuchDevice error, not a generic failure.
    driver.SetPortName(QStringLiteral("/dev/kdt-no-such-port"));
    EXPECT_FALSE(driver.Connect());
    EXPECT_EQ(driver.LastOpenError(), PortOpenError::NoSuchDevice);
    EXPECT_FALSE(driver.Connected());
}

// Every call here is made without Connect: nothing is sent, the switches and flush fail, the
// handle is -1, and the full 65535 is reported as free space.
TEST(SerialPortDriver, ClosedPortResults) {
    TSerialPortDriver driver;
    const std::uint8_t byte = 0x55;
    EXPECT_EQ(driver.SendData(&byte, 1), 0u);
    EXPECT_EQ(driver.OutFreeSpace(), 65535);
    EXPECT_EQ(driver.GetLineStatus(), 0);
    EXPECT_FALSE(driver.SwitchDTR(true));
    EXPECT_FALSE(driver.SwitchRTS(true));
    EXPECT_FALSE(driver.FlushBuffers(true, true));
    EXPECT_EQ(driver.Handle(), -1);
}

TEST(SerialPortDriver, PropertyRules) {
    struct Case {
        const char* rule;
        std::function<void(TSerialPortDriver&)> set;
        std::function<long(const TSerialPortDriver&)> read;
        long expected;
    };
    const Case cases[] = {
        {"InBufSize below 128", [](auto& d) { d.SetInBufSize(100); },
         [](auto& d) { return long(d.InBufSize()); }, 128},
        {"InBufSize above 8192", [](auto& d) { d.SetInBufSize(10000); },
         [](auto& d) { return long(d.InBufSize()); }, 8192},
        {"OutBufSize below 128", [](auto& d) { d.SetOutBufSize(1); },
         [](auto& d) { return long(d.OutBufSize()); }, 128},
        {"OutBufSize above 8192", [](auto& d) { d.SetOutBufSize(9000); },
         [](auto& d) { return long(d.OutBufSize()); }, 8192},
        {"PollingDelay below 5", [](auto& d) { d.SetPollingDelay(2); },
         [](auto& d) { return long(d.PollingDelay()); }, 5},
        {"PacketTimeout below PollingDelay",
         [](auto& d) {
             // A timeout below the polling delay is raised to 112, which is 1.4 times the delay of
             // 80.
             d.SetPollingDelay(80);
             d.SetPacketTimeout(10);
         },
         [](auto& d) { return long(d.PacketTimeout()); }, 112},
        {"PacketTimeout follows a new PollingDelay",
         [](auto& d) {
             // The order is reversed here. The timeout of 60 is set first, then the delay of 100
             // drags it up to 140, again 1.4 times the delay.
             d.SetPacketTimeout(60);
             d.SetPollingDelay(100);
         },
         [](auto& d) { return long(d.PacketTimeout()); }, 140},
        {"PacketTimeout 0 means never", [](auto& d) { d.SetPacketTimeout(0); },
         [](auto& d) { return long(d.PacketTimeout()); }, -1},
        {"PacketTimeout above PollingDelay kept", [](auto& d) { d.SetPacketTimeout(500); },
         [](auto& d) { return long(d.PacketTimeout()); }, 500},
        {"PacketSize 0 switches packet mode off", [](auto& d) { d.SetPacketSize(0); },
         [](auto& d) { return long(d.PacketSize()); }, -1},
        {"PacketSize above InBufSize raises it",
         [](auto& d) {
             // A packet size of 300 lifts the input buffer from 128 to 300, so one read can hold a
             // whole packet.
             d.SetInBufSize(128);
             d.SetPacketSize(300);
         },
         [](auto& d) { return long(d.InBufSize()); }, 300},
        {"BaudRateValue makes the rate custom", [](auto& d) { d.SetBaudRateValue(4800); },
         [](auto& d) { return long(d.BaudRate()); }, brCustom},
        {"a named rate sets the value", [](auto& d) { d.SetBaudRate(br115200); },
         [](auto& d) { return long(d.BaudRateValue()); }, 115200},
        {"Port sets the name's number", [](auto& d) { d.SetPort(pnCOM7); },
         [](auto& d) { return long(d.PortName() == QStringLiteral("\\\\.\\COM7")); }, 1},
        {"PortName makes the port custom", [](auto& d) { d.SetPortName("/dev/ttyUSB0"); },
         [](auto& d) { return long(d.Port()); }, pnCustom},
    };
    for (const Case& c : cases) {
        TSerialPortDriver driver;
        // Each case gets a fresh driver, so settings from one case cannot reach the next.
        c.set(driver);
        EXPECT_EQ(c.read(driver), c.expected) << c.rule;
    }
}

TEST(SerialPortDriver, PortIdentityAndBufferSizesAreFrozenWhileOpen) {
    EnsureQtApp();
    // The line is shared with the backend, so the test can see the applied settings and feed
    // input.
    auto line = std::make_shared<RecordedPortLine>();
    TSerialPortDriver driver;
    driver.SetBackendFactory(RecordingPortBackend::FactoryFor(line));
    driver.SetPort(pnCOM3);
    ASSERT_TRUE(driver.Connect());
    // These changes come while the port is open and must not take effect.
    driver.SetPort(pnCOM7);
    driver.SetInBufSize(4096);
    driver.SetOutBufSize(4096);
    EXPECT_EQ(driver.PortName(), QStringLiteral("\\\\.\\COM3"));
    // 2048 is the size the driver had at Connect, because none was set before it.
    EXPECT_EQ(driver.InBufSize(), 2048u);
    EXPECT_EQ(driver.OutBufSize(), 2048u);

    // Line settings, by contrast, reach the open port at once.
    driver.SetBaudRateValue(115200);
    // Unlike the buffer sizes, the rate is passed straight to the backend's settings.
    EXPECT_EQ(line->settings.baudRate, 115200u);
}

TEST(SerialPortDriver, AReceiveChunkIsCappedAtTheInputBufferSize) {
    EnsureQtApp();
    auto line = std::make_shared<RecordedPortLine>();
    TSerialPortDriver driver;
    driver.SetBackendFactory(RecordingPortBackend::FactoryFor(line));
    driver.SetInBufSize(128);
    ReceivedChunks received;
    driver.OnReceiveData = received.Handler();
    ASSERT_TRUE(driver.Connect());
    // Two polls drain 200 bytes as 128 and 72. The third finds nothing and must not call the
    // handler.
    line->Feed(Bytes(200, 0x42));
    driver.Poll();
    driver.Poll();
    driver.Poll(); // nothing left: no call
    ASSERT_EQ(received.chunks.size(), 2u);
    EXPECT_EQ(received.chunks[0].size(), 128u);
    EXPECT_EQ(received.chunks[1].size(), 72u);
}

TEST(SerialPortDriver, PacketModeCutsTheStreamIntoPackets) {
    EnsureQtApp();
    auto line = std::make_shared<RecordedPortLine>();
    TSerialPortDriver driver;
    driver.SetBackendFactory(RecordingPortBackend::FactoryFor(line));
    driver.SetPacketSize(4);
    driver.SetPacketMode(pmPass);
    std::vector<Bytes> packets;
    driver.OnReceivePacket = [&](TSerialPortDriver*, const std::uint8_t* p, std::uint32_t n) {
        packets.emplace_back(p, p + n);
    };
    ASSERT_TRUE(driver.Connect());
    // With a packet size of 4, nine bytes give two packets. The ninth byte stays behind.
    line->Feed({1, 2, 3, 4, 5, 6, 7, 8, 9});
    driver.Poll();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], (Bytes{5, 6, 7, 8}));
    // The leftover byte stays in the backend's input instead of being taken into the driver.
    EXPECT_EQ(line->input.size(), 1u) << "a partial packet waits for its time-out";
}

TEST(SerialPortDriver, AWriteThatMakesNoProgressGivesUpAfterTheOutputTimeout) {
    // A port whose output queue never drains: SendData must return what it managed, not hang.
    class StuckBackend final : public PortBackend {
    public:
        bool Open() override { return true; }
        void Close() override {}
        PortOpenError OpenError() const override { return PortOpenError::None; }
        QString OpenErrorText() const override { return {}; }
        bool ApplySettings(const PortLineSettings&) override { return true; }
        bool Flush(bool, bool) override { return true; }
        std::int64_t BytesWaiting() override { return 0; }
        // Grows with each write and never drains, so the driver never sees the queue empty.
        std::int64_t OutputQueued() override { return queued; }
        std::int64_t Read(std::uint8_t*, std::int64_t) override { return 0; }
        // Accepts every byte it is given, so the stall shows only through OutputQueued.
        std::int64_t Write(const std::uint8_t*, std::int64_t size) override {
            queued += size;
            return size;
        }
        bool SetDtr(bool) override { return true; }
        bool SetRts(bool) override { return true; }
        TLineStatus ModemLines() override { return 0; }
        std::intptr_t Handle() const override { return 1; }
        std::int64_t queued = 0;
    };
    EnsureQtApp();
    TSerialPortDriver driver;
    // The factory ignores the port name and hands each Connect a new stuck backend.
    driver.SetBackendFactory([](const QString&) { return std::make_unique<StuckBackend>(); });
    driver.SetOutBufSize(128);
    // The driver gives up after 20 ms without progress on the output queue.
    driver.SetOutputTimeout(20);
    ASSERT_TRUE(driver.Connect());
    const Bytes data(300, 0x00);
    // The first 128 bytes fill the 128-byte output buffer, and the rest waits in vain until the
    // time-out. With 128 bytes queued, no free space is left.
    EXPECT_EQ(driver.SendData(data.data(), static_cast<std::uint32_t>(data.size())), 128u);
    EXPECT_EQ(driver.OutFreeSpace(), 0);
}

} // namespace
