#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "gif/PainterControl.h"
#include "platform/core/Event.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Canvas.h"

namespace tarvo {

// Timing, in hundredths of a second as GIF delays are.
inline constexpr int FallbackDelay = 10;                 // after a frame without a delay of its own
inline constexpr int DelayFloor = ShortestHonoredDelay;  // shorter delays are raised to it
inline constexpr int DelayCeiling = 1000;                // the longest delay a painter without thread waits

// The hundredths a painter waits after a frame of this delay (its playedControl's): the fallback for none,
// the floor for shorter ones. A painter without a thread waits DelayCeiling at most.
inline int waitedDelay(int delay) { return delay > 0 ? std::max(delay, DelayFloor) : FallbackDelay; }

// Plays the frames of one image onto one canvas rectangle: with pfThreaded on a worker thread of its own
// that waits out the delays and prepares the next frame bitmap while every paint and notification runs
// on the main thread; without it, inside the draw call that made it. A painter owns itself: it is
// deleted when its run has ended (by its thread, or at the end of run() without one), after detach()
// has taken it out of its image's painter list.
class TGIFPainter final : public TThread, public TGIFPainterControl {
public:
    TGIFPainter(TGIFImage* image, TGIFPaintFlags flags, const TRect& rect, TCanvas* canvas);
    ~TGIFPainter() override;
    const char* className() const override { return "TGIFPainter"; }

    // Starts the thread of a threaded painter; a painter without thread plays inside its draw call.
    void resumeIfThreaded();
    void requestStop() override;
    bool hasThread() const override { return (flags & pfThreaded) != 0; }
    void forgetImage() override { image = nullptr; }

    // What the notifications read and may change. They run on the main thread while the painter's own
    // thread waits for them, so they never overlap the run's use of these fields.
    //
    // The frame being played: -1 before and after a run, 0 during the start notification.
    std::int32_t currentFrame() const { return currentFrame_; }
    // From the after-frame notification, the frame to play next (left alone, or set to the value it has,
    // the painter moves on by one); from the start notification, the frame the passes start at.
    void setCurrentFrame(std::int32_t index) { currentFrame_ = index; }
    // The animation speed in percent the following waits are computed with (the image's at creation).
    void setSpeed(std::int32_t percent) { speed = percent; }
    // The wait in milliseconds the timing rule gave the frame now being played (0 for a run's first frame,
    // -1 for a wait until a stop request); written on the painter's thread before the frame's
    // notifications, so they read it safely.
    int lastComputedWaitMs() const { return waitMs_; }
    // The parts of the target the last paint changed, in the target canvas's coordinates (none when it
    // changed nothing; they may overlap); outside them the target shows what it showed before that paint.
    // Written by the paint (on the main thread for a threaded painter), read by the notifications after it.
    const std::vector<TRect>& lastPaintAreas() const { return paintAreas_; }

    // For a caller waiting for the first frame, from any thread: whether a frame has been painted since
    // the run began, and whether a pass ended before painting anything and the run rests before the next
    // one (so the first frame may never come).
    bool hasPainted() const { return hasPainted_; }
    bool restingWithoutFrames() const { return restingWithoutFrames_; }

protected:
    void execute() override { run(); }

private:
    // The drawing entry makes, records and runs painters; the step-through composer paints the frames of
    // one it never runs.
    friend TGIFPainter* spawnPainter(TGIFImage& image, TGIFPainterControl** ownerSlot, TCanvas& canvas,
                                     TGIFPaintFlags flags, const TRect& rect);
    friend void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect);
    friend class TGIFFrameComposer;

    // Once per painter: leaves the image's painter list and owner slot, frees the buffers, and hands an
    // error that ended the run to the application's error handler.
    void detach();

    // The body: plays the passes (AnimationLoop.cpp).
    void run();
    // A paint or notification: skipped on a stop request, run on the main thread for a threaded painter.
    void syncCall(const std::function<void()>& step);
    void deliverNotification(const TGIFPainterHandler& handler);
    // Paints the frame (currentFrame's) as the run paints each: reads the disposal it plays with, prepares it
    // on the calling thread and paints it (on the main thread when threaded). The run calls it for every
    // frame; the step-through composer (FrameComposer.h) calls it on a painter it never runs.
    void paintFrame(TGIFSubImage& frame);
    // Prepares on the calling thread what painting the frame needs (its bitmap, mask and palette), so that
    // a paint handed to the main thread holds the drawing only.
    void prepareFrame(TGIFSubImage& frame);

    // Compositing (Compositor.cpp).
    void paintPlain();
    void paintComposed();
    // Restores the current frame's area of the composition to background; answers the area restored
    // (buffer coordinates).
    TRect restoreToBackground();
    void setUpCompositing();
    // The frame's part of the composition (every tile position's bounds with pfTile), in buffer coordinates.
    TRect frameArea(const TGIFSubImage& frame) const;
    // Copies the pending areas of the composition onto the target, counts them into the paint's areas and
    // forgets them.
    void showPendingAreas();
    // The part of rect that lies on the target's bitmap.
    TRect onTargetBitmap(const TRect& rect) const;
    // Draws the frame onto the target or the composition with its palette selected and realised.
    void drawFrameOn(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect);
    void waitBeforeFrame(int delay);
    // Waits ms milliseconds (-1: until a stop request), cut short by a stop request.
    void waitFor(int ms);
    // The wait of a painter without thread: slices of at most 100 ms with the thread's messages
    // dispatched after each.
    void waitPumpingMessages(int ms);

    TGIFImage* image;
    TCanvas* targetCanvas;
    TRect targetRect;
    TGIFPaintFlags flags;
    std::int32_t speed;
    std::int32_t delayUnitMs;  // the image's, when the painter was made
    std::int32_t currentFrame_ = -1;
    Disposal frameDisposal = Disposal::Unspecified;
    Disposal priorDisposal = Disposal::Unspecified;
    // Whether frames are painted by paintComposed (a frame plays with disposal 2 or 3, or pfClearOnRepeat is
    // set), else by paintPlain; decided by the set-up (Compositor.cpp).
    bool composing = false;
    // The composition, of targetRect's size; made only when a restoring disposal can play (Compositor.cpp).
    std::unique_ptr<TBitmap> compositionBuffer;
    // What the target showed at the start within backgroundArea (buffer coordinates), the one part that
    // restoring to background copies from.
    std::unique_ptr<TBitmap> backgroundSnapshot;
    TRect backgroundArea;
    TDeviceContext recordedDC = 0;
    // Written by the run, read by a draw call waiting on the main thread for the first frame.
    std::atomic<bool> hasPainted_{false};
    TGIFPainterControl** ownerSlot = nullptr;
    std::unique_ptr<TEvent> wakeEvent;
    std::exception_ptr pendingError;
    TGIFPainterHandler pendingNotification;
    TGIFPainterHandler startHandler;
    TGIFPainterHandler frameHandler;
    TGIFPainterHandler afterFrameHandler;
    TGIFPainterHandler loopHandler;
    TGIFPainterHandler endHandler;
    // Set when a pass ended before painting anything (its first frame is empty) and the run rests before
    // the next one: a caller waiting for the first frame must not wait for ever.
    std::atomic<bool> restingWithoutFrames_{false};

    bool detached_ = false;
    TColor backgroundColor_ = 0;
    std::int32_t waitMs_ = 0;
    // Where the target differs from the composition, in buffer coordinates: the area of the last frame
    // when it restored to background or to previous, and frame 0's area restored for a new pass. The next
    // composed paint copies them onto the target together with its own frame's area, each on its own, so
    // that two small areas far apart never cost the rectangle between them.
    std::vector<TRect> pendingAreas_;
    std::vector<TRect> paintAreas_;
    std::int32_t lastWaitMs_ = 0;
    std::uint32_t waitStartedAt_ = 0;
};

}  // namespace tarvo
