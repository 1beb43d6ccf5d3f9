// Plays arbitrary bytes as an animation through the image's own draw call: threaded painters and
// painters without thread, every paint flag, any animation speed, canvases smaller and larger than the
// image, and stops from outside while a painter waits. Damaged input must end in the engine's warnings
// and errors (painter errors reach the application's error handler), never in a crash, a hang, a read
// past a buffer, or a painter left behind.
//
// The input starts with four setting bytes; the rest is the GIF:
//   0, 1  paint flags, little-endian (bits beyond the defined flags are ignored)
//   2     animation speed, signed (see speedFor)
//   3     bits 0-5: the larger canvas exceeds the image by 1 + this many pixels each way
//         bit 6:    draw into an unscaled rectangle of the image's size that hangs off the canvas's
//                   top-left corner, instead of into the whole canvas
//         bit 7:    paint on a background colour of our own instead of the GIF's
// fuzz/run.sh seeds it with the corpus files behind a few such prefixes.
//
// Each input is played twice: over a canvas of half the image's size with the flags as given, then over
// the larger canvas with pfTile and pfTransparent flipped. A play ends after two passes or MaxPaints
// paints, whichever comes first, or when its painter sits idle (waiting out a delay, holding a frame at
// speed 0, resting without frames): then it is stopped as a user closing the window would stop it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/render/DrawingEntry.h"
#include "gif/render/Painter.h"
#include "gif/session/EngineSession.h"
#include "platform/core/ApplicationError.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Streams.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

using namespace tarvo;

constexpr std::size_t SettingBytes = 4;
constexpr TGIFPaintFlags AllFlags = 0x07FF;

// Screens wider or taller than this are only loaded, as are frames of more pixels than MaxFramePixels:
// with the larger canvas (at most 64 pixels more each way) every buffer of a play stays under about
// 1.2 Mpix, so a run spends its time on the painter's logic rather than on copying pixels.
constexpr int MaxScreenSide = 1024;
constexpr std::int64_t MaxFramePixels = std::int64_t{1} << 20;

// Enough paints for every disposal to follow every other one and for a second pass to begin.
constexpr int MaxPaints = 10;
constexpr int MaxPasses = 2;
// Turns of the main thread's pump (about a millisecond each for a threaded painter) without any handed
// over call before a threaded painter is taken to be waiting and is stopped.
constexpr int IdleTurnsBeforeStop = 8;
// Message dispatches without a paint (one per wait, of at least a millisecond) before a painter without
// thread is sent a quit message.
constexpr int IdleDispatchesBeforeQuit = 3;

struct Settings {
    TGIFPaintFlags flags = 0;
    std::int8_t speedByte = 0;
    int extra = 1;
    bool hangingRect = false;
    bool ownBackground = false;
};

Settings settingsFrom(const std::uint8_t* data) {
    Settings settings;
    settings.flags = static_cast<TGIFPaintFlags>((data[0] | (data[1] << 8)) & AllFlags);
    settings.speedByte = static_cast<std::int8_t>(data[2]);
    settings.extra = 1 + (data[3] & 0x3F);
    settings.hangingRect = (data[3] & 0x40) != 0;
    settings.ownBackground = (data[3] & 0x80) != 0;
    return settings;
}

// A threaded painter takes a negative speed (never waits) or 0 (holds the first frame until stopped) as
// it is; a positive byte p is p percent when even (real waits, which the idle rule cuts short) and
// p << 24 percent when odd (waits that round to nothing). A painter without thread waits out every
// delay inside the draw call, 12 s per frame at speeds of 0 and below, so it always gets the latter.
std::int32_t speedFor(std::int8_t byte, bool threaded) {
    if (threaded && byte <= 0) return byte;
    if (threaded && byte % 2 == 0) return byte;
    return std::int32_t((byte & 0x7F) | 1) << 24;
}

// What the one play in progress has seen; the image's handlers and the message pump write it, on the
// main thread only.
struct PlayState {
    int paints = 0;
    int passes = 0;
    int idleDispatches = 0;
    TGIFPainter* unthreaded = nullptr;  // the painter without thread playing inside the draw call
    std::vector<std::exception_ptr> errors;
};

PlayState* currentPlay = nullptr;

// Painter errors are expected from damaged input as long as they are the engine's own.
void onApplicationError(std::exception_ptr error) {
    if (currentPlay) currentPlay->errors.push_back(error);
}

void checkErrors(const PlayState& play) {
    for (const std::exception_ptr& error : play.errors) {
        try {
            std::rethrow_exception(error);
        } catch (const Exception&) {
        } catch (const std::exception& other) {
            std::fprintf(stderr, "painter error outside the engine's errors: %s\n", other.what());
            std::abort();
        } catch (...) {
            std::fprintf(stderr, "painter error of no known type\n");
            std::abort();
        }
    }
}

// A painter without thread dispatches the thread's messages while it waits: the calls worker threads
// handed over, and the quit message that ends a play which has gone idle.
TPeekResult dispatchNext(int& exitCode) {
    if (checkSynchronize()) return TPeekResult::Dispatched;
    PlayState* play = currentPlay;
    if (!play) return TPeekResult::NoMessage;
    const bool resting = play->unthreaded && play->unthreaded->restingWithoutFrames();
    if (resting || ++play->idleDispatches >= IdleDispatchesBeforeQuit) {
        exitCode = 0;
        return TPeekResult::Quit;
    }
    return TPeekResult::NoMessage;
}

// The painter hands the quit back for the application's own loop; there is none here.
void postQuit(int) {}

// Stops the draw painter if there is one; it detaches in a call it hands to this thread.
void requestDrawPainterStop(TGIFImage& image) {
    auto locked = image.painterList.lock();
    if (image.drawPainter) image.drawPainter->requestStop();
}

bool playable(TGIFImage& image) {
    if (image.width() > MaxScreenSide || image.height() > MaxScreenSide) return false;
    for (const TGIFSubImage& frame : image.frames())
        if (frame.pixelCount() > MaxFramePixels) return false;
    return true;
}

void drawIgnoringErrors(TGIFImage& image, TCanvas& canvas, const TRect& rect) {
    try {
        image.draw(canvas, rect);
    } catch (const Exception&) {
        // A frame without any colour table cannot be drawn; the play goes on without it.
    }
}

// Whether a draw call now shows the composition as it stands rather than starting another painter.
bool showsComposition(const TGIFImage& image, TGIFPaintFlags flags) {
    return image.drawing.compositeBitmap && !(flags & pfDirect);
}

void play(TGIFImage& image, const Settings& settings, TGIFPaintFlags flags, bool larger) {
    const int width = image.width();
    const int height = image.height();
    const int canvasWidth = larger ? width + settings.extra : std::max(1, width / 2);
    const int canvasHeight = larger ? height + settings.extra : std::max(1, height / 2);
    TBitmap target;
    target.setPixelFormat(TPixelFormat::pf32bit);
    target.setSize(canvasWidth, canvasHeight);
    TCanvas& canvas = target.canvas();
    canvas.brushColor = rgb(0x40, 0x80, 0xC0);
    canvas.fillRect({0, 0, canvasWidth, canvasHeight});
    const int hang = settings.extra / 2;
    const TRect rect = settings.hangingRect ? TRect{-hang, -hang, width - hang, height - hang}
                                            : TRect{0, 0, canvasWidth, canvasHeight};

    const bool threaded = (flags & pfThreaded) != 0;
    image.paintFlags = flags;
    image.animationSpeed = speedFor(settings.speedByte, threaded);
    image.paintBackground = settings.ownBackground ? rgb(0x20, 0xA0, 0x60) : NoBackground;

    PlayState state;
    currentPlay = &state;
    // The painter's copies of the handlers die with it: once the token has expired, its thread is gone.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> painterToken = token;
    image.startHandler = [&state, token = std::move(token)](TGIFPainter& painter) {
        if (!painter.hasThread()) state.unthreaded = &painter;
    };
    image.afterFrameHandler = [&state](TGIFPainter& painter) {
        state.idleDispatches = 0;
        if (++state.paints >= MaxPaints) painter.requestStop();
    };
    image.loopHandler = [&state](TGIFPainter& painter) {
        if (++state.passes >= MaxPasses) painter.requestStop();
    };

    // A painter without thread plays to its end in here; a threaded one has painted its first frame (or
    // rests, or has ended) when this returns, unless it paints directly.
    drawIgnoringErrors(image, canvas, rect);
    state.unthreaded = nullptr;
    // The painter has its own copies; the image's would keep the token alive.
    image.startHandler = nullptr;
    image.afterFrameHandler = nullptr;
    image.loopHandler = nullptr;

    int idleTurns = 0;
    int shownPaints = state.paints;
    while (image.drawPainter) {
        if (checkSynchronize(1)) {
            idleTurns = 0;
            // The composition as it stands, drawn again while the painter goes on.
            if (state.paints != shownPaints && showsComposition(image, flags)) {
                shownPaints = state.paints;
                drawIgnoringErrors(image, canvas, rect);
            }
            continue;
        }
        const auto* painter = dynamic_cast<const TGIFPainter*>(image.drawPainter);
        if (++idleTurns >= IdleTurnsBeforeStop || (painter && painter->restingWithoutFrames()))
            requestDrawPainterStop(image);
    }
    // The thread returns from handing over its detach and then deletes the painter.
    while (!painterToken.expired()) checkSynchronize(1);

    // An ended animation shows its last composition; then the next play starts from scratch.
    if (showsComposition(image, flags)) drawIgnoringErrors(image, canvas, rect);
    haltDrawPainter(image);
    currentPlay = nullptr;
    checkErrors(state);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const TGIFEngineSession session;
    setApplicationErrorHandler(onApplicationError);
    setMessagePump({dispatchNext, postQuit});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < SettingBytes) return 0;
    const Settings settings = settingsFrom(data);
    TMemoryStream stream(std::vector<std::uint8_t>(data + SettingBytes, data + size));
    TGIFImage image;
    image.warningHandler = [](TObject&, int, const std::string&) {};
    try {
        image.loadFromStream(stream);
    } catch (const Exception&) {
        // What was read before the failure stays in the image and is played.
    }
    if (!playable(image)) return 0;
    play(image, settings, settings.flags, false);
    play(image, settings, static_cast<TGIFPaintFlags>(settings.flags ^ (pfTile | pfTransparent)), true);
    return 0;
}
