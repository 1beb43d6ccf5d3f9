/*
 * Turns a frame's colour indices into a cached bitmap and finds the palette to draw it with.
 * frameBitmapOf returns the cached bitmap or runs one of two builds between progress reports, and
 * hasFrameMask goes through it to get the mask. Palette lookups pass from frame to image and may
 * come back through frame 0, so the cache lock has to be recursive. The pointers returned are
 * borrowed from the caches in the frame and the image.
 */
#include "gif/render/FrameBitmap.h"

#include <cstring>
#include <mutex>

#include "gif/ColorMap.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/render/DIBWriter.h"
#include "gif/render/Dither.h"
#include "gif/render/FrameBuild.h"

namespace tarvo {

namespace {
// The image's cache lock, when the frame has an image.
std::unique_lock<std::recursive_mutex> lockCachesOf(TGIFSubImage& frame) {
    TGIFImage* image = frame.gifImage();
    return image ? std::unique_lock(image->cacheLock) : std::unique_lock<std::recursive_mutex>();
}

// The palette flag is read before the listener runs, so the progress call and the change notice go
// by the same value. A failed build reports 0 percent but still passes on a modified palette.
void reportBuildEnd(TGIFSubImage& frame, bool succeeded) {
    TGIFImage* image = frame.gifImage();
    if (!image) return;
    const bool paletteModified = image->paletteModified();
    image->progress(frame, TProgressStage::psEnding, succeeded ? 100 : 0, paletteModified, TRect{}, msg::Rendering);
    if (paletteModified) image->changed(*image);
}

// Clears the calling thread's guard however the lookup ends.
struct PaletteQueryGuard {
    const TGIFImage& image;
    explicit PaletteQueryGuard(const TGIFImage& queried) : image(queried) { image.setInsidePaletteQuery(true); }
    ~PaletteQueryGuard() { image.setInsidePaletteQuery(false); }
    PaletteQueryGuard(const PaletteQueryGuard&) = delete;
    PaletteQueryGuard& operator=(const PaletteQueryGuard&) = delete;
};
}  // namespace

TBitmap* frameBitmapOf(TGIFSubImage& frame) {
    // Held through the whole build, listener calls included: a second thread asking for the same
    // frame waits, then finds the finished bitmap.
    auto lock = lockCachesOf(frame);
    if (frame.drawing.bitmap) return frame.drawing.bitmap.get();
    if (frame.empty()) return nullptr;

    TGIFImage* image = frame.gifImage();
    if (image) image->progress(frame, TProgressStage::psStarting, 0, false, TRect{}, msg::Rendering);
    try {
        frame.drawing.bitmap = shouldDither(image) ? buildDitheredFrameBitmap(frame) : buildFrameBitmap(frame);
    } catch (const EAbort&) {
        // A listener that aborts means "not now": no bitmap, no error; a later request tries again.
        reportBuildEnd(frame, false);
        return nullptr;
    } catch (...) {
        reportBuildEnd(frame, false);
        throw;
    }
    reportBuildEnd(frame, true);
    return frame.drawing.bitmap.get();
}

bool hasFrameMask(TGIFSubImage& frame) {
    auto lock = lockCachesOf(frame);
    // With a bitmap still cached, frameBitmapOf would return at once and make no mask, so it is
    // released first. The build clears needMask, so a frame that turns out to have no transparent
    // pixel is not rebuilt on every call.
    if (frame.drawing.needMask && frame.transparent) {
        // The mask is made only together with the bitmap.
        frame.releaseFrameBitmap();
        frameBitmapOf(frame);
    }
    return frame.drawing.mask != nullptr;
}

const TPalette* framePaletteOf(TGIFSubImage& frame) {
    auto lock = lockCachesOf(frame);
    if (frame.drawing.bitmap && frame.drawing.bitmap->palette()) return frame.drawing.bitmap->palette();
    if (frame.drawing.localPalette) return frame.drawing.localPalette.get();
    TGIFImage* image = frame.gifImage();
    if (shouldDither(image)) {
        frame.drawing.localPalette = webPalette();
        return frame.drawing.localPalette.get();
    }
    if (frame.colorMap().count() == 0) return image ? imagePaletteOf(*image) : nullptr;
    frame.drawing.localPalette = frame.colorMap().exportPalette();
    return frame.drawing.localPalette.get();
}

const TPalette* imagePaletteOf(TGIFImage& image) {
    std::lock_guard lock(image.cacheLock);
    // The recursive lock lets the same thread in again, so this flag is what ends the circle:
    // without global colours, the lookup asks frame 0, and if that has none either, it calls back
    // here and gets the error instead of endless recursion.
    if (image.insidePaletteQuery()) raiseGIFError(msg::NoColorTable);
    PaletteQueryGuard guard(image);

    const TBitmap* composite = image.drawing.compositeBitmap.get();
    if (composite && composite->palette()) return composite->palette();
    if (image.drawing.globalPalette) return image.drawing.globalPalette.get();
    if (shouldDither(&image)) {
        image.drawing.globalPalette = webPalette();
        return image.drawing.globalPalette.get();
    }
    if (image.header().colorMap().count() > 0) {
        image.drawing.globalPalette = image.header().colorMap().exportPalette();
        return image.drawing.globalPalette.get();
    }
    // Borrowed, not cached: frame 0's own palette, which may itself come back here and fail.
    return image.frames().count() > 0 ? framePaletteOf(*image.frames().frame(0)) : nullptr;
}

TBitmap* newCompositeBitmap(TGIFImage& image) {
    std::lock_guard lock(image.cacheLock);
    if (image.drawing.compositeBitmap) return image.drawing.compositeBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->onChange = [&image](TObject& sender) { image.changed(sender); };
    // Looked up while compositeBitmap is still null, so the palette comes from the image's other
    // sources. The result is borrowed, hence the copy.
    if (const TPalette* palette = imagePaletteOf(image)) bitmap->setPalette(palette->copy());
    bitmap->setHeight(image.height());
    bitmap->setWidth(image.width());
    image.drawing.compositeBitmap = std::move(bitmap);
    return image.drawing.compositeBitmap.get();
}

std::unique_ptr<TBitmap> buildFrameBitmap(TGIFSubImage& frame) {
    auto bitmap = std::make_unique<TBitmap>();
    const int width = frame.width();
    const int height = frame.height();
    TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, framePaletteOf(frame));
    TFrameMaskBuffer mask(frame);
    const std::vector<std::uint8_t> zeros(std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        reportRowProgress(frame, y);
        // Indices go over unchanged, whatever the GIF's bit depth: an index beyond the palette meets one
        // of the black entries that fill the colour table.
        const std::uint8_t* source = frameRow(frame, y, zeros);
        // frameRow gives at least width readable bytes. The mask is marked from the same bytes, so
        // a row read as zeros becomes transparent when the transparent index is 0.
        std::memcpy(writer.rowAddress(y), source, std::size_t(width));
        if (mask.building()) mask.markRow(y, source, width);
    }
    mask.finish(frame);
    writer.handOver();
    return bitmap;
}

}  // namespace tarvo
