// Loads arbitrary bytes as a GIF, copies the image and reads every frame of both back. Damaged input
// must end in the engine's warnings and errors, never in a crash, a hang or a read past a buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

// Touches every pixel and colour lookup so that a buffer shorter than it claims shows up.
unsigned readBack(tarvo::TGIFImage& image) {
    unsigned sum = 0;
    for (int i = 0; i < image.frames().count(); ++i) {
        tarvo::TGIFSubImage& frame = *image.frames().frame(i);
        if (frame.empty()) continue;
        const std::uint8_t* pixels = frame.pixels();
        for (std::int64_t p = 0; p < frame.pixelCount(); p += 97) sum += pixels[p];
        sum += pixels[frame.pixelCount() - 1];
        tarvo::TGIFColorMap& colors = frame.activeColorMap();
        if (colors.count() > 0) sum += colors.colorAt(pixels[0] % colors.count());
    }
    return sum;
}

}  // namespace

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
    try {
        tarvo::TGIFImage copy;
        copy.assign(&image);
        sink = sink + readBack(copy);
    } catch (const tarvo::Exception&) {
    }
    static_cast<void>(sink);
    return 0;
}
