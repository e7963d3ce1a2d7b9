/*
 * Builds the device list once, on the first DeviceAt call, and hands out its rows by list
 * position. Position 0 is the controller: one-block identification, read-back allowed, no update
 * start. Positions 1-15 are expanders: text-chain identification, no read-back, with update start.
 */
#include "update/device_table.h"

#include <stdexcept>
#include <vector>

namespace {

std::vector<TDeviceRow> BuildRows() {
    std::vector<TDeviceRow> rows;
    rows.push_back({QStringLiteral("KDT350"), 0, Identification::OneBlock, true, false,
                    kControllerVariables[variable::kControllerFirmwareBase]});
    for (int k = 1; k < kDeviceCount; ++k) {
        // Expander k gets bus address 0x1F + k, so position 1 gets 32 and position 15 gets 46.
        rows.push_back({QStringLiteral("ZRN350 - %1").arg(k), static_cast<std::uint8_t>(0x1F + k),
                        Identification::TextChain, false, true,
                        kExpanderVariables[variable::kExpanderFirmwareBase]});
    }
    return rows;
}

} // namespace

const TDeviceRow& DeviceAt(int position) {
    static const std::vector<TDeviceRow> rows = BuildRows();
    if (position < 0 || position >= kDeviceCount) {
        throw std::out_of_range("device list position " + std::to_string(position));
    }
    return rows[static_cast<std::size_t>(position)];
}
