#pragma once

// The composed pictures of `gifrender compose` as binary PPM files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "gif/render/PaintedFrames.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo::gifrender {

// Writes the picture as a binary PPM (red, green, blue bytes per pixel, rows top first, behind a "P6"
// header), a few rows at a time, so that a large picture is never copied whole.
void writePPM(const std::filesystem::path& path, const TBitmap& picture);

// Writes the pictures of one run as binary PPM files, as writePPM does. The first goes straight from the
// picture, a few rows at a time; from the second on the file's bytes are kept between pictures, so that
// each picture converts only the part its paint changed and a still image never pays for the copy.
class PPMSequence {
public:
    void write(const std::filesystem::path& path, const ComposedFrame& frame);

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t headerSize_ = 0;
    bool first_ = true;
    std::vector<std::uint8_t> file_;  // header, then rows of red, green, blue; empty until the second picture
};

}  // namespace tarvo::gifrender
