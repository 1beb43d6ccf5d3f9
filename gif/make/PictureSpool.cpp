/*
 * Packs pictures row after row into one stream with nothing between them, so a picture can be
 * found only by reading in the order of adding. Add the pictures first, then call rewind, then
 * readNext at most count() times.
 */
#include "gif/make/PictureSpool.h"

#include "gif/make/PicturePixels.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

void TPictureSpool::add(const TBitmap& picture, const TPicturePixels& pixels) {
    const bool alpha = picture.hasAlphaChannel();
    const int stored = alpha ? 4 : 3, step = pixels.bytesPerPixel();
    // Only the latest size is kept, and readNext gives it to every picture, so all must share it.
    width_ = pixels.width();
    height_ = pixels.height();
    row_.resize(std::size_t(width_) * std::size_t(stored));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* from = pixels.row(y);
        if (step == stored) {
            spool_.writeBuffer(from, std::int64_t(row_.size()));
            continue;
        }
        // A 32-bit picture without alpha: its fourth byte means nothing.
        std::uint8_t* to = row_.data();
        for (int x = 0; x < width_; ++x, from += step, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        spool_.writeBuffer(row_.data(), std::int64_t(row_.size()));
    }
    alphas_.push_back(alpha);
}

void TPictureSpool::rewind() {
    spool_.setPosition(0);
    next_ = 0;
}

void TPictureSpool::readNext(TBitmap& picture) {
    const bool alpha = alphas_[next_++];
    picture.setPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    picture.setAlphaChannel(alpha);
    picture.setSize(width_, height_);
    // Must match what add stored: a row of 10 pixels takes 30 bytes, or 40 with alpha.
    const std::int64_t rowBytes = std::int64_t(width_) * (alpha ? 4 : 3);
    for (int y = 0; y < height_; ++y) spool_.readBuffer(picture.scanLine(y), rowBytes);
}

}  // namespace tarvo
