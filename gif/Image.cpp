#include <algorithm>
#include <limits>

#include "gif/Engine.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

namespace tarvo {

namespace {
// The logical screen is 16 bits wide in the file: larger sizes are clamped, never wrapped.
std::uint16_t clampScreenSize(std::int64_t value) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

// Stands for the size a setter leaves alone: no frame edge reaches it, not even one of a frame whose
// 16-bit position and extent add up beyond 16 bits.
constexpr int NoSizeLimit = std::numeric_limits<int>::max();
}  // namespace

const char* gifVersionText(int version) {
    switch (version) {
        case gv87a: return "87a";
        case gv89a: return "89a";
        default: return "";
    }
}

TGIFImage::TGIFImage() : frames_(this), header_(this) {
    const TGIFImageDefaults& defaults = gifEngine().defaults;
    paintFlags = defaults.paintFlags;
    reductionMethod = defaults.reductionMethod;
    reductionBits = defaults.reductionBits;
    ditherMethod = defaults.ditherMethod;
    compressionMethod = defaults.compressionMethod;
    painterPriority = defaults.painterPriority;
    animationSpeed = defaults.animationSpeed;
    delayUnitMs = defaults.delayUnitMs;
    pixelBudget = defaults.pixelBudget;
    clear();
}

TGIFImage::~TGIFImage() {
    haltAllPainters();
    {
        // Painters without a thread may still be running further up this thread's stack.
        auto locked = painterList.lock();
        for (TGIFPainterControl* painter : locked.items()) painter->forgetImage();
    }
    clear();
}

void TGIFImage::clear() {
    haltAllPainters();
    releaseCompositeBitmap();
    frames_.clear();
    header_.colorMap().clear();
    header_.screenWidth = 0;
    header_.screenHeight = 0;
    header_.screenFlags = header_.computeScreenFlags();
    setPalette(nullptr);
    chargedFramePixels_ = 0;
    chargedDataBytes_ = 0;
}

void TGIFImage::checkFramesFit(int newWidth, int newHeight, const char* message) const {
    for (const TGIFSubImage& frame : frames_) {
        if (newWidth < frame.left() + frame.width() || newHeight < frame.top() + frame.height()) raiseGIFError(message);
    }
}

void TGIFImage::setWidth(int value) {
    const std::uint16_t newWidth = clampScreenSize(value);
    checkFramesFit(newWidth, NoSizeLimit, msg::ImageWidthTooSmall);
    if (newWidth == header_.screenWidth) return;
    header_.screenWidth = newWidth;
    releaseCompositeBitmap();
    changed(*this);
}

void TGIFImage::setHeight(int value) {
    const std::uint16_t newHeight = clampScreenSize(value);
    checkFramesFit(NoSizeLimit, newHeight, msg::ImageHeightTooSmall);
    if (newHeight == header_.screenHeight) return;
    header_.screenHeight = newHeight;
    releaseCompositeBitmap();
    changed(*this);
}

namespace {
// The images whose palette lookup the calling thread is inside; nested lookups are one or two deep.
thread_local std::vector<const TGIFImage*> imagesInPaletteQuery;
}  // namespace

bool TGIFImage::insidePaletteQuery() const {
    return std::find(imagesInPaletteQuery.begin(), imagesInPaletteQuery.end(), this) != imagesInPaletteQuery.end();
}

void TGIFImage::setInsidePaletteQuery(bool inside) const {
    const auto found = std::find(imagesInPaletteQuery.begin(), imagesInPaletteQuery.end(), this);
    if (inside && found == imagesInPaletteQuery.end()) imagesInPaletteQuery.push_back(this);
    if (!inside && found != imagesInPaletteQuery.end()) imagesInPaletteQuery.erase(found);
}

const TPalette* TGIFImage::palette() {
    TGIFRenderer* renderer = gifEngine().renderer;
    return renderer ? renderer->imagePaletteOf(*this) : nullptr;
}

void TGIFImage::draw(TCanvas& canvas, const TRect& rect) { requireGIFRenderer().drawInto(*this, canvas, rect); }

void TGIFImage::assignTo(TPersistent& destination) const {
    auto* bitmap = dynamic_cast<TBitmap*>(&destination);
    if (!bitmap) {
        TGraphic::assignTo(destination);
        return;
    }
    // The whole-image bitmap is a cache: building it changes no GIF data.
    auto& image = const_cast<TGIFImage&>(*this);
    std::lock_guard lock(cacheLock);
    bitmap->assign(requireGIFRenderer().wholeImageBitmap(image));
}

void TGIFImage::setPalette(PalettePtr palette) {
    if (!adoptPalette(drawing.globalPalette, std::move(palette))) return;
    if (drawing.compositeBitmap && drawing.compositeBitmap->palette() != drawing.globalPalette.get()) {
        releaseCompositeBitmap();
        setPaletteModified(true);
        changed(*this);
    }
}

int TGIFImage::addFrame(std::unique_ptr<TGIFSubImage> frame) {
    // A frame keeps a reference to its image for its whole life; one made for another image would
    // outlive or mislead that reference.
    if (!frame || frame->gifImage() != this) raiseGIFError(msg::UnsupportedObjectType);
    const int index = frames_.add(std::move(frame));
    releaseCompositeBitmap();
    changed(*this);
    return index;
}

int TGIFImage::addFrame(const TPersistent& source) {
    if (!dynamic_cast<const TGraphic*>(&source)) raiseGIFError(msg::UnsupportedObjectType);
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->assign(&source);  // a failed conversion destroys the new frame on the way out
    return addFrame(std::move(frame));
}

int TGIFImage::requiredVersion() const {
    int version = gvNone;
    for (const TGIFSubImage& frame : frames_) {
        if (version >= gv89a) break;
        version = std::max(version, frame.requiredVersion());
    }
    return version;
}

int TGIFImage::bitsPerPixel() const {
    int bits = header_.bitsPerPixel();
    for (const TGIFSubImage& frame : frames_) bits = std::max(bits, frame.bitsPerPixel());
    return bits;
}

int TGIFImage::colorResolution() const {
    int resolution = header_.colorResolution();
    for (const TGIFSubImage& frame : frames_) resolution = std::max(resolution, frame.colorResolution());
    return resolution;
}

TColor TGIFImage::backgroundColor() { return header_.colorMap().colorAt(header_.backgroundIndex); }

void TGIFImage::reportWarning(TObject& sender, int severity, const std::string& message) {
    if (warningHandler) warningHandler(sender, severity, message);
}

void TGIFImage::growScreenToFrames() {
    for (const TGIFSubImage& frame : frames_) {
        const std::int64_t right = std::int64_t(frame.left()) + frame.width();
        const std::int64_t bottom = std::int64_t(frame.top()) + frame.height();
        if (right > header_.screenWidth) header_.screenWidth = clampScreenSize(right);
        if (bottom > header_.screenHeight) header_.screenHeight = clampScreenSize(bottom);
    }
}

std::int64_t TGIFPixelBudget::allowance(std::int64_t dataBytes) const {
    constexpr std::int64_t Unlimited = std::numeric_limits<std::int64_t>::max();
    if (pixelsPerDataByte > 0 && dataBytes > (Unlimited - basePixels) / pixelsPerDataByte) return Unlimited;
    return basePixels + pixelsPerDataByte * dataBytes;
}

void TGIFImage::chargeFramePixels(std::int64_t area, std::int64_t dataBytes) {
    const std::int64_t framePixels = chargedFramePixels_ + area;
    const std::int64_t data = chargedDataBytes_ + dataBytes;
    if (framePixels > pixelBudget.allowance(data)) raiseGIFError(msg::PixelBudgetExceeded);
    chargedFramePixels_ = framePixels;
    chargedDataBytes_ = data;
}

void TGIFImage::checkScreenPixels() const {
    const std::int64_t screen = std::int64_t(header_.screenWidth) * header_.screenHeight;
    if (screen > pixelBudget.allowance(chargedDataBytes_)) raiseGIFError(msg::PixelBudgetExceeded);
}

void TGIFImage::haltAllPainters() {
    try {
        for (;;) {
            int withThread = 0;
            {
                auto locked = painterList.lock();
                if (locked->empty()) break;
                for (auto it = locked->rbegin(); it != locked->rend(); ++it) {
                    (*it)->requestStop();
                    if ((*it)->hasThread()) ++withThread;
                }
            }
            // Painters without a thread run further up this stack and end when control returns to them.
            if (withThread == 0) break;
            // A threaded painter leaves the list from a call it hands to the main thread: run those here.
            if (isMainThread())
                while (checkSynchronize()) {
                }
            sleepMs(0);
        }
    } catch (...) {
        releaseCompositeBitmap();
        throw;
    }
    releaseCompositeBitmap();
}

void TGIFImage::releaseCompositeBitmap() {
    if (drawPainter) drawPainter->requestStop();
    drawing.compositeBitmap.reset();
}

}  // namespace tarvo
