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

    // A pixel as one word, for comparing pixels of pictures: 0x00RRGGBB when visible, clearWord when not.
    static constexpr std::uint32_t clearWord = 0xFF000000u;
    std::uint32_t wordOf(const std::uint8_t* pixel) const {
        return transparent(pixel) ? clearWord : std::uint32_t(pixel[2]) << 16 | std::uint32_t(pixel[1]) << 8 | pixel[0];
    }

private:
    const TBitmap& picture_;
    int width_;
    int height_;
    int bytesPerPixel_;
    bool hasAlpha_ = false;
    bool anyTransparent_ = false;
    bool anyVisible_;
};

// Whether two pixel words show the same within a tolerance: both clear, or both visible and no channel apart
// by more than `tolerance` levels.
inline bool sameWithin(std::uint32_t a, std::uint32_t b, int tolerance) {
    if (a == b) return true;
    if (((a | b) & TPicturePixels::clearWord) != 0) return false;
    const auto apart = [&](int shift) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        return d > tolerance || d < -tolerance;
    };
    return !apart(16) && !apart(8) && !apart(0);
}

}  // namespace tarvo
