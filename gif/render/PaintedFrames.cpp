#include "gif/render/PaintedFrames.h"

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "gif/render/DrawingEntry.h"
#include "gif/render/FrameComposer.h"
#include "gif/render/Painter.h"
#include "gif/render/PictureBytes.h"
#include "platform/core/ApplicationError.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace tarvo {

namespace {

// The painter's errors reach the application's error handler, not the draw call: collected here for the
// length of a run, and the handler taken away again however the run ends.
class ErrorCollector {
public:
    ErrorCollector() {
        setApplicationErrorHandler([this](std::exception_ptr error) { errors_.push_back(error); });
    }
    ~ErrorCollector() { setApplicationErrorHandler({}); }
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    void rethrowFirst() const {
        if (!errors_.empty()) std::rethrow_exception(errors_.front());
    }

private:
    // Only the main thread calls the handler.
    std::vector<std::exception_ptr> errors_;
};

// The handlers capture the caller's locals: they must not outlive the run in the image.
struct RunHandlers {
    TGIFImage& image;
    void clear() {
        image.afterFrameHandler = nullptr;
        image.loopHandler = nullptr;
    }
    ~RunHandlers() { clear(); }
};

// A painter's thread goes on for a moment after drawPainter went null: it returns from handing its detach
// to this thread and then deletes the painter. A program that ended meanwhile would tear down the main
// thread's hand-off state under it. The painter's copies of the image's handlers die with it, so a token
// they alone still hold tells when it is gone.
void waitUntilGone(const std::weak_ptr<void>& token) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!token.expired() && std::chrono::steady_clock::now() < deadline) checkSynchronize(1);
}

ComposedFrame describe(const TGIFImage& image, int index) {
    ComposedFrame frame;
    frame.index = index;
    frame.played = playedControl(*image.frames().frame(index));
    return frame;
}

}  // namespace

void composeFrames(TGIFImage& image, const ComposeOptions& options, const ComposedFrameSink& sink) {
    const int width = image.width();
    const int height = image.height();
    TBitmap canvasBitmap;
    canvasBitmap.setPixelFormat(TPixelFormat::pf32bit);
    canvasBitmap.setSize(width, height);
    TCanvas& canvas = canvasBitmap.canvas();
    canvas.brushColor = options.background;
    canvas.fillRect({0, 0, width, height});

    if (options.flags) image.paintFlags = *options.flags;
    if (options.passes == 1) image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfRepeat);
    image.animationSpeed = options.speed;
    image.paintBackground = options.background;

    const int frameCount = image.frames().count();
    if (frameCount == 0) return;
    if (frameCount == 1 || !(image.paintFlags & pfAnimate)) {
        // Drawn directly, without a painter and so without notifications: reported from the canvas.
        image.draw(canvas, {0, 0, width, height});
        const int forced = image.forcedFrame;
        ComposedFrame frame = describe(image, forced >= 0 && forced < frameCount ? forced : 0);
        frame.width = width;
        frame.height = height;
        frame.changed = {TRect{0, 0, width, height}};
        if (options.capturePixels) frame.rgb = rgbBytesOf(canvasBitmap);
        frame.picture = &canvasBitmap;
        sink(frame);
        return;
    }

    ErrorCollector errors;
    RunHandlers handlers{image};
    int paints = 0;
    int passesStarted = 1;
    image.afterFrameHandler = [&](TGIFPainter& painter) {
        ComposedFrame frame = describe(image, painter.currentFrame());
        frame.paint = paints++;
        frame.computedWaitMs = painter.lastComputedWaitMs();
        // The composition lives in the composite bitmap, unless the painter paints straight onto the canvas.
        const TBitmap& picture = image.drawing.compositeBitmap ? *image.drawing.compositeBitmap : canvasBitmap;
        frame.width = picture.width();
        frame.height = picture.height();
        const TRect whole{0, 0, frame.width, frame.height};
        if (frame.paint == 0) {
            frame.changed = {whole};
        } else {
            for (const TRect& area : painter.lastPaintAreas())
                if (const TRect part = intersectRects(area, whole); !part.isEmpty()) frame.changed.push_back(part);
        }
        if (options.capturePixels) frame.rgb = rgbBytesOf(picture);
        frame.picture = &picture;
        if (options.frameLimit > 0 && paints >= options.frameLimit) painter.requestStop();
        sink(frame);
    };
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<void> painterToken = token;
    // Called as each pass after the first begins.
    image.loopHandler = [&, token = std::move(token)](TGIFPainter& painter) {
        if (options.passes > 0 && ++passesStarted > options.passes) painter.requestStop();
    };

    try {
        image.draw(canvas, {0, 0, width, height});
    } catch (...) {
        // The handlers must not run once this frame of the stack is gone.
        haltDrawPainter(image);
        throw;
    }
    // The painter composes every further frame in calls it hands to this thread; it clears drawPainter as
    // it detaches, after it has handed over any error that ended its run.
    while (image.drawPainter) checkSynchronize(10);
    handlers.clear();
    waitUntilGone(painterToken);
    errors.rethrowFirst();
}

}  // namespace tarvo
