/*
 * Fills the controller and expander address tables during static initialisation. Each listed pair
 * puts one descriptor at its index, and every other entry stays zero in address and length.
 */
#include "update/variable_tables.h"

namespace {

template <std::size_t N>
constexpr std::array<TVariableDescriptor, N>
WithEntries(std::initializer_list<std::pair<int, TVariableDescriptor>> entries) {
    std::array<TVariableDescriptor, N> table{};
    // A later pair with the same index overwrites the earlier one.
    for (const auto& [index, descriptor] : entries) {
        table[static_cast<std::size_t>(index)] = descriptor;
    }
    return table;
}

} // namespace

const std::array<TVariableDescriptor, 56> kControllerVariables = WithEntries<56>({
    {variable::kControllerIdentification, {0x000000, 64}},
    {variable::kControllerFirmwareBase, {0x000000, 26}},
});

// Indices 22 to 26 take consecutive addresses, in the order of the five expander texts.
const std::array<TVariableDescriptor, 32> kExpanderVariables = WithEntries<32>({
    {variable::kExpanderSoftware, {0x400000, 72}},
    {variable::kExpanderHardware, {0x400001, 72}},
    {variable::kExpanderDeviceId, {0x400002, 72}},
    {variable::kExpanderSerialNumber, {0x400003, 72}},
    {variable::kExpanderDate, {0x400004, 72}},
    {variable::kExpanderFirmwareBase, {0x000000, 26}},
    {variable::kExpanderUpdateStart, {0x800000, 12}},
    {variable::kExpanderReset, {0x800001, 11}},
    {variable::kExpanderDefaultData, {0x800002, 13}},
});
