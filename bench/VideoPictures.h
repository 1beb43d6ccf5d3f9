#pragma once

// The pictures of the video benchmark (VideoScenes.cpp, VideoQuality.cpp) as red, green, blue bytes, read and
// written through the platform's picture files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"

namespace tarvo::bench {

// Pixels as red, green, blue bytes, rows top first.
struct RGBFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::size_t pixels() const { return std::size_t(width) * std::size_t(height); }
    std::uint8_t* at(int x, int y) { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
    const std::uint8_t* at(int x, int y) const {
        return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    }
};

// A PNG, PPM or BMP; an alpha channel is dropped.
inline RGBFrame readRGBFrame(const std::filesystem::path& path) {
    const std::unique_ptr<TBitmap> bitmap = readPictureFile(path);
    RGBFrame frame{bitmap->width(), bitmap->height(), {}};
    frame.rgb.reserve(frame.pixels() * 3);
    const int step = bitmap->pixelFormat() == TPixelFormat::pf24bit ? 3 : 4;
    for (int y = 0; y < bitmap->height(); ++y) {
        const std::uint8_t* pixel = bitmap->scanLine(y);
        for (int x = 0; x < bitmap->width(); ++x, pixel += step)
            frame.rgb.insert(frame.rgb.end(), {pixel[2], pixel[1], pixel[0]});
    }
    return frame;
}

inline void writeRGBFrame(const RGBFrame& frame, const std::filesystem::path& path) {
    TBitmap bitmap;
    bitmap.setPixelFormat(TPixelFormat::pf24bit);
    bitmap.setSize(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        std::uint8_t* pixel = bitmap.scanLine(y);
        for (int x = 0; x < frame.width; ++x, pixel += 3) {
            const std::uint8_t* from = frame.at(x, y);
            pixel[0] = from[2], pixel[1] = from[1], pixel[2] = from[0];
        }
    }
    writePNGFile(bitmap, path);
}

}  // namespace tarvo::bench
