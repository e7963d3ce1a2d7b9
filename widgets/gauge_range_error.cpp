/*
 * Builds EGaugeRangeError's message from the two bounds it is given.
 */
#include "widgets/gauge_range_error.h"

#include <string>

EGaugeRangeError::EGaugeRangeError(std::int64_t low, std::int64_t high)
    : std::out_of_range("Value must be between " + std::to_string(low) + " and " + std::to_string(high)) {}
