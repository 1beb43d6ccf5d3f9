#pragma once

#include <cstdint>

namespace tarvo {

// a * b / c without intermediate overflow, rounded to the nearest, halves away from zero.
// -1 when c is 0 or the result does not fit in 32 bits.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace tarvo
