#pragma once

// Clips for the animation maker's tests: a square moving over a gradient, with noise if asked.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gif/make/ReductionPictures.h"

namespace tarvo::testing {

constexpr int side = 64, square = 6;

// Where the moving square is in picture i: across the middle, 5 pixels a picture.
inline TRect squareAt(int i) { return {4 + 5 * i, 20 + i, 4 + 5 * i + square, 20 + i + square}; }

// The 64 x 64 gradient of many colours with a red square moving over it, and `noise` levels of fresh noise
// added to every pixel of every picture.
inline std::vector<std::unique_ptr<TBitmap>> movingSquare(int count, int noise = 0) {
    std::vector<std::unique_ptr<TBitmap>> clip;
    Sequence random(7);
    for (int i = 0; i < count; ++i) {
        std::vector<Pixel> pixels = gradientPixels();
        const TRect at = squareAt(i);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                Pixel& pixel = pixels[std::size_t(y * side + x)];
                if (x >= at.left && x < at.right && y >= at.top && y < at.bottom) pixel = {230, 20, 30};
                const auto jitter = [&](std::uint8_t& level) {
                    const int moved = level + int(random.next() % (2 * noise + 1)) - noise;
                    level = static_cast<std::uint8_t>(std::clamp(moved, 0, 255));
                };
                if (noise > 0) {
                    jitter(pixel.red);
                    jitter(pixel.green);
                    jitter(pixel.blue);
                }
            }
        clip.push_back(pictureOf(side, side, pixels));
    }
    return clip;
}

inline std::vector<const TBitmap*> pointers(const std::vector<std::unique_ptr<TBitmap>>& clip) {
    std::vector<const TBitmap*> pictures;
    for (const auto& picture : clip) pictures.push_back(picture.get());
    return pictures;
}

// The image written to memory.
inline std::vector<std::uint8_t> bytesOf(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

}  // namespace tarvo::testing
