#include "serial/serial_port_driver.h"
#include "serial/manual_clock.h"
#include "simulator/simulator_port_backend.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>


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
    clock.Advance(1);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(family->ReceivedTelegrams().size(), 1u);
    EXPECT_EQ(port.OutputQueued(), 0);
    // The 76-byte reply: 158.3 ms.
    clock.Advance(158);
    EXPECT_EQ(port.BytesWaiting(), 75);
    clock.Advance(1);
    EXPECT_EQ(port.BytesWaiting(), 76);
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
