// The body of a painter: passes over the frames with their delays, speed scaling, drift correction,
// loop counts and the five notifications.

#include <algorithm>

#include "gif/Extensions.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/Painter.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Clock.h"
#include "platform/core/MessageQueue.h"

namespace tarvo {

void TGIFPainter::run() {
    try {
        if (flags & pfKeepCanvasValid) recordedDC = targetCanvas->handle();
        if (!terminated()) {
            const bool threaded = hasThread();
            currentFrame_ = 0;
            deliverNotification(startHandler);
            hasPainted_ = false;
            int passesLeft = 1;
            int passStart = currentFrame_;
            bool loopExtensionSeen = false;
            int nextDelay = threaded ? 0 : 1;
            priorDisposal = Disposal::Keep;
            waitStartedAt_ = tickCount();
            lastWaitMs_ = 0;

            while ((passesLeft != 0 || (flags & pfRepeatForever)) && !terminated()) {
                currentFrame_ = passStart;
                if (hasPainted_) deliverNotification(loopHandler);
                bool paintedThisPass = false;

                for (;;) {
                    if (!image || currentFrame_ >= image->frames().count() || terminated()) break;
                    TGIFSubImage* frame = image->frames().frame(currentFrame_);
                    if (frame->empty()) break;

                    waitBeforeFrame(nextDelay);
                    if (terminated()) break;
                    deliverNotification(frameHandler);
                    if (terminated()) break;

                    const TGIFExtensionList& extensions = frame->extensions();
                    for (const TGIFExtension& extension : extensions) {
                        if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) {
                            // Only the first looping extension of a run counts.
                            if (!loopExtensionSeen) {
                                loopExtensionSeen = true;
                                passesLeft = loop->loops;
                                if ((loop->loops == 0 || (flags & pfRepeatForever)) && threaded) passesLeft = -1;
                                passStart = currentFrame_;
                            }
                        }
                    }
                    paintFrame(*frame);
                    paintedThisPass = true;
                    if (terminated()) break;

                    nextDelay = waitedDelay(playedControl(*frame).delay);
                    // A threaded painter honours long delays in full.
                    if (nextDelay > DelayCeiling && !threaded) nextDelay = DelayCeiling;

                    const int playedFrame = currentFrame_;
                    deliverNotification(afterFrameHandler);
                    if (terminated()) break;
                    if (currentFrame_ == playedFrame) ++currentFrame_;
                    if (!(flags & pfAnimate)) break;
                }

                if (passesLeft > 0) --passesLeft;
                if (!((flags & pfAnimate) && (flags & pfRepeat))) break;
                // A pass that ends before painting anything (its first frame is empty) would otherwise
                // make a run that repeats forever spin: it rests one fallback delay instead.
                if (!paintedThisPass && !terminated()) {
                    restingWithoutFrames_ = true;
                    waitFor(FallbackDelay * delayUnitMs);
                }
            }
        }
        currentFrame_ = -1;
        deliverNotification(endHandler);
    } catch (...) {
        terminate();
        pendingError = std::current_exception();
    }
}

void TGIFPainter::waitBeforeFrame(int delay) {
    // Only the very first frame of a threaded run: shown at once.
    if (delay < 1) {
        sleepMs(0);
        return;
    }
    // Prepared here, on the painter's thread, before the wait, so that the paint finds it built.
    prepareFrame(*image->frames().frame(currentFrame_));

    const std::uint32_t now = tickCount();
    if (speed > 0) {
        // Half of what the previous frame took beyond its wait (building, notifying, painting,
        // oversleeping) comes off this wait.
        const std::int32_t overrun = ticksBetween(now, waitStartedAt_) - lastWaitMs_;
        waitMs_ = mulDiv(delay * delayUnitMs - overrun / 2, 100, speed);
        lastWaitMs_ = waitMs_;
    } else {
        waitMs_ = hasThread() ? -1 : DelayCeiling * delayUnitMs;
    }
    waitStartedAt_ = now;

    if (hasThread()) {
        // Speed 0 holds the frame until a stop request; a negative speed never waits.
        if (waitMs_ > 0 || speed == 0) waitFor(waitMs_);
    } else {
        waitPumpingMessages(std::max(waitMs_, 1));
    }
}

void TGIFPainter::paintFrame(TGIFSubImage& frame) {
    frameDisposal = playedControl(frame).disposal;
    // Whatever can be made here is made here: the call handed to the main thread only draws.
    prepareFrame(frame);
    syncCall([this] {
        if (composing)
            paintComposed();
        else
            paintPlain();
    });
    priorDisposal = frameDisposal;
}

void TGIFPainter::prepareFrame(TGIFSubImage& frame) {
    // Asked in the order drawing asks: making the mask may build the bitmap again.
    if ((flags & pfTransparent) && frame.transparent) hasFrameMask(frame);
    frameBitmapOf(frame);
    if (composing) framePaletteOf(frame);
}

void TGIFPainter::waitFor(int ms) {
    if (!hasThread()) {
        waitPumpingMessages(ms);
        return;
    }
    if (wakeEvent) {
        wakeEvent->waitFor(ms);
        return;
    }
    // No event to cut the wait short (a painter that was not made to animate): short slices instead.
    const std::uint32_t start = tickCount();
    while (!terminated() && (ms < 0 || ticksBetween(tickCount(), start) < ms)) sleepMs(10);
}

void TGIFPainter::waitPumpingMessages(int ms) {
    std::int32_t left = ms;
    std::uint32_t since = tickCount();
    while (left > 0 && !terminated()) {
        sleepMs(static_cast<std::uint32_t>(std::min(left, 100)));
        const std::uint32_t now = tickCount();
        left -= ticksBetween(now, since);
        since = now;
        while (!terminated()) {
            int exitCode = 0;
            const TPeekResult result = dispatchNextMessage(exitCode);
            if (result == TPeekResult::NoMessage) break;
            if (result == TPeekResult::Quit) {
                // The application's own loop must still see it.
                postQuitMessage(exitCode);
                terminate();
            }
        }
    }
}

}  // namespace tarvo
