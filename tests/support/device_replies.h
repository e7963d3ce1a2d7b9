#pragma once

#include "protocol/telegram.h"
#include "simulator/device_telegrams.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

// Device replies for tests come from the simulator's builders (MemoryReply, ParameterReply and the prompts),
// which make them as the devices do, so a test and the simulated family never disagree on a layout. Here
// only what tests add on top of them.

// A text in a zero-filled field of `size` bytes, as the devices keep their texts.
inline std::vector<std::uint8_t> TextField(std::string_view text, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::copy_n(text.begin(), std::min(text.size(), size), bytes.begin());
    return bytes;
}

// The modem-link unit's answer to a login (access bits 2), the answer in its data.
inline TelegramBytes LoginReply(const std::vector<std::uint8_t>& answer, bool writeFlag = true) {
    return ParameterReply(wire::kModemLinkAddress, 2, writeFlag, 0, answer);
}

// The modem-link unit's answer to a status write (access bits 3): the status byte it now holds.
inline TelegramBytes StatusReply(std::uint8_t status) {
    return ParameterReply(wire::kModemLinkAddress, 3, true, 0, std::vector<std::uint8_t>{status});
}
