/*
 * Sizes image data by encoding it into a stream that only counts, and colour tables by arithmetic.
 */
#include "gif/make/EncodedSize.h"

#include <algorithm>

#include "gif/ColorMap.h"
#include "gif/LzwEncoder.h"

namespace tarvo {

EncodedSize::EncodedSize() : encoder_(std::make_unique<LzwEncoder>()) {}

// Defined here, where LzwEncoder is complete, as unique_ptr needs to delete it.
EncodedSize::~EncodedSize() = default;

std::int64_t EncodedSize::of(const std::uint8_t* indices, int width, int height, int minimumCodeSize) {
    // The counter outlives each call, so earlier totals would add up.
    counter_.written = 0;
    encoder_->encode({indices, width, height, false}, minimumCodeSize, counter_);
    return counter_.written;
}

int codeSizeFor(int largestIndex) { return LzwEncoder::minimumCodeSizeFor(static_cast<unsigned>(largestIndex)); }

std::int64_t colorTableBytes(int colors) {
    // Five colours pad to eight entries: 3 << 3 = 24 bytes.
    return colors == 0 ? 0 : std::int64_t(3) << std::max(1, bitsForColors(colors));
}

}  // namespace tarvo
