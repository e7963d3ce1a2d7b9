#pragma once

#include <cstdint>
#include <stdexcept>

// A gauge range that would put the minimum above the maximum. Internal misuse, never shown to the operator;
// what() reads "Value must be between <low> and <high>" with the range the refused property could take.
class EGaugeRangeError : public std::out_of_range {
public:
    EGaugeRangeError(std::int64_t low, std::int64_t high);
};
