#include "gif/render/Painter.h"

#include <utility>

#include "platform/core/ApplicationError.h"

namespace tarvo {

TGIFPainter::TGIFPainter(TGIFImage* playedImage, TGIFPaintFlags paintFlags, const TRect& rect, TCanvas* canvas)
    : image(playedImage),
      targetCanvas(canvas),
      targetRect(rect),
      flags(paintFlags),
      speed(playedImage->animationSpeed),
      delayUnitMs(playedImage->delayUnitMs) {
    // Only a started thread ever frees the painter this way; one without thread deletes itself after run().
    setFreeOnTerminate(true);
    onTerminate = [this](TThread&) { detach(); };
    if ((flags & pfThreaded) && (flags & pfAnimate) && image->frames().count() > 1 && speed >= 0)
        wakeEvent = std::make_unique<TEvent>(true, false);
    setUpCompositing();
}

TGIFPainter::~TGIFPainter() {
    // A threaded painter detached on the main thread before its thread let it go.
    if (!hasThread()) detach();
}

void TGIFPainter::resumeIfThreaded() {
    if (hasThread()) resume();
}

void TGIFPainter::requestStop() {
    terminate();
    if (!hasThread()) return;  // it notices at its next check, further up this thread's stack
    if (wakeEvent) wakeEvent->signal();
    setPriority(TThreadPriority::Normal);
    // A painter that was never started must still run to its end, to detach and free itself.
    if (!started()) resume();
}

void TGIFPainter::detach() {
    if (std::exchange(detached_, true)) return;
    if (image) {
        {
            auto locked = image->painterList.lock();
            if (ownerSlot && *ownerSlot == this) *ownerSlot = nullptr;
        }
        image->painterList.remove(this);
        image = nullptr;
    }
    compositionBuffer.reset();
    backgroundSnapshot.reset();
    wakeEvent.reset();
    // The run has stopped and the painter is about to go: the error must not go with it unseen, nor
    // escape the worker thread. The application shows it as it shows any error nobody caught.
    if (pendingError) handleApplicationError(std::exchange(pendingError, nullptr));
}

void TGIFPainter::syncCall(const std::function<void()>& step) {
    if (terminated()) return;
    if (hasThread())
        synchronize(step);
    else
        step();
}

void TGIFPainter::deliverNotification(const TGIFPainterHandler& handler) {
    if (!handler) return;
    pendingNotification = handler;
    struct Clear {
        TGIFPainter& painter;
        ~Clear() { painter.pendingNotification = nullptr; }
    } clear{*this};
    syncCall([this] { pendingNotification(*this); });
}

}  // namespace tarvo
