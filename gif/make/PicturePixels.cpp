/*
 * Settles in the constructor what later readers of the rows rely on: the step from pixel to pixel,
 * and whether anything is transparent or visible.
 */
#include "gif/make/PicturePixels.h"

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

TPicturePixels::TPicturePixels(const TBitmap& picture)
    : picture_(picture),
      width_(picture.width()),
      height_(picture.height()),
      bytesPerPixel_(0),
      anyVisible_(width_ > 0 && height_ > 0) {
    switch (picture.pixelFormat()) {
        // Returning here keeps the alpha scan, which steps four bytes a pixel, away from
        // three-byte rows.
        case TPixelFormat::pf24bit: bytesPerPixel_ = 3; return;
        case TPixelFormat::pf32bit: bytesPerPixel_ = 4; break;
        default: raiseGIFError(msg::UnsupportedPixelFormat);
    }
    hasAlpha_ = picture.hasAlphaChannel();
    if (!hasAlpha_) return;
    // One look at every alpha tells what is transparent and whether anything is visible.
    bool anyBelowHalf = false;
    bool anyAboveHalf = false;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* pixel = row(y);
        for (int x = 0; x < width_; ++x, pixel += 4) {
            anyBelowHalf |= pixel[3] < 128;
            anyAboveHalf |= pixel[3] >= 128;
        }
    }
    // The two flags are independent: alphas 127 and 128 in one picture set both, while a picture
    // without pixels sets neither.
    anyTransparent_ = anyBelowHalf;
    anyVisible_ = anyAboveHalf;
}

const std::uint8_t* TPicturePixels::row(int y) const { return picture_.scanLine(y); }

}  // namespace tarvo
