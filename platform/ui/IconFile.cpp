/*
 * Decodes the first image of an icon held in memory into top-down 0xAARRGGBB words. Header fields
 * go through a bounds-checked little-endian reader, then the extent of the colour and mask rows is
 * checked once, and after that the pixel loops use plain pointers. A failed check ends in the same
 * EInvalidGraphic, so the caller gets a complete image or none.
 */
#include "platform/ui/IconFile.h"

#include <cstddef>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

[[noreturn]] void invalidIcon() { throw EInvalidGraphic("Icon image is not valid"); }

// Builds the value a byte at a time, so neither alignment nor the host's byte order matters: 28 00
// 00 00 gives 40. size may be at most 4, the width of the result.
std::uint32_t littleEndian(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    if (offset + size > bytes.size()) invalidIcon();
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace

TIconImage readIconFile(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t DirectorySize = 6;
    constexpr std::size_t InfoHeaderSize = 40;
    if (littleEndian(bytes, 0, 2) != 0 || littleEndian(bytes, 2, 2) != 1 || littleEndian(bytes, 4, 2) == 0) {
        invalidIcon();
    }
    // Only the offset is taken from the directory entry; the dimensions come from the bitmap
    // header it points to.
    const std::size_t imageOffset = littleEndian(bytes, DirectorySize + 12, 4);
    if (littleEndian(bytes, imageOffset, 4) != InfoHeaderSize) invalidIcon();
    const auto width = static_cast<std::int32_t>(littleEndian(bytes, imageOffset + 4, 4));
    const auto doubledHeight = static_cast<std::int32_t>(littleEndian(bytes, imageOffset + 8, 4));
    const std::uint32_t bits = littleEndian(bytes, imageOffset + 14, 2);
    const std::uint32_t compression = littleEndian(bytes, imageOffset + 16, 4);
    // The signed casts make a negative size fail here. The height must be even because half of it
    // is mask rows, which leaves at most 256 x 256 pixels.
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight % 2 != 0 || doubledHeight > 512 ||
        (bits != 24 && bits != 32) || compression != 0) {
        invalidIcon();
    }
    const int height = doubledHeight / 2;
    const std::size_t bytesPerPixel = bits / 8;
    // For 33 pixels of 24 bits, a colour row is 99 bytes, stored as 100, and a mask row is 33
    // bits, stored as 8 bytes.
    const std::size_t colorStride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t colorStart = imageOffset + InfoHeaderSize;
    const std::size_t maskStart = colorStart + colorStride * static_cast<std::size_t>(height);
    // The unchecked pointer reads below rely on this test.
    if (maskStart + maskStride * static_cast<std::size_t>(height) > bytes.size()) invalidIcon();

    TIconImage image;
    image.width = width;
    image.height = height;
    image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Stored bottom-up: file row 0 is the bottom row.
        const auto fileRow = static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* colors = bytes.data() + colorStart + fileRow * colorStride;
        const std::uint8_t* mask = bytes.data() + maskStart + fileRow * maskStride;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = colors + static_cast<std::size_t>(x) * bytesPerPixel;
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            const bool transparent = ((mask[x / 8] >> (7 - x % 8)) & 1) != 0;
            std::uint32_t alpha = bits == 32 ? pixel[3] : 0xFFu;
            if (transparent) alpha = 0;
            image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                (alpha << 24) | (static_cast<std::uint32_t>(pixel[2]) << 16) |
                (static_cast<std::uint32_t>(pixel[1]) << 8) | pixel[0];
        }
    }
    // Older 32-bit icons leave the alpha bytes 0 and mean the mask alone.
    bool anyAlpha = false;
    for (const std::uint32_t word : image.argb) anyAlpha = anyAlpha || (word >> 24) != 0;
    if (bits == 32 && !anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* mask = bytes.data() + maskStart + static_cast<std::size_t>(height - 1 - y) * maskStride;
            for (int x = 0; x < width; ++x) {
                // Masked pixels stay at alpha 0; the others already have their colour and gain
                // only the top byte.
                if (((mask[x / 8] >> (7 - x % 8)) & 1) == 0) {
                    image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)] |= 0xFF000000u;
                }
            }
        }
    }
    return image;
}

}  // namespace tarvo
