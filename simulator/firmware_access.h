#pragma once

#include "protocol/telegram.h"
#include "simulator/device_command.h"
#include "simulator/firmware_area.h"

#include <cstdint>
#include <optional>
#include <vector>

// How the controller and the expanders answer memory-group requests for their firmware area: a write is
// stored and confirmed with data flag 1 and the written address, nothing more (a confirmation that echoed
// the bytes would keep the line busy as long as the write itself); a read is answered with data flag 0 and
// the bytes read. A request for bytes outside the area, or a write whose
// carried data does not match its length byte, gets no answer. Every write is logged in `commands`.
std::optional<TelegramBytes> HandleFirmwareAccess(std::uint8_t source, const MemoryTelegramView& request,
                                                  FirmwareArea& area, std::vector<DeviceCommand>& commands);
