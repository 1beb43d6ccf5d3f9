#include <cstdlib>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"

namespace tarvo {

void FramePixelRelease::operator()(std::uint8_t* pixels) const {
    if (!sharedBlock) std::free(pixels);
}

TGIFSubImage::TGIFSubImage(TGIFImage* image) : TGIFItem(image), colorMap_(*this), extensions_(image) {}

TGIFSubImage::~TGIFSubImage() {
    if (gifImage_) gifImage_->frames().remove(this);
    clear();
}

void TGIFSubImage::clear() {
    extensions_.clear();
    colorMap_.clear();
    releasePixels();
    // The size goes to 0 without the logical screen checks of setFrameBounds: a frame that reached past
    // the screen (as frames do while a file is read) must not grow the image while it is taken apart.
    descriptor.height = 0;
    descriptor.width = 0;
    transparent = false;
    graphicControl = nullptr;
    releaseFrameBitmap();
    releaseMask();
}

bool TGIFSubImage::empty() const {
    return !pixels_ || pixelCount_ == 0 || descriptor.width == 0 || descriptor.height == 0;
}

void TGIFSubImage::setFrameBounds(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height) {
    const bool sizeChanged = width != descriptor.width || height != descriptor.height;
    descriptor.left = left;
    descriptor.top = top;
    descriptor.width = width;
    descriptor.height = height;
    if (sizeChanged) {
        releaseFrameBitmap();
        releaseMask();
        allocatePixels();
    }
    if (!gifImage_) return;

    // An image of no size simply takes the frame's; a real logical screen that is too small is a warning.
    bool tooLarge = false;
    const int right = left + width;
    if (gifImage_->width() < right) {
        if (gifImage_->width() >= 1) {
            reportWarning(1, msg::ImageWidthTooSmall);
            tooLarge = true;
        }
        gifImage_->setWidth(right);
    }
    const int bottom = top + height;
    if (gifImage_->height() < bottom) {
        if (gifImage_->height() >= 1) {
            reportWarning(1, msg::ImageHeightTooSmall);
            tooLarge = true;
        }
        gifImage_->setHeight(bottom);
    }
    if (tooLarge) reportWarning(1, msg::ImageExceedsScreen);
}

void TGIFSubImage::allocatePixels() {
    releasePixels();
    const std::int64_t count = std::int64_t(descriptor.width) * descriptor.height;
    if (count > 0) {
        // calloc: the system hands out zeroed pages on first touch, so a frame that declares a huge size
        // but carries little data never makes the process write gigabytes.
        auto* block = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(count), 1));
        if (!block) throw EOutOfMemory();
        pixels_.reset(block);
    }
    pixelCount_ = count;
}

void TGIFSubImage::adoptPixels(FramePixels pixels) {
    pixels_ = std::move(pixels);
    pixelCount_ = std::int64_t(descriptor.width) * descriptor.height;
}

void TGIFSubImage::releasePixels() {
    pixels_.reset();
    pixelCount_ = 0;
}

void TGIFSubImage::requirePixels() {
    if (!pixels_) allocatePixels();
    if (pixelCount_ == 0) raiseGIFError(msg::ImageIsEmpty);
}

std::uint8_t* TGIFSubImage::scanLine(int y) {
    if (y < 0 || y >= descriptor.height) raiseGIFError(msg::InvalidPixelCoordinates);
    requirePixels();
    return pixels_.get() + std::int64_t(y) * descriptor.width;
}

std::uint8_t TGIFSubImage::pixel(int x, int y) {
    if (x < 0 || x >= descriptor.width) raiseGIFError(msg::InvalidPixelCoordinates);
    return scanLine(y)[x];
}

TGIFColorMap& TGIFSubImage::activeColorMap() {
    if (colorMap_.count() > 0) return colorMap_;
    if (gifImage_ && gifImage_->header().colorMap().count() > 0) return gifImage_->header().colorMap();
    return colorMap_;
}

int TGIFSubImage::requiredVersion() const { return (colorMap_.sorted() || extensions_.count() > 0) ? gv89a : gv87a; }

const TPalette* TGIFSubImage::palette() {
    TGIFRenderer* renderer = gifEngine().renderer;
    return renderer ? renderer->framePaletteOf(*this) : nullptr;
}

void TGIFSubImage::assignTo(TPersistent& destination) const {
    auto* target = dynamic_cast<TBitmap*>(&destination);
    if (!target) {
        TGIFItem::assignTo(destination);
        return;
    }
    // The frame bitmap is a cache: building it changes no GIF data.
    auto& frame = const_cast<TGIFSubImage&>(*this);
    std::unique_lock<std::recursive_mutex> lock;
    if (gifImage_) lock = std::unique_lock(gifImage_->cacheLock);
    target->assign(requireGIFRenderer().frameBitmapOf(frame));
}

void TGIFSubImage::releaseFrameBitmap() { drawing.bitmap.reset(); }

void TGIFSubImage::releaseMask() {
    drawing.mask.reset();
    drawing.needMask = true;
}

void TGIFSubImage::setLocalPalette(PalettePtr palette) {
    if (!adoptPalette(drawing.localPalette, std::move(palette))) return;
    if (drawing.bitmap && drawing.bitmap->palette() != drawing.localPalette.get()) {
        // The mask depends on the pixels alone and stays.
        releaseFrameBitmap();
        if (gifImage_) {
            gifImage_->setPaletteModified(true);
            gifImage_->changed(*this);
        }
    }
}

}  // namespace tarvo
