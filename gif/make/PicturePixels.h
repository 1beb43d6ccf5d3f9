#pragma once

#include <cstdint>

namespace tarvo {

class TBitmap;

// How colour reduction reads a full-colour picture: its rows of blue, green, red (24-bit) or blue, green, red
// and a fourth byte (32-bit), and which of its pixels are transparent.
//
// The fourth byte of a 32-bit pixel is alpha only when the bitmap says it has an alpha channel (a picture
// file with transparency); then a pixel with alpha below 128 is transparent, and its colour is ignored.
// Bitmaps of 1 or 8 bits are not full-colour pictures: "Unsupported PixelFormat".
class TPicturePixels {
public:
    explicit TPicturePixels(const TBitmap& picture);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerPixel() const { return bytesPerPixel_; }
    const std::uint8_t* row(int y) const;
    bool transparent(const std::uint8_t* pixel) const { return hasAlpha_ && pixel[3] < 128; }
    bool anyTransparent() const { return anyTransparent_; }
    bool anyVisible() const { return anyVisible_; }

private:
    const TBitmap& picture_;
    int width_;
    int height_;
    int bytesPerPixel_;
    bool hasAlpha_ = false;
    bool anyTransparent_ = false;
    bool anyVisible_;
};

}  // namespace tarvo
