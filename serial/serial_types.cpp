/*
 * Maps a named baud rate to its bit rate by table index; brCustom and any out-of-range value give
 * 0.
 */
#include "serial/serial_types.h"

#include <array>

std::uint32_t BaudRateNumber(TBaudRate rate) {
    static constexpr std::array<std::uint32_t, 16> numbers = {
        0, 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return rate < numbers.size() ? numbers[rate] : 0;
}
