#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace tarvo {

class TGIFSubImage;

// What both frame bitmap builds share: the rows they read, the mask buffer and the progress they report.
//
// Mask rows are padded to 16 bits and lie top row first; bit 7 of a row's first byte is pixel 0.
class TFrameMaskBuffer {
public:
    // Decides whether this build makes the mask (the frame is transparent and its mask is still
    // needed) and clears the frame's needMask either way.
    explicit TFrameMaskBuffer(TGIFSubImage& frame);

    bool building() const { return building_; }
    std::uint8_t transparentIndex() const { return transparentIndex_; }
    int rowBytes() const { return rowBytes_; }
    std::uint8_t* row(int y) { return bits_.data() + std::size_t(y) * std::size_t(rowBytes_); }

    // Sets the bits of the row's pixels that hold the transparent index.
    void markRow(int y, const std::uint8_t* pixels, int width);
    void noteTransparentPixel() { anyTransparent_ = true; }

    // Gives the frame its mask when a transparent pixel was seen; the buffer goes either way.
    void finish(TGIFSubImage& frame);

private:
    bool building_ = false;
    bool anyTransparent_ = false;
    std::uint8_t transparentIndex_ = 0;
    int width_ = 0;
    int height_ = 0;
    int rowBytes_ = 0;
    std::vector<std::uint8_t> bits_;
};

// psRunning progress of a build every 32 rows, with the frame as sender.
void reportRowProgress(TGIFSubImage& frame, int y);

// Row y of the frame's indices. The descriptor is open to anyone and may claim more than the pixel
// buffer holds: rows the buffer does not have read as index 0 (from `zeros`, at least width bytes).
const std::uint8_t* frameRow(const TGIFSubImage& frame, int y, const std::vector<std::uint8_t>& zeros);

}  // namespace tarvo
