#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace tarvo {

class TPalette;

// The one way pixels reach a bitmap: a device-independent bitmap is built in memory, row by row, and
// handed over to the target bitmap as a BMP image.
//
//   offset  size         field
//   0       14           file header: "BM", file size, two reserved words, offset of the pixels
//   14      40           info header: 40, width, height (positive: rows bottom-up), 1 plane, bits per
//                        pixel (8 or 24), no compression, image size / resolution 0, colours used (256
//                        for 8 bits, else 0), important colours (the palette's n for 8 bits, else 0)
//   54      1024         8 bits only: 256 entries of blue, green, red, 0; n from the palette, then zeros
//   54+t    stride * h   pixels, the bottom row first; stride = width * bits rounded up to 32 bits
class TDIBWriter {
public:
    // "Unsupported PixelFormat" for formats other than 8 and 24 bits, "Invalid image dimensions" for a
    // zero width or height. Nothing is allocated yet.
    TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, const TPalette* palette);
    TDIBWriter(const TDIBWriter&) = delete;
    TDIBWriter& operator=(const TDIBWriter&) = delete;

    // Row `row` counted from the top. The first call allocates the DIB ("Failed to allocate memory for
    // GIF DIB" when it cannot be had); a row outside the DIB raises "Scan line index out of range".
    std::uint8_t* rowAddress(int row);
    int stride() const { return stride_; }

    // Loads the target bitmap from the DIB and frees it. A build calls this once all rows are written; a
    // build that fails lets the writer go without it, so that no half-built picture reaches the bitmap.
    void handOver();

private:
    void allocateDIB();
    void releaseDIB();

    TBitmap& target_;
    int bitsPerPixel_;
    const TPalette* palette_;  // not owned
    int width_;
    int height_;
    int stride_;
    int headerSize_ = 0;
    std::int64_t pixelAreaSize_ = 0;
    // The whole BMP, file header first: header and pixel area lie back to back, ready to hand over.
    std::vector<std::uint8_t> dib_;
};

}  // namespace tarvo
