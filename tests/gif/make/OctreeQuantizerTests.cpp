// The octree palette: its keys and histogram, the pruning to an exact number of colours, and the k-means
// refinement.

#include <gtest/gtest.h>

#include <algorithm>

#include "gif/make/ColorHistogram.h"
#include "gif/make/OctreeQuantizer.h"
#include "gif/make/PaletteRefinement.h"
#include "gif/make/PicturePixels.h"
#include "tests/gif/make/ReductionPictures.h"

namespace tarvo::testing {
namespace {

TEST(OctreeKeys, InterleaveTheChannelsFromTheTopBitAndComeBack) {
    struct Case {
        Pixel colour;
        std::uint32_t key;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0},
        {{255, 255, 255}, 0xFFFFFF},
        {{128, 0, 0}, 4u << 21},  // level 0's child: red's top bit, then green's, then blue's
        {{0, 128, 0}, 2u << 21},
        {{0, 0, 128}, 1u << 21},
        {{1, 0, 0}, 4u},          // the last level's child
        {{0x81, 0x40, 0x01}, (4u << 21) | (2u << 18) | 5u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(octreeKeyOf(c.colour.red, c.colour.green, c.colour.blue), c.key);
        const TRGB back = colorOfOctreeKey(c.key);
        EXPECT_EQ(back.red, c.colour.red);
        EXPECT_EQ(back.green, c.colour.green);
        EXPECT_EQ(back.blue, c.colour.blue);
    }
}

TEST(ColorHistogram, CountsVisibleColoursWhateverTheOrderOfPixelsAndPictures) {
    const Pixel red{200, 0, 0}, blue{0, 0, 200}, hidden{0, 255, 0, 0};
    const auto one = pictureOf(3, 1, {red, blue, red}, TPixelFormat::pf32bit);
    const auto two = pictureOf(2, 2, {blue, hidden, hidden, red}, TPixelFormat::pf32bit);
    const auto twoReordered = pictureOf(2, 2, {red, hidden, blue, hidden}, TPixelFormat::pf32bit);

    TColorHistogram forward, backward;
    forward.add(TPicturePixels(*one));
    forward.add(TPicturePixels(*two));
    backward.add(TPicturePixels(*twoReordered));
    backward.add(TPicturePixels(*one));
    ASSERT_EQ(forward.colors().size(), 2u) << "the transparent green is not counted";
    EXPECT_EQ(forward.colors()[0].key, octreeKeyOf(0, 0, 200)) << "sorted by key";
    EXPECT_EQ(forward.colors()[0].count, 2u);
    EXPECT_EQ(forward.colors()[1].key, octreeKeyOf(200, 0, 0));
    EXPECT_EQ(forward.colors()[1].count, 3u);
    EXPECT_TRUE(forward.anyTransparent());
    ASSERT_EQ(backward.colors().size(), forward.colors().size());
    for (std::size_t i = 0; i < forward.colors().size(); ++i) {
        EXPECT_EQ(backward.colors()[i].key, forward.colors()[i].key);
        EXPECT_EQ(backward.colors()[i].count, forward.colors()[i].count);
    }
}

TEST(PaletteRefinement, MovesEachColourToTheMeanOfWhatIsNearestAndStopsWhenNothingMoves) {
    // Greys 0, 10, 200, 250 once each, palette 0 and 128. Pass 1: 0 and 10 are nearest to 0, 200 and 250
    // to 128 (72 and 122 away, against 200 and 250), so the palette becomes 5 and 225. Pass 2 keeps the same
    // groups: nothing moves. A third colour that nothing is nearest to stays where it is.
    auto cluster = [](int grey) {
        const auto g = std::uint64_t(grey);
        return TColorCluster{1, g, g, g};
    };
    const std::vector<TColorCluster> clusters = {cluster(0), cluster(10), cluster(200), cluster(250)};
    TReductionPalette palette = {{0, 0, 0}, {128, 128, 128}, {0, 255, 0}};
    refinePalette(palette, clusters, 10);
    EXPECT_EQ(palette, (TReductionPalette{{5, 5, 5}, {225, 225, 225}, {0, 255, 0}}));

    TReductionPalette onePass = {{0, 0, 0}, {100, 100, 100}};
    refinePalette(onePass, clusters, 1);  // 0, 10 -> 0; 200, 250 -> 100: one pass gives 5 and 225 too
    EXPECT_EQ(onePass, (TReductionPalette{{5, 5, 5}, {225, 225, 225}}));
}

TEST(PaletteRefinement, AFrequentColourPullsLessThanItsCount) {
    // Grey 0 nine times and grey 100 once: the plain mean would be 10. Weighted count^0.75 each, they pull
    // 9^0.75 = 5.196 against 1, so the mean is 100 / 6.196 = 16.14 -> 16.
    const std::vector<TColorCluster> clusters = {{9, 0, 0, 0}, {1, 100, 100, 100}};
    TReductionPalette palette = {{50, 50, 50}};
    refinePalette(palette, clusters, 1);
    EXPECT_EQ(palette, (TReductionPalette{{16, 16, 16}}));
}

TEST(OctreeQuantizer, GivesExactlyTheColoursAskedForWhenThePictureHasMore) {
    const auto picture = pictureOf(64, 64, gradientPixels());  // 4096 colours
    TOctreeQuantizer quantizer;
    quantizer.add(TPicturePixels(*picture));
    for (const int colors : {1, 2, 3, 7, 9, 16, 100, 255, 256}) {
        const TReductionPalette palette = quantizer.palette(colors);
        EXPECT_EQ(palette.size(), std::size_t(colors)) << colors << " colours";
    }
}

TEST(OctreeQuantizer, TwoClumpsOfColoursBecomeTheirMeans) {
    // 16 reds around (230, 20, 20) and 16 blues around (20, 20, 230), each clump's shades summing to its
    // centre: two colours are the two centres.
    std::vector<Pixel> pixels;
    for (int i = 0; i < 16; ++i) {
        const auto d = std::uint8_t(i % 4), e = std::uint8_t(i / 4);
        pixels.push_back({std::uint8_t(228 + d), std::uint8_t(18 + e), 20});
        pixels.push_back({20, std::uint8_t(18 + e), std::uint8_t(228 + d)});
    }
    // Shades 228..231 and 18..21 have means 229.5 and 19.5: rounded, 230 and 20.
    const auto picture = pictureOf(8, 4, pixels);
    TOctreeQuantizer quantizer;
    quantizer.add(TPicturePixels(*picture));
    TReductionPalette palette = quantizer.palette(2);
    std::sort(palette.begin(), palette.end(), [](const auto& a, const auto& b) { return a.red < b.red; });
    EXPECT_EQ(palette, (TReductionPalette{{20, 20, 230}, {230, 20, 20}}));
}

}  // namespace
}  // namespace tarvo::testing
