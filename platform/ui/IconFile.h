#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvo {

// The first image of an icon file, as 0xAARRGGBB words, top row first. Pixels whose mask bit is set are
// transparent (alpha 0), the others opaque; a 32-bit image brings its own alpha.
struct TIconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// Reads an icon file whose first image is an uncompressed 24- or 32-bit bitmap:
//
//   offset  size  what
//   0       6     reserved 0, type 1 (icon), image count
//   6       16    first entry: width, height, colours, reserved, planes, bits, byte count, offset
//   offset  40    bitmap information header; its height counts colour rows and mask rows together
//   +40     ...   colour rows, bottom-up, padded to 4 bytes
//   then    ...   1-bit mask rows, bottom-up, padded to 4 bytes
//
// Anything else raises EInvalidGraphic "Icon image is not valid".
TIconImage readIconFile(std::span<const std::uint8_t> bytes);

}  // namespace tarvo
