/*
 * Answers a memory telegram aimed at a firmware area. A clear data flag reads n bytes and returns
 * them; a set flag writes the data and confirms with an empty reply. No reply (nullopt) means the
 * device stays silent. Every write with the right length is logged as a command, whether or not it
 * was stored.
 */
#include "simulator/firmware_access.h"

#include "simulator/device_telegrams.h"

std::optional<TelegramBytes> HandleFirmwareAccess(std::uint8_t source, const MemoryTelegramView& request,
                                                  FirmwareArea& area, std::vector<DeviceCommand>& commands) {
    if (!request.dataFlag) {
        const std::span<const std::uint8_t> bytes = area.Read(request.address, request.n);
        // An empty read, or more bytes than one reply may carry, gets no answer.
        if (bytes.empty() || request.n > wire::kMaxMemoryDataBytes) {
            return std::nullopt;
        }
        return MemoryReply(source, wire::kGroupMemory, false, request.address, bytes);
    }
    // A write whose data size differs from n is neither answered nor logged.
    if (request.data.size() != request.n) {
        return std::nullopt;
    }
    const bool stored = area.Write(request.address, request.data);
    commands.push_back({DeviceCommand::Kind::FirmwareWrite, stored, request.address,
                        std::vector<std::uint8_t>(request.data.begin(), request.data.end())});
    if (!stored) {
        return std::nullopt;
    }
    // The write confirmation carries the address but no data.
    return MemoryReply(source, wire::kGroupMemory, true, request.address, {});
}
