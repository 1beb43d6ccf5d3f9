#include "tests/support/HostileGifs.h"

#include <stdexcept>

namespace tarvo::testing {

namespace {

const std::vector<Rgb> twoColors{{0, 0, 0}, {255, 255, 255}};

// One pixel of index 0 as image data.
GifBuilder& onePixel(GifBuilder& gif) { return gif.pixels(Bytes{0}, {.minCodeSize = 2}); }

}  // namespace

std::vector<HostileGif> hostileGifs() {
    std::vector<HostileGif> cases;
    {
        // Filled with the transparent index before decoding: 4 GiB of writes for one byte of data.
        GifBuilder gif;
        gif.header().screen(1, 1).globalColors(twoColors).graphicControl({.transparentIndex = 1});
        gif.image(0, 0, 65535, 65535);
        cases.push_back({"OneFrameOf65535SquaredWithATransparentIndex", onePixel(gif).trailer().bytes(), 0});
    }
    {
        GifBuilder gif;
        gif.header().screen(16384, 16384).globalColors(twoColors);
        for (int i = 0; i < 100; ++i) {
            gif.graphicControl({.transparentIndex = 1}).image(0, 0, 16384, 16384);
            onePixel(gif);
        }
        cases.push_back({"AHundredFramesOf16384Squared", gif.trailer().bytes(), 0});
    }
    {
        // Every frame is tiny; the composite bitmap and the painter's buffers take the screen's size.
        GifBuilder gif;
        gif.header().screen(65535, 65535).globalColors(twoColors).netscapeLoop(0);
        for (int i = 0; i < 2; ++i) {
            gif.graphicControl({.delay = 10}).image(0, 0, 1, 1);
            onePixel(gif);
        }
        cases.push_back({"TwoPixelFramesOnA65535SquaredScreen", gif.trailer().bytes(), 2});
    }
    {
        GifBuilder gif;
        gif.header().screen(65535, 65535).globalColors(twoColors).image(0, 0, 0, 0);
        cases.push_back({"AFrameWithoutAreaTakesAHugeScreensSize", onePixel(gif).trailer().bytes(), 0});
    }
    {
        GifBuilder gif;
        gif.header().screen(1, 1).globalColors(twoColors).image(0, 0, 32768, 32768, {.interlaced = true});
        cases.push_back({"AnInterlacedGigapixelFrame", onePixel(gif).trailer().bytes(), 0});
    }
    {
        // Each frame is within the base allowance on its own, the third takes the sum past it.
        GifBuilder gif;
        gif.header().screen(700, 700).globalColors(twoColors);
        for (int i = 0; i < 3; ++i) onePixel(gif.image(0, 0, 700, 700));
        cases.push_back({"FramesThatFitOneByOneButNotTogether", gif.trailer().bytes(), 2});
    }
    {
        // Two pixels far apart stretch the screen to their corners.
        GifBuilder gif;
        gif.header().screen(1, 1).globalColors(twoColors);
        onePixel(gif.image(0, 0, 1, 1));
        onePixel(gif.image(65000, 65000, 1, 1));
        cases.push_back({"FramesFarApartStretchTheScreen", gif.trailer().bytes(), 2});
    }
    return cases;
}

HostileGif hostileGif(std::string_view name) {
    for (HostileGif& gif : hostileGifs())
        if (gif.name == name) return gif;
    throw std::invalid_argument("no hostile GIF named " + std::string(name));
}

Bytes withFirstFrameDeclaring(const Bytes& gif, std::uint16_t width, std::uint16_t height, bool interlaced) {
    // Past the signature, the screen descriptor and the global colour table, then block by block.
    std::size_t at = 13;
    if (gif.size() > 10 && (gif[10] & 0x80)) at += std::size_t(3) << ((gif[10] & 7) + 1);
    while (at < gif.size()) {
        if (gif[at] == 0x21) {
            at += 2;
            while (at < gif.size() && gif[at] != 0) at += std::size_t(gif[at]) + 1;
            ++at;
        } else if (gif[at] == 0x2C && at + 10 <= gif.size()) {
            Bytes mutated = gif;
            mutated[at + 5] = static_cast<std::uint8_t>(width);
            mutated[at + 6] = static_cast<std::uint8_t>(width >> 8);
            mutated[at + 7] = static_cast<std::uint8_t>(height);
            mutated[at + 8] = static_cast<std::uint8_t>(height >> 8);
            mutated[at + 9] = static_cast<std::uint8_t>(interlaced ? mutated[at + 9] | 0x40 : mutated[at + 9] & ~0x40);
            return mutated;
        } else {
            break;
        }
    }
    throw std::invalid_argument("no image descriptor found");
}

}  // namespace tarvo::testing
