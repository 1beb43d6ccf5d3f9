// What a painter paints for each frame: frames composed with their disposal methods in buffers of the
// painter's own, then shown on its target.

#include <set>

#include "gif/Extensions.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "gif/render/Painter.h"
#include "platform/graphics/SystemColors.h"

namespace tarvo {

namespace {
// A bitmap of the target rectangle's size whose canvas copies plainly and fills with the background.
std::unique_ptr<TBitmap> paintBuffer(const TRect& rect, TColor background) {
    auto buffer = std::make_unique<TBitmap>();
    buffer->setSize(rect.width(), rect.height());
    buffer->canvas().copyMode = TCopyMode::cmSrcCopy;
    buffer->canvas().brushColor = background;
    return buffer;
}

// Disposal values 4 to 7 have no meaning: such a frame stays, as with 1, and never stops the painter.
int effectiveDisposal(int disposal) { return disposal > 3 ? 1 : disposal; }
}  // namespace

void TGIFPainter::setUpCompositing() {
    if (image->paintBackground != NoBackground)
        backgroundColour_ = colorToRGB(image->paintBackground);
    else if (image->header().colorMap().count() > 0)
        backgroundColour_ = image->backgroundColor();
    else
        backgroundColour_ = colorToRGB(clWindow);

    // The disposals the run will play, read as the run reads them.
    std::set<int> disposals;
    if (flags & pfClearOnRepeat) disposals.insert(2);
    for (int i = 0; i < image->frames().count(); ++i) disposals.insert(playedDisposal(*image->frames().frame(i)));
    const bool restoresBackground = disposals.count(2) > 0;
    const bool restoresPrevious = disposals.count(3) > 0;

    const TRect whole{0, 0, targetRect.width(), targetRect.height()};
    if (restoresBackground && (flags & pfTransparent)) {
        backgroundSnapshot = paintBuffer(targetRect, backgroundColour_);
        backgroundSnapshot->canvas().copyRect(whole, *targetCanvas, targetRect);
    }
    if (restoresBackground || restoresPrevious) {
        compositionBuffer = paintBuffer(targetRect, backgroundColour_);
        compositionBuffer->canvas().copyRect(whole, *targetCanvas, targetRect);
    }
    // Only a restore-to-previous frame is ever drawn through it.
    if (restoresPrevious) scratchBuffer = paintBuffer(targetRect, backgroundColour_);
}

void TGIFPainter::paintPlain() {
    drawFrame(*image->frames().frame(currentFrame), *targetCanvas, targetRect, (flags & pfTransparent) != 0,
              (flags & pfTile) != 0);
    hasPainted = true;
}

void TGIFPainter::paintComposed() {
    if ((flags & pfKeepCanvasValid) && objectTypeOf(recordedDC) != TObjectType::otDC) {
        // The target has gone (or never was a window): stop quietly, without painting.
        terminate();
        return;
    }
    TGIFSubImage& frame = *image->frames().frame(currentFrame);
    const bool restoreFirst = (flags & pfClearOnRepeat) && currentFrame == 0;
    const int disposal = effectiveDisposal(frameDisposal);
    const int prior = effectiveDisposal(priorDisposal);

    // Where the frame is drawn, and which buffer (if any) is shown afterwards.
    TCanvas* chosen = &compositionBuffer->canvas();
    TRect chosenRect{0, 0, targetRect.width(), targetRect.height()};
    TBitmap* shown = compositionBuffer.get();
    bool throughScratch = false;
    if (disposal == 3) {
        if (prior <= 1 && !restoreFirst) {
            // The target shows exactly the composition: draw on it and keep the buffer without this frame.
            chosen = targetCanvas;
            chosenRect = targetRect;
            shown = nullptr;
        } else {
            // The target shows more than the composition: after a restoring frame, or when frame 0's area
            // is restored for a new pass while the target still shows the previous pass's last frame.
            // The set-up makes the buffer when a frame plays with 3; a handler may have set 3 since.
            if (!scratchBuffer) scratchBuffer = paintBuffer(targetRect, backgroundColour_);
            chosen = &scratchBuffer->canvas();
            shown = scratchBuffer.get();
            throughScratch = true;
        }
    }

    const TPalette* palette = framePaletteOf(frame);
    const TPalette* previous = chosen->selectPalette(palette ? palette : defaultPalette(), false);
    chosen->realizePalette();
    if (restoreFirst) restoreToBackground();
    if (throughScratch)
        scratchBuffer->canvas().copyRect(chosenRect, compositionBuffer->canvas(), chosenRect);
    drawFrame(frame, *chosen, chosenRect, (flags & pfTransparent) != 0, (flags & pfTile) != 0);
    if (shown) {
        targetCanvas->copyMode = TCopyMode::cmSrcCopy;
        targetCanvas->copyRect(targetRect, shown->canvas(), {0, 0, shown->width(), shown->height()});
    }
    if (previous) chosen->selectPalette(previous, false);
    if (frameDisposal == 2) restoreToBackground();
    hasPainted = true;
}

void TGIFPainter::restoreToBackground() {
    TGIFSubImage& frame = *image->frames().frame(currentFrame);
    const int w = compositionBuffer->width();
    const int h = compositionBuffer->height();
    auto restore = [&](const TRect& area) {
        // The set-up makes the snapshot when a frame plays with 2; one given 2 by a handler since finds
        // none and gets the background colour instead.
        if ((flags & pfTransparent) && backgroundSnapshot)
            compositionBuffer->canvas().copyRect(area, backgroundSnapshot->canvas(), area);
        else
            compositionBuffer->canvas().fillRect(area);
    };
    if (flags & pfTile) {
        const int screenWidth = image->width();
        const int screenHeight = image->height();
        if (screenWidth <= 0 || screenHeight <= 0) return;
        for (std::int64_t x = frame.left(); x < w; x += screenWidth)
            for (std::int64_t y = frame.top(); y < h; y += screenHeight)
                restore({static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + frame.width(),
                         static_cast<int>(y) + frame.height()});
    } else {
        restore(frameRectIn(frame, {0, 0, w, h}));
    }
}

}  // namespace tarvo
