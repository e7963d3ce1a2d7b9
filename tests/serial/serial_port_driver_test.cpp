#include "serial/serial_port_driver.h"
#include <gtest/gtest.h>
TEST(SerialPortDriver, ClosedPortResults) {
    TSerialPortDriver d;
    EXPECT_EQ(d.SendData(reinterpret_cast<const std::uint8_t*>("x"), 1), 0u);
}
