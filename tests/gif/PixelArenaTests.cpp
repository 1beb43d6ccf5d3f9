// The memory that the frames of a load take their pixels from: slices of shared blocks must never
// overlap, and must live as long as the frames holding them, whatever becomes of the arena and the other frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/PixelArena.h"
#include "platform/core/Streams.h"
#include "tests/support/GifBuilder.h"

namespace tarvo::testing {
namespace {

// Sizes that cross the point where slices begin, fill blocks unevenly and need a block of their own.
const std::size_t sliceSizes[] = {100'000, 700'000, 1, 333'333, 3'000'000, 64, 5'000'000, 12'345, 9'000'000, 77};

TEST(PixelArena, SlicesNeitherOverlapNorDieWithTheArena) {
    std::vector<FramePixels> slices;
    {
        PixelArena arena;
        for (int round = 0; round < 3; ++round)
            for (const std::size_t size : sliceSizes) slices.push_back(arena.take(size));
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const std::size_t size = sliceSizes[i % std::size(sliceSizes)];
            std::fill_n(slices[i].get(), size, static_cast<std::uint8_t>(i + 1));
        }
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        SCOPED_TRACE(i);
        const std::size_t size = sliceSizes[i % std::size(sliceSizes)];
        const std::uint8_t* pixels = slices[i].get();
        EXPECT_EQ(std::count(pixels, pixels + size, static_cast<std::uint8_t>(i + 1)), std::ptrdiff_t(size));
    }
}

// Enough frames that later ones come from shared blocks. Once the load is over its arena is gone, and
// once every other frame is deleted, the last one alone holds its block: its pixels stay as decoded.
TEST(PixelArena, AFrameKeepsItsPixelsWhenTheLoadAndTheOtherFramesAreGone) {
    GifBuilder builder;
    builder.header().screen(700, 700).globalColors({{0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {7, 7, 7}});
    std::vector<Bytes> drawn;
    for (int i = 0; i < 8; ++i) {
        Bytes indices(700 * 700);
        for (std::size_t p = 0; p < indices.size(); ++p) indices[p] = static_cast<std::uint8_t>((p / 700 + i) % 4);
        builder.image(0, 0, 700, 700).pixels(indices);
        drawn.push_back(indices);
    }
    TMemoryStream stream(builder.trailer().bytes());
    TGIFImage image;
    image.loadFromStream(stream);
    ASSERT_EQ(image.frames().count(), 8);
    image.frames().deleteAt(7);
    for (int i = 0; i < 6; ++i) image.frames().deleteAt(0);
    ASSERT_EQ(image.frames().count(), 1);

    const TGIFSubImage& kept = *image.frames().frame(0);
    EXPECT_EQ(Bytes(kept.pixels(), kept.pixels() + kept.pixelCount()), drawn[6]);
}

}  // namespace
}  // namespace tarvo::testing
