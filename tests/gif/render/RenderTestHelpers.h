#pragma once

// What the drawing tests share: images built from GIF bytes, the colours a bitmap shows, and the bits
// of a mask.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {

// The colour of every pixel of a bitmap, row by row.
inline std::vector<TColor> colorsOf(const TBitmap& bitmap) {
    std::vector<TColor> colors;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) colors.push_back(bitmap.pixelColor(x, y));
    return colors;
}

// The index of every pixel of an 8-bit bitmap, row by row.
inline Bytes indicesOf(const TBitmap& bitmap) {
    Bytes indices;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) indices.push_back(bitmap.scanLine(y)[x]);
    return indices;
}

// A mask as text, one line per row, '#' for a set bit (transparent), '.' for a clear one.
inline std::string maskPicture(const TBitmap& mask) {
    std::string picture;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) picture += (mask.scanLine(y)[x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
        picture += '\n';
    }
    return picture;
}

// The colour a drawing test's target starts with.
inline constexpr TColor grey = rgb(128, 128, 128);

// A 32-bit bitmap of the given size filled with grey.
inline std::unique_ptr<TBitmap> greyCanvas(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setSize(width, height);
    bitmap->canvas().brushColor = grey;
    bitmap->canvas().fillRect({0, 0, width, height});
    return bitmap;
}

inline TColor colorOf(const Rgb& rgbValue) { return rgb(rgbValue.red, rgbValue.green, rgbValue.blue); }

// A one-frame GIF of width x height with the given global colours, optional transparent index and
// pixels.
inline Bytes oneFrameGif(std::uint16_t width, std::uint16_t height, const std::vector<Rgb>& colors,
                         const Bytes& indices, std::optional<std::uint8_t> transparentIndex = {}) {
    GifBuilder gif;
    gif.header().screen(width, height).globalColors(colors);
    if (transparentIndex) gif.graphicControl({.transparentIndex = transparentIndex});
    return gif.image(0, 0, width, height).pixels(indices).trailer().bytes();
}

}  // namespace tarvo::testing
