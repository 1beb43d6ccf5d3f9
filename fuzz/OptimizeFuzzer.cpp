// Loads arbitrary bytes as a GIF and optimises it: a load that throws keeps the frames read before, on the
// screen its header declared, and that model is optimised too. One the writer refuses must fail to optimise
// only as saving it fails. An image the writer takes as it was loaded, and reads back, must, once
// optimised, be written without complaint, load back without a warning, and show the viewer what it shows
// written as it was: the same screen size and, frame by frame, the same pictures for the same time (a run of
// equal pictures counts as one, its delays added up, since the optimiser merges such frames). What the viewer
// shows is the optimiser's own picture of it (ShownScreens), which the tests hold to the engine's compositor.
// Anything else ends the run with a message saying what differed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/Optimize.h"
#include "gif/make/ScreenStates.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

using namespace tarvo;

// Images whose frames hold more pixels than this together are only loaded (see SaveFuzzer.cpp), and the
// pictures kept for the comparison hold at most as many pixels again.
constexpr std::int64_t MaxPixels = std::int64_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "optimize_fuzzer: %s\n", what.c_str());
    std::abort();
}

// A load cut short leaves the screen as its header says, while a reader of the written file grows it to the
// frames: the image shown then is not the one optimised.
bool framesFitScreen(const TGIFImage& image) {
    for (const TGIFSubImage& frame : image.frames()) {
        if (frame.left() + frame.width() > image.width() || frame.top() + frame.height() > image.height()) return false;
    }
    return true;
}

std::int64_t framePixels(const TGIFImage& image) {
    std::int64_t pixels = 0;
    for (const TGIFSubImage& frame : image.frames()) pixels += std::int64_t(frame.width()) * frame.height();
    return pixels;
}

bool writes(TGIFImage& image, TMemoryStream& stream) {
    try {
        image.saveToStream(stream);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool readsBack(TMemoryStream& stream, TGIFImage& image) {
    image.warningHandler = [](TObject&, int, const std::string&) {};
    stream.setPosition(0);
    try {
        image.loadFromStream(stream);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// A picture the viewer shows and how long it stays: runs of equal pictures joined.
struct Showing {
    Screen picture;
    std::int64_t delay;
};

std::int64_t delayOf(const TGIFSubImage& frame) { return playedControl(frame).delay; }

std::vector<Showing> showingsOf(const TGIFImage& image) {
    std::vector<Showing> showings;
    ShownScreens screens(image);
    while (screens.advance()) {
        const Screen& shown = screens.shown();
        const std::int64_t delay = delayOf(*image.frames().frame(screens.frameIndex()));
        if (!showings.empty() && showings.back().picture.sameAs(shown, shown.whole()))
            showings.back().delay += delay;
        else
            showings.push_back({shown, delay});
    }
    return showings;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const TGIFEngineSession session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream input(std::vector<std::uint8_t>(data, data + size));
    TGIFImage image;
    image.warningHandler = [](TObject&, int, const std::string&) {};
    try {
        image.loadFromStream(input);
    } catch (const Exception&) {
        // What was read before the failure stays in the image, and is what gets optimised.
    }
    if (framePixels(image) > MaxPixels) return 0;
    // The optimiser is not asked to mend what the writer refuses (it is only optimised, which must fail as
    // saving does), nor an image whose screen its own data does not pay for (a load cut short is not held to
    // the pixel budget's final check; written, it is): the optimiser's screens would cost what the screen
    // claims. What the optimised image shows is held to what the image shows written as it is: the writer,
    // not the optimiser, decides what becomes of a damaged model (extensions cut off before an image join it).
    TMemoryStream original;
    TGIFImage written;
    if (!writes(image, original)) {
        try {
            optimizeImage(image);
        } catch (const GIFException& error) {
            if (error.message() != msg::NoColorTable) fail("optimising failed: " + error.message());
        }
        return 0;
    }
    if (!readsBack(original, written)) return 0;
    const std::int64_t screenArea = std::int64_t(written.width()) * written.height();
    const bool fits = framesFitScreen(image);
    const bool compare = fits && screenArea * std::max(playedFrameCount(written), 1) <= MaxPixels;
    const std::vector<Showing> before = compare ? showingsOf(written) : std::vector<Showing>{};
    const int width = written.width();
    const int height = written.height();

    try {
        optimizeImage(image);
    } catch (const Exception& error) {
        fail("optimising failed: " + error.message());
    }
    TMemoryStream optimized;
    try {
        image.saveToStream(optimized);
    } catch (const Exception& error) {
        fail("the optimised image cannot be written: " + error.message());
    }
    TGIFImage reloaded;
    std::string warnings;
    reloaded.warningHandler = [&warnings](TObject&, int, const std::string& message) { warnings += "\n  " + message; };
    optimized.setPosition(0);
    try {
        reloaded.loadFromStream(optimized);
    } catch (const Exception& error) {
        fail("what was written fails to load: " + error.message());
    }
    if (!warnings.empty()) fail("what was written loads with warnings:" + warnings);
    if (fits && (reloaded.width() != width || reloaded.height() != height))
        fail("the screen was " + std::to_string(width) + "x" + std::to_string(height) + ", now " +
             std::to_string(reloaded.width()) + "x" + std::to_string(reloaded.height()));
    if (!compare) return 0;

    const std::vector<Showing> after = showingsOf(reloaded);
    if (after.size() != before.size())
        fail("the viewer showed " + std::to_string(before.size()) + " pictures, now " + std::to_string(after.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!after[i].picture.sameAs(before[i].picture, before[i].picture.whole()))
            fail("picture " + std::to_string(i) + " differs");
        if (after[i].delay != before[i].delay)
            fail("picture " + std::to_string(i) + " showed for " + std::to_string(before[i].delay) + ", now " +
                 std::to_string(after[i].delay));
    }
    return 0;
}
