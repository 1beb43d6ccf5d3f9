#pragma once

#include <cstdint>

namespace tarvo {

// The millisecond clock: a 32-bit counter that wraps after about 49.7 days.
std::uint32_t tickCount();

// later - earlier in 32-bit arithmetic, so that a wrap of the counter between the readings does no harm.
inline std::int32_t ticksBetween(std::uint32_t later, std::uint32_t earlier) {
    return static_cast<std::int32_t>(later - earlier);
}

// Sleeps at least ms milliseconds; 0 yields the processor to another ready thread.
void sleepMs(std::uint32_t ms);

}  // namespace tarvo
