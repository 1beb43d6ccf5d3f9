#pragma once

// Playing an image through the engine's own draw call, headless, and collecting what each frame paint
// composed: the real painter path, threads, passes, paint flags and timing included. `gifrender compose` and
// `gifrender play`, the conformance tests of composed frames and the compose benchmarks use it. To compose
// frames on the calling thread without any of that, step a TGIFFrameComposer (FrameComposer.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Types.h"

namespace tarvo {

struct ComposeOptions {
    // The colour the canvas is filled with before the image is drawn on it; also the image's paint
    // background, so that restoring to background shows the colour composed on.
    TColor background = rgb(0x80, 0x80, 0x80);
    // Replaces the image's paint flags when given.
    std::optional<TGIFPaintFlags> flags;
    // At most this many passes over the frames (the file's loop count may end the run sooner); 1 clears
    // pfRepeat. 0: no limit of passes.
    int passes = 1;
    // Stop once this many frames have been painted; 0: no limit.
    int frameLimit = 0;
    // The image's animation speed for the run: negative never waits.
    std::int32_t speed = -1;
    // Copy the composed picture into each ComposedFrame (costly for big images played at real speed).
    bool capturePixels = true;
};

// What one frame paint left: the composed picture of the image's full size.
struct ComposedFrame {
    int paint = 0;           // counts paints from 0
    int index = 0;           // the frame painted (the painter's current frame)
    PlayedControl played;    // how the frame plays (playedControl, gif/Extensions.h)
    int computedWaitMs = 0;  // the wait the painter computed before this paint; 0 for a still image
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // rows top first, red, green, blue per pixel (when captured)
    // The composed picture itself, for the length of the sink's call only.
    const TBitmap* picture = nullptr;
    // The parts of the picture this paint changed (the painter's lastPaintAreas, within the picture);
    // outside them the picture is what the previous paint left. The whole picture for a run's first paint
    // and for a still image.
    std::vector<TRect> changed;
};

using ComposedFrameSink = std::function<void(const ComposedFrame&)>;

// Draws the image with image.draw() onto a 32-bit canvas of its size filled with the background, with a
// threaded painter when the flags ask for one, and runs the main thread's queued calls until the painter
// has ended and its thread has let it go; so it must be called on the main thread. The sink hears of every
// paint on the main thread, right after it. A still image (one frame, or pfAnimate clear) is drawn directly
// and reported once, from the canvas.
// For the length of a run the application's error handler is this function's own (none afterwards): an
// error that ended the painter's run, the sink's own included, is thrown again here once the run is over.
// The image keeps the settings the run gave it; its afterFrameHandler and loopHandler are emptied.
void composeFrames(TGIFImage& image, const ComposeOptions& options, const ComposedFrameSink& sink);

}  // namespace tarvo
