#include "serial/manual_clock.h"
#include "serial/serial_port_driver.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace {

TelegramBytes OnWire(const TelegramBytes& telegram) {
    TelegramBytes bytes(telegram.size() + 1, wire::kSyncByte);
    std::ranges::copy(telegram, bytes.begin() + 1);
    return bytes;
}

TelegramBytes IdentificationRead() {
    return BuildMemoryTelegram(0, wire::kPcMemoryAddress, false, wire::kGroupIdentification, 0, 64);
}

PortLineSettings At(std::uint32_t baud) {
    PortLineSettings settings;
    settings.baudRate = baud;
    settings.dtrOnOpen = false;
    return settings;
}

std::vector<std::uint8_t> ReadAll(PortBackend& port) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(port.BytesWaiting()));
    bytes.resize(static_cast<std::size_t>(port.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()))));
    return bytes;
}

// Moves the clock on a millisecond at a time, reading the port as a polling driver does, until what was read
// is enough; the milliseconds that took, or nothing by the deadline.
std::optional<std::uint32_t> MsUntil(ManualClock& clock, PortBackend& port,
                                     const std::function<bool(const std::vector<std::uint8_t>&)>& enough) {
    constexpr std::uint32_t kDeadlineMs = 2000;
    const MsTime start = clock.Now();
    std::vector<std::uint8_t> read;
    while (MsElapsed(start, clock.Now()) <= kDeadlineMs) {
        const std::vector<std::uint8_t> arrived = ReadAll(port);
        read.insert(read.end(), arrived.begin(), arrived.end());
        if (enough(read)) {
            return MsElapsed(start, clock.Now());
        }
        clock.Advance(1);
    }
    return std::nullopt;
}

} // namespace

TEST(SimulatorPortBackend, PacesBothDirectionsAtThePortsRate) {
    ManualClock clock(0xFFFFFFF0); // across the clock's wrap
    auto family = std::make_shared<SimulatedDeviceFamily>(FamilyConfig{}, clock);
    SimulatorPortBackend port(family, LinePacing::LineRate);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.ApplySettings(At(4800)));
    const TelegramBytes request = OnWire(IdentificationRead());

    ASSERT_EQ(port.Write(request.data(), 12), 12);
    EXPECT_EQ(port.OutputQueued(), 12);
    // 12 bytes of 10 bits at 4800 Bd: 25 ms on the line.
    clock.Advance(24);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_TRUE(family->ReceivedTelegrams().empty());
    // Looked at 5 ms late: the devices answered as the request came through all the same.
    clock.Advance(6);
    EXPECT_EQ(port.BytesWaiting(), 2);
    EXPECT_EQ(family->ReceivedTelegrams().size(), 1u);
    EXPECT_EQ(port.OutputQueued(), 0);
    // The 76-byte reply: 158.3 ms from 25 ms on.
    clock.Advance(153);
    EXPECT_EQ(port.BytesWaiting(), 75);
    clock.Advance(1);
    EXPECT_EQ(port.BytesWaiting(), 76);
}

// Through the modem the PC's port runs at 115200, but once connected the telephone line sets the pace. The
// 12 request bytes and the 76 reply bytes cross it as 880 bits: 366.7 ms at 2400, 91.7 ms at 9600, the
// devices answering at once. The PC's own leg adds 0.2 ms, the first request byte's way to the modem and the
// last reply byte's way back: each byte goes on as of when it came through the leg before, so the
// millisecond polls that move it add nothing until the reply is read. The dial dialogue stays at the port's
// rate: at 2400 the CONNECT line alone would take 67 ms.
TEST(SimulatorPortBackend, AfterConnectDataCrossesAtTheConnectSpeedAndTheDialogueAtThePortsRate) {
    struct Case {
        std::uint32_t connectSpeed;
        std::uint32_t silentUntilMs;
        std::uint32_t repliedByMs;
    };
    const Case cases[] = {{2400, 366, 367}, {9600, 91, 92}};
    constexpr std::uint32_t kDialMs = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectSpeed);
        ManualClock clock(0xFFFFFF00); // across the clock's wrap
        FamilyConfig config;
        config.modem.connectDelayMs = kDialMs;
        config.modem.connectSpeed = c.connectSpeed;
        config.modemLink.guardsDevices = false; // the line is measured here, not the login
        auto family = std::make_shared<SimulatedDeviceFamily>(config, clock);
        auto port = SimulatorPortFactory(family, true, LinePacing::LineRate)("simulator-modem");
        ASSERT_TRUE(port->Open());
        ASSERT_TRUE(port->ApplySettings(At(115200)));
        port->SetDtr(true);
        const std::string dial = "ATDT123\r\n";
        port->Write(reinterpret_cast<const std::uint8_t*>(dial.data()),
                    static_cast<std::int64_t>(dial.size()));
        const std::string answer = "ATDT123\r\r\nCONNECT " + std::to_string(c.connectSpeed) + "\r\n";
        const std::optional<std::uint32_t> connectedAfter = MsUntil(
            clock, *port, [&](const auto& read) { return std::string(read.begin(), read.end()) == answer; });
        ASSERT_TRUE(connectedAfter.has_value());
        EXPECT_GE(*connectedAfter, kDialMs);
        EXPECT_LE(*connectedAfter, kDialMs + 5);
        ASSERT_EQ(port->ModemLines() & lsCD, lsCD);

        const TelegramBytes request = OnWire(IdentificationRead());
        ASSERT_EQ(request.size(), 12u);
        port->Write(request.data(), static_cast<std::int64_t>(request.size()));
        const std::optional<std::uint32_t> repliedAfter = MsUntil(clock, *port, [](const auto& read) {
            const std::vector<TelegramBytes> replies = TelegramAssembler().Feed(read);
            return replies.size() == 1 && replies[0].size() == 76;
        });
        ASSERT_TRUE(repliedAfter.has_value());
        EXPECT_GT(*repliedAfter, c.silentUntilMs);
        EXPECT_LE(*repliedAfter, c.repliedByMs);
    }
}

TEST(SimulatorPortBackend, DevicesHearNothingFromAPortAtAnotherRate) {
    auto family = std::make_shared<SimulatedDeviceFamily>();
    SimulatorPortBackend port(family, LinePacing::Instant);
    ASSERT_TRUE(port.Open());
    const TelegramBytes request = OnWire(IdentificationRead());

    ASSERT_TRUE(port.ApplySettings(At(115200)));
    port.Write(request.data(), static_cast<std::int64_t>(request.size()));
    EXPECT_TRUE(ReadAll(port).empty());
    EXPECT_TRUE(family->ReceivedTelegrams().empty());

    ASSERT_TRUE(port.ApplySettings(At(4800)));
    port.Write(request.data(), static_cast<std::int64_t>(request.size()));
    EXPECT_EQ(ReadAll(port).size(), 76u);
}

TEST(SimulatorPortBackend, EveryOpeningReachesTheSameModemAndClosingThePortHangsItUp) {
    FamilyConfig config;
    config.modem.connectDelayMs = 0;
    auto family = std::make_shared<SimulatedDeviceFamily>(config);
    const PortBackendFactory factory = SimulatorPortFactory(family, true, LinePacing::Instant);
    const std::string dial = "ATDT1\r\n";

    auto port = factory("simulator-modem");
    ASSERT_TRUE(port->Open());
    ASSERT_TRUE(port->ApplySettings(At(115200)));
    EXPECT_EQ(port->ModemLines(), lsCTS | lsDSR);
    port->SetDtr(true);
    port->Write(reinterpret_cast<const std::uint8_t*>(dial.data()), static_cast<std::int64_t>(dial.size()));
    const std::vector<std::uint8_t> answer = ReadAll(*port);
    EXPECT_EQ(std::string(answer.begin(), answer.end()), "ATDT1\r\r\nCONNECT 9600\r\n");
    EXPECT_EQ(port->ModemLines(), lsCTS | lsDSR | lsCD);

    port->Close();
    auto reopened = factory("simulator-modem");
    ASSERT_TRUE(reopened->Open());
    ASSERT_TRUE(reopened->ApplySettings(At(115200)));
    EXPECT_EQ(reopened->ModemLines(), lsCTS | lsDSR);
    EXPECT_TRUE(ReadAll(*reopened).empty()) << "NO CARRIER went to a closed port";
}

// The tool's ports reach one family. A direct port last set to the dial dialogue's 115200 leaves the devices
// deaf on the direct line, and closing it leaves a line keyed by DTR without DTR, but not behind the modem:
// the far modem talks to them at their own rate, and no DTR of the tool's keys its line.
TEST(SimulatorPortBackend, TheDevicesBehindTheModemHearItWhateverADirectPortWasSetTo) {
    ManualClock clock;
    FamilyConfig config;
    config.modem.connectDelayMs = 10;
    config.dtrKeyed = true;
    auto family = std::make_shared<SimulatedDeviceFamily>(config, clock);
    auto direct = SimulatorPortFactory(family, false, LinePacing::Instant)("simulator");
    ASSERT_TRUE(direct->Open());
    ASSERT_TRUE(direct->ApplySettings(At(115200)));
    direct->Close();

    auto viaModem = SimulatorPortFactory(family, true, LinePacing::Instant)("simulator-modem");
    ASSERT_TRUE(viaModem->Open());
    ASSERT_TRUE(viaModem->ApplySettings(At(115200)));
    viaModem->SetDtr(true);
    const std::string dial = "ATDT1\r\n";
    viaModem->Write(reinterpret_cast<const std::uint8_t*>(dial.data()),
                    static_cast<std::int64_t>(dial.size()));
    clock.Advance(10);
    const std::vector<std::uint8_t> answer = ReadAll(*viaModem);
    ASSERT_EQ(std::string(answer.begin(), answer.end()), "ATDT1\r\r\nCONNECT 9600\r\n");
    const auto send = [&](const TelegramBytes& telegram) {
        const TelegramBytes bytes = OnWire(telegram);
        viaModem->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return ReadAll(*viaModem);
    };
    // Through the modem the unit passes nothing on to the devices before the login has set bypass; it
    // answers itself all the same.
    EXPECT_TRUE(send(IdentificationRead()).empty());
    std::vector<std::uint8_t> password(8, 0);
    std::ranges::copy(std::string_view("KDT350MD"), password.begin());
    EXPECT_FALSE(
        send(BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 2, 0, password))
            .empty());
    const std::vector<std::uint8_t> bypass{0x07};
    EXPECT_FALSE(
        send(BuildParameterTelegram(wire::kModemLinkAddress, wire::kPcParameterAddress, true, 3, 1, bypass))
            .empty());
    EXPECT_EQ(send(IdentificationRead()).size(), 76u);
}

// A line interface keyed by DTR puts on the wire only what leaves the port while DTR is up: a tool that never
// raises DTR, or drops it before its telegram's last byte is through, loses bytes. At 4800 Bd the 12 request
// bytes take 25 ms; the last one is through at 25 ms.
TEST(SimulatorPortBackend, OnALineKeyedByDtrWhatIsSentWithDtrDownIsLost) {
    struct Case {
        const char* name;
        bool keyed;
        std::optional<std::uint32_t> dtrUpForMs; // nothing: DTR stays down
        std::size_t telegramsHeard;
        std::uint64_t bytesLost;
    };
    const Case cases[] = {
        {"not keyed, DTR down", false, std::nullopt, 1, 0},
        {"keyed, DTR down", true, std::nullopt, 0, 12},
        {"keyed, DTR dropped once the last byte is through", true, 25, 1, 0},
        {"keyed, DTR dropped a millisecond early", true, 24, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FamilyConfig config;
        config.dtrKeyed = c.keyed;
        auto family = std::make_shared<SimulatedDeviceFamily>(config, clock);
        SimulatorPortBackend port(family, LinePacing::LineRate);
        ASSERT_TRUE(port.Open());
        ASSERT_TRUE(port.ApplySettings(At(4800)));
        port.SetDtr(c.dtrUpForMs.has_value());
        const TelegramBytes request = OnWire(IdentificationRead());
        ASSERT_EQ(port.Write(request.data(), static_cast<std::int64_t>(request.size())), 12);
        if (c.dtrUpForMs) {
            clock.Advance(*c.dtrUpForMs);
            port.SetDtr(false);
        }
        clock.Advance(50);
        EXPECT_EQ(port.OutputQueued(), 0);
        EXPECT_EQ(family->ReceivedTelegrams().size(), c.telegramsHeard);
        EXPECT_EQ(family->BytesLostWithoutDtr(), c.bytesLost);
    }
}

TEST(SimulatorPortBackend, AReplyReachesTheDriversReceiveHandler) {
    EnsureQtApp();
    auto family = std::make_shared<SimulatedDeviceFamily>();
    TSerialPortDriver driver;
    driver.SetBackendFactory(SimulatorPortFactory(family, false));
    driver.SetBaudRateValue(4800);
    driver.SetEnableDTROnOpen(false);
    TelegramAssembler assembler;
    std::vector<TelegramBytes> replies;
    driver.OnReceiveData = [&](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
        const auto found = assembler.Feed(std::span(data, size));
        replies.insert(replies.end(), found.begin(), found.end());
    };
    ASSERT_TRUE(driver.Connect());
    const TelegramBytes request = OnWire(IdentificationRead());
    ASSERT_EQ(driver.SendData(request.data(), static_cast<std::uint32_t>(request.size())), request.size());

    ASSERT_TRUE(WaitUntil([&] { return !replies.empty(); }, std::chrono::seconds(10)));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(DecodeMemoryTelegram(replies[0])->source, 0);
}

// The simulated port tells the component when something can be read, as a real port does, so nothing waits
// for a poll: with a polling period far beyond the deadline, a reply at the line's rate, a prompt, and a
// dial's outcome and a reply through the modem all still arrive.
TEST(SimulatorPortBackend, WhatTheLineSendsArrivesWithoutAPoll) {
    struct Case {
        const char* name;
        bool viaModem;
        std::uint32_t promptPeriodMs;
    };
    const Case cases[] = {{"reply", false, 0}, {"prompt", false, 100}, {"modem", true, 0}};
    EnsureQtApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FamilyConfig config;
        config.prompts.periodMs = c.promptPeriodMs;
        config.modem.connectDelayMs = 50;
        config.modemLink.guardsDevices = false; // the line is tested here, not the login
        auto family = std::make_shared<SimulatedDeviceFamily>(config);
        TSerialPortDriver driver;
        driver.SetBackendFactory(SimulatorPortFactory(family, c.viaModem, LinePacing::LineRate));
        driver.SetBaudRateValue(c.viaModem ? 115200 : 4800);
        driver.SetEnableDTROnOpen(false);
        driver.SetPollingDelay(65535);
        std::vector<std::uint8_t> read;
        driver.OnReceiveData = [&](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
            read.insert(read.end(), data, data + size);
        };
        ASSERT_TRUE(driver.Connect());
        if (c.viaModem) {
            ASSERT_TRUE(driver.SendString("ATDT1\r\n"));
            ASSERT_TRUE(WaitUntil(
                [&] { return std::string(read.begin(), read.end()).ends_with("CONNECT 9600\r\n"); }));
            read.clear();
        }
        if (c.promptPeriodMs == 0) {
            const TelegramBytes request = OnWire(IdentificationRead());
            ASSERT_EQ(driver.SendData(request.data(), static_cast<std::uint32_t>(request.size())),
                      request.size());
        }
        ASSERT_TRUE(WaitUntil([&] { return !TelegramAssembler().Feed(read).empty(); }));
        const auto telegram = DecodeMemoryTelegram(TelegramAssembler().Feed(read).front());
        ASSERT_TRUE(telegram.has_value());
        EXPECT_EQ(telegram->IsPrompt(), c.promptPeriodMs != 0);
    }
}
