#pragma once

// The composing runs that compose_bench and frame_cost_bench time: the engine playing a file through its
// draw call as `gifrender compose` does, the same play without the per-frame notification, the same pass
// stepped through on the calling thread by the library's frame composer, and the plain
// compositor of GiflibCompositor.h over giflib's DGifSlurp output. Each decodes the file inside the timing,
// as a viewer that opens and plays it does.

#include <gif_lib.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/GiflibCompositor.h"
#include "bench/GiflibMemory.h"
#include "gif/GIFImage.h"
#include "gif/render/FrameComposer.h"
#include "gif/render/PaintedFrames.h"
#include "platform/core/Streams.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace tarvo::bench {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t ComposeBackground = 0x808080;  // as 0x00RRGGBB

// Every run feeds a value of its result in here, so that none of them can be dropped.
inline volatile std::uint64_t composeChecksum = 0;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// FNV-1a over red, green, blue bytes, the same for both sides whatever their pixel layout.
struct FrameHash {
    std::uint64_t value = 14695981039346656037ull;
    void add(std::uint8_t byte) { value = (value ^ byte) * 1099511628211ull; }
};

struct ComposeRun {
    int frames = 0;
    double seconds = 0;
    std::vector<std::uint64_t> hashes;  // only when asked for
};

inline void loadEngine(TGIFImage& image, const std::vector<std::uint8_t>& bytes) {
    // The plain build, whatever the screen: this measures composing, not the ditherer.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfDither);
    TMemoryStream stream(bytes);
    image.loadFromStream(stream);
}

// As `gifrender compose` plays, told of each frame: passes 1 clears pfRepeat, 0 lets the file's loop
// count end the run.
inline ComposeRun composeWithEngine(const std::vector<std::uint8_t>& bytes, bool hash, int passes = 1) {
    const auto start = Clock::now();
    TGIFImage image;
    loadEngine(image, bytes);
    ComposeOptions options;
    options.background = rgb(0x80, 0x80, 0x80);
    options.flags = image.paintFlags;
    options.capturePixels = hash;
    options.passes = passes;
    ComposeRun run;
    composeFrames(image, options, [&run, hash](const ComposedFrame& frame) {
        ++run.frames;
        if (!hash) return;
        FrameHash h;
        for (const std::uint8_t byte : frame.rgb) h.add(byte);
        run.hashes.push_back(h.value);
    });
    run.seconds = secondsSince(start);
    return run;
}

// The same play without the per-frame notification that composeFrames needs to see each frame: one call
// handed to the main thread per frame instead of two. It counts nothing; the frames are those the notified
// run counted.
inline double drawUnobserved(const std::vector<std::uint8_t>& bytes, int passes = 1) {
    const auto start = Clock::now();
    TGIFImage image;
    loadEngine(image, bytes);
    const int width = image.width(), height = image.height();
    TBitmap bitmap;
    bitmap.setSize(width, height);
    bitmap.canvas().brushColor = rgb(0x80, 0x80, 0x80);
    bitmap.canvas().fillRect({0, 0, width, height});
    if (passes == 1) image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfRepeat);
    image.animationSpeed = -1;
    image.paintBackground = rgb(0x80, 0x80, 0x80);
    image.draw(bitmap.canvas(), {0, 0, width, height});
    while (image.drawPainter) checkSynchronize(10);
    const double seconds = secondsSince(start);
    composeChecksum =
        composeChecksum + (image.drawing.compositeBitmap ? image.drawing.compositeBitmap->scanLine(0)[0] : 0u);
    return seconds;
}

// The same pass stepped through frame by frame on this thread (TGIFFrameComposer): no painter thread, no
// hand-offs, the same compositing. It counts nothing; the frames are those the notified run counted.
inline double composeStepped(const std::vector<std::uint8_t>& bytes) {
    const auto start = Clock::now();
    TGIFImage image;
    loadEngine(image, bytes);
    TGIFFrameComposer composer(image, rgb(0x80, 0x80, 0x80));
    while (composer.next()) {
    }
    const double seconds = secondsSince(start);
    composeChecksum = composeChecksum + (composer.picture().empty() ? 0u : composer.picture().scanLine(0)[0]);
    return seconds;
}

// giflib decodes, the plain compositor composes one pass.
inline ComposeRun composeWithReference(const std::vector<std::uint8_t>& bytes, bool hash) {
    const auto start = Clock::now();
    GifFileType* gif = slurpWithGiflib(bytes);
    ComposeRun run;
    std::uint32_t middle = 0;
    composeGiflibFrames(gif, ComposeBackground, [&](const GiflibFrame& frame) {
        ++run.frames;
        middle = frame.screen[frame.screen.size() / 2];
        if (!hash) return;
        // Untimed use only: the hashing run is not one of the measured rounds.
        FrameHash h;
        for (const std::uint32_t pixel : frame.screen) {
            h.add(std::uint8_t(pixel >> 16));
            h.add(std::uint8_t(pixel >> 8));
            h.add(std::uint8_t(pixel));
        }
        run.hashes.push_back(h.value);
    });
    run.seconds = secondsSince(start);
    composeChecksum = composeChecksum + middle;
    int error = 0;
    DGifCloseFile(gif, &error);
    return run;
}

}  // namespace tarvo::bench
