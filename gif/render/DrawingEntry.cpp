#include "gif/render/DrawingEntry.h"

#include <utility>

#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "gif/render/Painter.h"
#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

namespace tarvo {

namespace {
TThreadPriority priorityOf(std::uint8_t painterPriority) {
    return static_cast<TThreadPriority>(std::min<int>(painterPriority, int(TThreadPriority::TimeCritical)));
}

// The composite bitmap into rect: stretched, or unscaled at every tile position.
void drawComposite(TGIFImage& image, TCanvas& canvas, const TRect& rect) {
    TBitmap& composite = *image.drawing.compositeBitmap;
    if (!(image.paintFlags & pfTile)) {
        canvas.stretchDraw(rect, composite);
        return;
    }
    forEachTile(rect.left, rect.top, rect.right, rect.bottom, image.width(), image.height(),
                [&](int x, int y) { canvas.draw(x, y, composite); });
}

// Runs what worker threads handed to the main thread; yields when nothing was waiting.
void runQueuedCallsOrYield() {
    if (!isMainThread() || !checkSynchronize()) sleepMs(0);
}
}  // namespace

void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect) {
    if (image.insideDraw || image.frames().count() == 0) return;
    image.insideDraw = true;
    struct ClearInsideDraw {
        TGIFImage& image;
        ~ClearInsideDraw() { image.insideDraw = false; }
    } clearInsideDraw{image};

    const TGIFPaintFlags flags = image.paintFlags;
    const int frameCount = image.frames().count();
    if (frameCount == 1 || !(flags & pfAnimate)) {
        const int index = (image.forcedFrame >= 0 && image.forcedFrame < frameCount) ? image.forcedFrame : 0;
        drawFrame(*image.frames().frame(index), canvas, rect, (flags & pfTransparent) != 0, (flags & pfTile) != 0);
        return;
    }
    const bool direct = (flags & pfDirect) != 0;
    if (image.drawing.compositeBitmap && !direct) {
        // The composition as it stands, whether its painter still plays or has ended.
        drawComposite(image, canvas, rect);
        return;
    }

    auto locked = image.painterList.lock();
    if (auto* current = dynamic_cast<TGIFPainter*>(image.drawPainter))
        if (current->targetCanvas == &canvas && current->targetRect == rect) return;
    haltDrawPainter(image);

    TCanvas* target = &canvas;
    TRect targetRect = rect;
    if (!direct) {
        TBitmap* composite = newCompositeBitmap(image);
        target = &composite->canvas();
        targetRect = {0, 0, image.width(), image.height()};
        // The composition starts from what the caller's canvas shows there.
        target->copyRect(targetRect, canvas, rect);
    }
    TGIFPainter* painter = spawnPainter(image, &image.drawPainter, *target, flags, targetRect);
    if (!painter || !image.drawPainter) return;
    painter->resumeIfThreaded();
    if (direct) return;

    // Wait for the first frame. The painter detaches through a queued call, which may clear drawPainter.
    for (;;) {
        auto* playing = dynamic_cast<TGIFPainter*>(image.drawPainter);
        if (!playing || playing->terminated() || playing->hasPainted() || playing->restingWithoutFrames()) break;
        runQueuedCallsOrYield();
    }
    if (image.drawing.compositeBitmap) drawComposite(image, canvas, rect);
}

TGIFPainter* spawnPainter(TGIFImage& image, TGIFPainterControl** ownerSlot, TCanvas& canvas, TGIFPaintFlags flags,
                          const TRect& rect) {
    if (image.frames().count() == 0 || rect.isEmpty()) {
        if (ownerSlot) *ownerSlot = nullptr;
        return nullptr;
    }
    if (image.frames().count() == 1) flags = static_cast<TGIFPaintFlags>(flags & ~(pfThreaded | pfAnimate));

    auto* painter = new TGIFPainter(&image, flags, rect, &canvas);
    painter->ownerSlot = ownerSlot;
    if (ownerSlot) *ownerSlot = painter;
    image.painterList.add(painter);
    painter->startHandler = image.startHandler;
    painter->frameHandler = image.frameHandler;
    painter->afterFrameHandler = image.afterFrameHandler;
    painter->loopHandler = image.loopHandler;
    painter->endHandler = image.endHandler;

    if (flags & pfThreaded) {
        painter->setPriority(priorityOf(image.painterPriority));
        return painter;
    }
    // Without a thread the painter plays here, to its end, and goes.
    painter->run();
    delete painter;
    if (ownerSlot) *ownerSlot = nullptr;
    return nullptr;
}

void haltDrawPainter(TGIFImage& image) {
    for (;;) {
        {
            auto locked = image.painterList.lock();
            if (!image.drawPainter) break;
            image.drawPainter->requestStop();
            if (!image.drawPainter->hasThread()) break;
        }
        // A threaded painter clears drawPainter as it detaches, in a call queued for the main thread.
        if (isMainThread())
            while (checkSynchronize()) {
            }
        sleepMs(0);
    }
    image.releaseCompositeBitmap();
}

}  // namespace tarvo
