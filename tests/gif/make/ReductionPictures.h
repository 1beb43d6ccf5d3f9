#pragma once

// Small full-colour pictures for the colour reduction tests, built pixel by pixel.

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/make/Palettes.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo::testing {

// A pixel as the picture holds it; alpha goes into the fourth byte of 32-bit pictures only.
struct Pixel {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

inline Pixel grey(int value) {
    const auto v = static_cast<std::uint8_t>(value);
    return {v, v, v};
}

// width x height pixels, rows top first, as a 24-bit or a 32-bit bitmap; a 32-bit one has an alpha channel
// unless told otherwise.
inline std::unique_ptr<TBitmap> pictureOf(int width, int height, const std::vector<Pixel>& pixels,
                                          TPixelFormat format = TPixelFormat::pf24bit, bool alphaChannel = true) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(format);
    bitmap->setAlphaChannel(alphaChannel);
    bitmap->setSize(width, height);
    const int step = format == TPixelFormat::pf24bit ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Pixel& pixel = pixels[static_cast<std::size_t>(y * width + x)];
            std::uint8_t* bytes = row + x * step;
            bytes[0] = pixel.blue;
            bytes[1] = pixel.green;
            bytes[2] = pixel.red;
            if (step == 4) bytes[3] = pixel.alpha;
        }
    }
    return bitmap;
}

// Many distinct colours in smooth runs, as photographs have: 64 x 64, no two pixels alike.
inline std::vector<Pixel> gradientPixels() {
    std::vector<Pixel> pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back({static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                              static_cast<std::uint8_t>((x * 7 + y * 3) % 256)});
    return pixels;
}

// A fixed pseudo-random sequence (a linear congruential generator), the same on every run.
class Sequence {
public:
    explicit Sequence(std::uint32_t seed) : state_(seed) {}
    std::uint8_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

inline TReductionColor colorOf(const Pixel& pixel) { return {pixel.red, pixel.green, pixel.blue}; }

}  // namespace tarvo::testing
