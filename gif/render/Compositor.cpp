// What a painter paints for each frame: frames composed with their disposal methods in a buffer of the
// painter's own, then shown on its target. A paint costs the area it changes: the frame's rectangle and
// the areas restored since the last paint are copied onto the target, never the whole buffer.

#include "gif/Extensions.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "gif/render/Painter.h"
#include "platform/graphics/SystemColors.h"

namespace tarvo {

namespace {
// A bitmap of the given size whose canvas copies plainly and fills with the background.
std::unique_ptr<TBitmap> paintBuffer(int width, int height, TColor background) {
    auto buffer = std::make_unique<TBitmap>();
    buffer->setSize(width, height);
    buffer->canvas().copyMode = TCopyMode::cmSrcCopy;
    buffer->canvas().brushColor = background;
    return buffer;
}

// Adds a non-empty area to a list of areas, unless one of them holds it already.
void addArea(std::vector<TRect>& areas, const TRect& area) {
    if (area.isEmpty()) return;
    for (const TRect& known : areas)
        if (intersectRects(known, area) == area) return;
    areas.push_back(area);
}

// Where drawFrame and restoring put the frame within dest: its scaled rectangle, or with tiles the bounds of
// every tile (unscaled tiles from the frame's place on, each of the frame's size, up to dest's right and
// bottom edges, which the last ones may pass).
TRect frameBounds(const TGIFSubImage& frame, const TRect& dest, bool tile) {
    if (!tile) return frameRectIn(frame, dest);
    return {dest.left + frame.left(), dest.top + frame.top(), dest.right + frame.width(), dest.bottom + frame.height()};
}
}  // namespace

void TGIFPainter::setUpCompositing() {
    if (image->paintBackground != NoBackground)
        backgroundColor_ = colorToRGB(image->paintBackground);
    else if (image->header().colorMap().count() > 0)
        backgroundColor_ = image->backgroundColor();
    else
        backgroundColor_ = colorToRGB(clWindow);

    // The disposals the run will play, read as the run reads them, and every area restored to background.
    bool restoresBackground = false;
    bool restoresPrevious = false;
    TRect restored;
    const int frames = image->frames().count();
    for (int i = 0; i < frames; ++i) {
        const TGIFSubImage& frame = *image->frames().frame(i);
        const Disposal disposal = playedControl(frame).disposal;
        if (disposal == Disposal::RestoreBackground) {
            restoresBackground = true;
            restored = boundingRect(restored, frameArea(frame));
        } else if (disposal == Disposal::RestorePrevious) {
            restoresPrevious = true;
        }
    }
    // pfClearOnRepeat restores frame 0's area to background as each pass begins; only a pass after the
    // first needs the buffers for it (before the first paint, the composition still is the snapshot).
    const bool clears = (flags & pfClearOnRepeat) != 0;
    if (clears && (flags & pfAnimate) && (flags & pfRepeat) && frames > 0) {
        restoresBackground = true;
        restored = boundingRect(restored, frameArea(*image->frames().frame(0)));
    }
    composing = clears || restoresBackground || restoresPrevious;
    if (!restoresBackground && !restoresPrevious) return;

    // The composition starts from what the target shows; the snapshot keeps that only where it is restored.
    const int width = targetRect.width();
    const int height = targetRect.height();
    compositionBuffer = paintBuffer(width, height, backgroundColor_);
    compositionBuffer->canvas().copyRect({0, 0, width, height}, *targetCanvas, targetRect);
    if ((flags & pfTransparent) && !restored.isEmpty()) {
        backgroundArea = restored;
        backgroundSnapshot = paintBuffer(restored.width(), restored.height(), backgroundColor_);
        backgroundSnapshot->canvas().copyRect({0, 0, restored.width(), restored.height()}, compositionBuffer->canvas(),
                                              restored);
    }
}

TRect TGIFPainter::frameArea(const TGIFSubImage& frame) const {
    const TRect whole{0, 0, targetRect.width(), targetRect.height()};
    return intersectRects(frameBounds(frame, whole, (flags & pfTile) != 0), whole);
}

void TGIFPainter::paintPlain() {
    TGIFSubImage& frame = *image->frames().frame(currentFrame_);
    const bool tile = (flags & pfTile) != 0;
    drawFrame(frame, *targetCanvas, targetRect, (flags & pfTransparent) != 0, tile);
    paintAreas_.clear();
    addArea(paintAreas_, onTargetBitmap(frameBounds(frame, targetRect, tile)));
    hasPainted_ = true;
}

void TGIFPainter::paintComposed() {
    paintAreas_.clear();
    if ((flags & pfKeepCanvasValid) && objectTypeOf(recordedDC) != TObjectType::otDC) {
        // The target has gone (or never was a window): stop quietly, without painting.
        terminate();
        return;
    }
    TGIFSubImage& frame = *image->frames().frame(currentFrame_);
    const Disposal disposal = frameDisposal;
    const int width = targetRect.width();
    const int height = targetRect.height();
    if (!compositionBuffer) {
        // No restoring disposal was to play (pfClearOnRepeat without a further pass): the target holds the
        // composition, and the frame goes onto it as a plain paint would put it. A handler may have given
        // this frame a restoring disposal since; the target then shows exactly the composition so far, and
        // the buffer starts from it (restoring to background then fills with the background colour).
        if (!restores(disposal)) {
            paintPlain();
            return;
        }
        compositionBuffer = paintBuffer(width, height, backgroundColor_);
        compositionBuffer->canvas().copyRect({0, 0, width, height}, *targetCanvas, targetRect);
    }

    // Frame 0's area as a pass begins, before frame 0 is drawn; the target still shows the last pass. Before
    // the first paint the composition is what the target showed: restoring with transparency would change
    // nothing (and the snapshot covers frame 0 only when a further pass can follow). Without transparency
    // the area takes the background colour, which a frame 0 that restores to previous then shows.
    if ((flags & pfClearOnRepeat) && currentFrame_ == 0 && (hasPainted_ || !(flags & pfTransparent)))
        addArea(pendingAreas_, restoreToBackground());
    const TRect area = frameArea(frame);
    if (disposal == Disposal::RestorePrevious) {
        // The composition keeps the state without this frame. The target is brought back to the
        // composition where it differs, then the frame goes onto the target itself.
        showPendingAreas();
        drawFrameOn(frame, *targetCanvas, targetRect);
        addArea(paintAreas_, onTargetBitmap(frameBounds(frame, targetRect, (flags & pfTile) != 0)));
        addArea(pendingAreas_, area);
    } else {
        drawFrameOn(frame, compositionBuffer->canvas(), {0, 0, width, height});
        addArea(pendingAreas_, area);
        showPendingAreas();
        if (disposal == Disposal::RestoreBackground) addArea(pendingAreas_, restoreToBackground());
    }
    hasPainted_ = true;
}

void TGIFPainter::showPendingAreas() {
    for (const TRect& area : pendingAreas_) {
        const TRect onTarget = offsetRect(area, targetRect.left, targetRect.top);
        targetCanvas->copyMode = TCopyMode::cmSrcCopy;
        targetCanvas->copyRect(onTarget, compositionBuffer->canvas(), area);
        addArea(paintAreas_, onTargetBitmap(onTarget));
    }
    pendingAreas_.clear();
}

TRect TGIFPainter::onTargetBitmap(const TRect& rect) const {
    return intersectRects(rect, {0, 0, targetCanvas->target().width(), targetCanvas->target().height()});
}

void TGIFPainter::drawFrameOn(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect) {
    const TPalette* palette = framePaletteOf(frame);
    const TPalette* previous = canvas.selectPalette(palette ? palette : defaultPalette(), false);
    canvas.realizePalette();
    drawFrame(frame, canvas, rect, (flags & pfTransparent) != 0, (flags & pfTile) != 0);
    if (previous) canvas.selectPalette(previous, false);
}

TRect TGIFPainter::restoreToBackground() {
    TGIFSubImage& frame = *image->frames().frame(currentFrame_);
    const int w = compositionBuffer->width();
    const int h = compositionBuffer->height();
    const TRect whole{0, 0, w, h};
    TCanvas& composition = compositionBuffer->canvas();
    TRect restored;
    auto restore = [&](const TRect& rect) {
        const TRect area = intersectRects(rect, whole);
        if (area.isEmpty()) return;
        restored = boundingRect(restored, area);
        if (!(flags & pfTransparent) || !backgroundSnapshot) {
            composition.fillRect(area);
            return;
        }
        // The set-up keeps what the target showed wherever a frame restores to background. An area that a
        // handler gave this disposal since may lie beyond: there it takes the background colour.
        const TRect kept = intersectRects(area, backgroundArea);
        if (kept != area) composition.fillRect(area);
        if (!kept.isEmpty())
            composition.copyRect(kept, backgroundSnapshot->canvas(),
                                 offsetRect(kept, -backgroundArea.left, -backgroundArea.top));
    };
    if (flags & pfTile) {
        forEachTile(frame.left(), frame.top(), w, h, image->width(), image->height(), [&](int x, int y) {
            restore({x, y, x + frame.width(), y + frame.height()});
        });
    } else {
        restore(frameRectIn(frame, whole));
    }
    return restored;
}

}  // namespace tarvo
