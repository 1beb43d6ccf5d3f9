// Loads arbitrary bytes as a GIF, copies the image, reads every frame of both back and draws the
// original: frame bitmaps plain and dithered, masks, and each frame through its mask onto a canvas.
// Damaged input must end in the engine's warnings and errors, never in a crash, a hang or a read past
// a buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Canvas.h"

namespace {

// Touches every pixel and colour lookup so that a buffer shorter than it claims shows up.
unsigned readBack(tarvo::TGIFImage& image) {
    unsigned sum = 0;
    for (tarvo::TGIFSubImage& frame : image.frames()) {
        if (frame.empty()) continue;
        const std::uint8_t* pixels = frame.pixels();
        for (std::int64_t p = 0; p < frame.pixelCount(); p += 97) sum += pixels[p];
        sum += pixels[frame.pixelCount() - 1];
        tarvo::TGIFColorMap& colors = frame.activeColorMap();
        if (colors.count() > 0) sum += colors.colorAt(pixels[0] % colors.count());
    }
    return sum;
}

// Frames larger than this are only loaded: building their bitmaps would spend the run on memcpy.
constexpr std::int64_t MaxDrawnPixels = 1 << 20;

void drawFrames(tarvo::TGIFImage& image, bool dithered) {
    image.paintFlags = dithered ? tarvo::TGIFPaintFlags(image.paintFlags | tarvo::pfDither) & ~tarvo::pfAutoDither
                                : tarvo::TGIFPaintFlags(image.paintFlags & ~tarvo::pfDither);
    tarvo::TBitmap target;
    target.setSize(48, 32);
    for (int i = 0; i < image.frames().count(); ++i) {
        tarvo::TGIFSubImage& frame = *image.frames().frame(i);
        if (frame.pixelCount() > MaxDrawnPixels) continue;
        try {
            frame.releaseFrameBitmap();
            frame.releaseMask();
            tarvo::hasFrameMask(frame);
            tarvo::drawFrame(frame, target.canvas(), {0, 0, 48, 32}, true, (i & 1) != 0);
        } catch (const tarvo::Exception&) {
            // A frame without any colour table cannot be drawn; the next one may be.
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const tarvo::TGIFEngineSession session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo::TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    tarvo::TGIFImage image;
    image.warningHandler = [](tarvo::TObject&, int, const std::string&) {};
    try {
        image.loadFromStream(stream);
    } catch (const tarvo::Exception&) {
        // What was read before the failure stays in the image and is exercised below.
    }
    volatile unsigned sink = readBack(image);
    drawFrames(image, false);
    drawFrames(image, true);
    try {
        tarvo::TGIFImage copy;
        copy.assign(&image);
        sink = sink + readBack(copy);
    } catch (const tarvo::Exception&) {
    }
    static_cast<void>(sink);
    return 0;
}
