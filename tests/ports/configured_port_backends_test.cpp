#include "ports/configured_port_backends.h"

#include "protocol/telegram.h"
#include "serial/com_port_names.h"
#include "serial/serial_port_driver.h"
#include "simulator/telegram_assembler.h"
#include "tests/support/qt_app.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDirectBaud = 4800;
constexpr std::uint32_t kModemBaud = 115200;

// A port of the tool opened on the section Porty of a configuration file, as the window and the command line
// open theirs.
class ConfiguredPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        driver_.SetBackendFactory(ConfiguredPortBackends(ini_));
        driver_.OnReceiveData = [this](TSerialPortDriver*, const std::uint8_t* data, std::uint32_t size) {
            received_.insert(received_.end(), data, data + size);
        };
    }

    void WriteEntries(const QByteArray& entries) {
        QFile file(ini_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Porty]\r\n" + entries);
    }

    bool Open(int com, std::uint32_t baud) {
        driver_.Disconnect();
        received_.clear();
        driver_.SetPortName(ComPortName(com));
        driver_.SetBaudRateValue(baud);
        return driver_.Connect();
    }

    // The first telegram that comes back, or an empty one by the deadline.
    TelegramBytes Exchange(const TelegramBytes& telegram) {
        TelegramBytes onWire(telegram.size() + 1, wire::kSyncByte);
        std::ranges::copy(telegram, onWire.begin() + 1);
        received_.clear();
        driver_.SendData(onWire.data(), static_cast<std::uint32_t>(onWire.size()));
        std::vector<TelegramBytes> replies;
        WaitUntil([&] {
            replies = TelegramAssembler().Feed(received_);
            return !replies.empty();
        });
        return replies.empty() ? TelegramBytes{} : replies.front();
    }

    bool AwaitText(const std::string& ending) {
        return WaitUntil([&] { return std::string(received_.begin(), received_.end()).ends_with(ending); });
    }

    QTemporaryDir dir_;
    const QString ini_ = dir_.filePath(QStringLiteral("KDT350Update.ini"));
    TSerialPortDriver driver_;
    std::vector<std::uint8_t> received_;
};

TelegramBytes ControllerRow(bool write, std::span<const std::uint8_t> data) {
    constexpr std::uint32_t kRow = 7;
    return BuildMemoryTelegram(wire::kControllerAddress, wire::kPcMemoryAddress, write, wire::kGroupMemory,
                               kRow, static_cast<int>(data.size()),
                               write ? data : std::span<const std::uint8_t>{});
}

} // namespace

// Only expander 1 is there without options, and the modem connects.
TEST_F(ConfiguredPortTest, TheSimulatorProgramsOptionsAfterTheNameShapeTheSimulatedLine) {
    WriteEntries("COM1=simulator --expanders 2 --prompt-period 0\r\n"
                 "COM2=simulator-modem --dial-outcome busy --lower-case --connect-delay 0\r\n");

    ASSERT_TRUE(Open(1, kDirectBaud));
    const TelegramBytes reply =
        Exchange(BuildMemoryTelegram(0x21, wire::kPcMemoryAddress, false, wire::kGroupMemory, 0x400002, 72));
    const auto text = DecodeMemoryTelegram(reply);
    ASSERT_TRUE(text.has_value()) << "expander 2 answers";
    EXPECT_EQ(text->source, 0x21);

    ASSERT_TRUE(Open(2, kModemBaud));
    driver_.SendString("ATDT1\r");
    EXPECT_TRUE(AwaitText("ATDT1\r\r\nbusy\r\n"));
}

// Entries written alike reach one family, which keeps what was written when a port is opened on it again;
// other options, other devices.
TEST_F(ConfiguredPortTest, EntriesWithTheSameOptionsShareOneFamilyAcrossOpenings) {
    WriteEntries("COM1=simulator --prompt-period 0 --seed 3\r\n"
                 "COM2=simulator --prompt-period 0 --seed 3\r\n"
                 "COM3=simulator --prompt-period 0 --seed 4\r\n");
    std::vector<std::uint8_t> data(26);
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    ASSERT_TRUE(Open(1, kDirectBaud));
    ASSERT_FALSE(Exchange(ControllerRow(true, data)).empty()) << "the write is confirmed";

    ASSERT_TRUE(Open(2, kDirectBaud));
    const TelegramBytes same = Exchange(ControllerRow(false, data));
    ASSERT_TRUE(DecodeMemoryTelegram(same).has_value());
    EXPECT_TRUE(std::ranges::equal(DecodeMemoryTelegram(same)->data, data));

    ASSERT_TRUE(Open(3, kDirectBaud));
    const TelegramBytes other = Exchange(ControllerRow(false, data));
    ASSERT_TRUE(DecodeMemoryTelegram(other).has_value());
    EXPECT_FALSE(std::ranges::equal(DecodeMemoryTelegram(other)->data, data));
}

// The tool carries on: the port does not open, the reason is where a real port's would be, and the next
// port opens as usual.
TEST_F(ConfiguredPortTest, AnEntryWhoseOptionsAreWrongRefusesToOpenAndSaysWhy) {
    const struct {
        int com;
        const char* reasonNames;
    } rows[] = {
        {1, "bsy"},                   // no such outcome
        {2, "drop-carrier-after-ms"}, // its value missing
        {3, "longer than"},           // devices that cannot be built
        {4, "; the simulated devices"},
    };
    WriteEntries("COM1=simulator-modem --dial-outcome bsy\r\n"
                 "COM2=simulator-modem --drop-carrier-after-ms\r\n"
                 "COM3=simulator --password KDT350MD9\r\n"
                 "COM4=simulator ; the simulated devices on a direct line\r\n"
                 "COM5=simulator\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.com);
        EXPECT_FALSE(Open(row.com, kDirectBaud));
        EXPECT_EQ(driver_.LastOpenError(), PortOpenError::Other);
        EXPECT_TRUE(driver_.LastOpenErrorText().contains(QString::fromLatin1(row.reasonNames)))
            << driver_.LastOpenErrorText().toStdString();
    }
    EXPECT_TRUE(Open(5, kDirectBaud));
    EXPECT_TRUE(driver_.LastOpenErrorText().isEmpty());
}
