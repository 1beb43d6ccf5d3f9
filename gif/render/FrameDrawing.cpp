/*
 * Puts a frame's bitmap on a canvas, stretched or tiled, and through its mask when transparency is
 * asked for. drawFrame picks the rectangle, then blitFrame fetches the bitmap and draws it while
 * holding the image's cacheLock. wholeImageBitmap can take the same path to build the still
 * picture it keeps in the image.
 */
#include "gif/render/FrameDrawing.h"

#include <mutex>

#include "gif/GIFImage.h"
#include "gif/render/FrameBitmap.h"
#include "platform/core/Arithmetic.h"
#include "platform/graphics/Canvas.h"

namespace tarvo {

// With a screen 100 wide, a dest from 10 to 260 and a frame at left 20, width 30, the edges become
// 10 + 50 = 60 and 10 + 125 = 135.
TRect frameRectIn(const TGIFSubImage& frame, const TRect& dest) {
    const TGIFImage* image = frame.gifImage();
    const int screenWidth = image ? image->width() : 0;
    const int screenHeight = image ? image->height() : 0;
    const int dw = dest.width();
    const int dh = dest.height();
    return {dest.left + mulDiv(frame.left(), dw, screenWidth), dest.top + mulDiv(frame.top(), dh, screenHeight),
            dest.left + mulDiv(frame.left() + frame.width(), dw, screenWidth),
            dest.top + mulDiv(frame.top() + frame.height(), dh, screenHeight)};
}

void drawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    if (tile)
        blitFrame(frame, canvas, rect, transparent, true);
    else
        blitFrame(frame, canvas, frameRectIn(frame, rect), transparent, false);
}

void blitFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    TGIFImage* image = frame.gifImage();
    // Declared outside the if so that the lock lasts until the drawing is done. The mutex must be
    // recursive: wholeImageBitmap already holds it when it gets here through drawFrame.
    std::unique_lock<std::recursive_mutex> lock;
    if (image) lock = std::unique_lock(image->cacheLock);

    // Asked first: making the mask may build the bitmap again.
    const bool throughMask = transparent && frame.transparent && hasFrameMask(frame);
    TBitmap* bitmap = frameBitmapOf(frame);
    if (!bitmap) return;
    const int fw = frame.width();
    const int fh = frame.height();

    // Tiles start at the frame's place in rect.
    const auto forEachFrameTile = [&](auto&& drawTile) {
        // The sums are made in 64 bits so that a far-off rect cannot overflow int. A frame without
        // an image gives steps of 0, so no tile is drawn. With rect 0 to 250, frame left 10 and
        // screen width 100, tiles start at x = 10, 110 and 210.
        forEachTile(std::int64_t(rect.left) + frame.left(), std::int64_t(rect.top) + frame.top(), rect.right,
                    rect.bottom, image ? image->width() : 0, image ? image->height() : 0, drawTile);
    };

    if (throughMask) {
        // Each masked blit ends with the canvas's change notification.
        const TBitmap& mask = *frame.drawing.mask;
        if (tile)
            forEachFrameTile(
                [&](int x, int y) { maskedStretchBlit(canvas, x, y, fw, fh, *bitmap, 0, 0, fw, fh, mask, 0, 0); });
        else
            maskedStretchBlit(canvas, rect.left, rect.top, rect.width(), rect.height(), *bitmap, 0, 0, fw, fh, mask, 0,
                              0);
        return;
    }
    if (tile)
        forEachFrameTile([&](int x, int y) { canvas.stretchDraw({x, y, x + fw, y + fh}, *bitmap); });
    else
        canvas.stretchDraw(rect, *bitmap);
}

void maskedStretchBlit(TCanvas& destination, int dx, int dy, int dw, int dh, const TBitmap& source, int sx, int sy,
                       int sw, int sh, const TBitmap& mask, int mx, int my) {
    destination.maskedStretchBitmap({dx, dy, dx + dw, dy + dh}, source, {sx, sy, sx + sw, sy + sh}, mask, mx, my);
}

TBitmap* wholeImageBitmap(TGIFImage& image) {
    std::lock_guard lock(image.cacheLock);
    if (image.frames().count() == 0) return nullptr;
    // Once built, the same bitmap is handed out until it is reset. The image owns it, and the lock
    // ends with this call.
    if (image.drawing.compositeBitmap) return image.drawing.compositeBitmap.get();

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->onChange = [&image](TObject& sender) { image.changed(sender); };
    image.drawing.compositeBitmap = std::move(bitmap);
    TBitmap& still = *image.drawing.compositeBitmap;
    TGIFSubImage& first = *image.frames().frame(0);
    try {
        if (first.width() == image.width() && first.height() == image.height()) {
            still.assign(frameBitmapOf(first));
        } else {
            if (const TPalette* palette = imagePaletteOf(image)) still.setPalette(palette->copy());
            still.setHeight(image.height());
            still.setWidth(image.width());
            // The target is the screen's own size, so nothing is scaled: a frame at left 20, width
            // 30 covers columns 20 to 49.
            drawFrame(first, still.canvas(), {0, 0, image.width(), image.height()}, false, false);
        }
    } catch (...) {
        // A still picture that could not be made must not be kept as if it had been.
        image.drawing.compositeBitmap.reset();
        throw;
    }
    return image.drawing.compositeBitmap.get();
}

}  // namespace tarvo
