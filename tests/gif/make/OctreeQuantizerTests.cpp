// The octree palette: its keys and histogram, the tree of its clusters, the pruning to an exact number of
// colours, and the k-means refinement.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "gif/make/ColorHistogram.h"
#include "gif/make/OctreeQuantizer.h"
#include "gif/make/PaletteRefinement.h"
#include "gif/make/PicturePixels.h"
#include "tests/gif/make/ReductionPictures.h"

namespace tarvo::testing {
namespace {

TEST(OctreeKeys, InterleaveTheChannelsFromTheTopBitAndComeBack) {
    struct Case {
        Pixel color;
        std::uint32_t key;
    };
    // clang-format off
    const Case cases[] = {
        {{0, 0, 0}, 0},
        {{255, 255, 255}, 0xFFFFFF},
        {{128, 0, 0}, 4u << 21},  // level 0's child: red's top bit, then green's, then blue's
        {{0, 128, 0}, 2u << 21},
        {{0, 0, 128}, 1u << 21},
        {{1, 0, 0}, 4u},          // the last level's child
        {{0x81, 0x40, 0x01}, (4u << 21) | (2u << 18) | 5u},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(octreeKeyOf(c.color.red, c.color.green, c.color.blue), c.key);
        const TRGB back = colorOfOctreeKey(c.key);
        EXPECT_EQ(back.red, c.color.red);
        EXPECT_EQ(back.green, c.color.green);
        EXPECT_EQ(back.blue, c.color.blue);
    }
}

TEST(ColorHistogram, CountsVisibleColorsWhateverTheOrderOfPixelsAndPictures) {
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
    EXPECT_EQ(forward.colors()[0].key(), octreeKeyOf(0, 0, 200)) << "sorted by key";
    EXPECT_EQ(forward.colors()[0].count(), 2u);
    EXPECT_EQ(forward.colors()[1].key(), octreeKeyOf(200, 0, 0));
    EXPECT_EQ(forward.colors()[1].count(), 3u);
    EXPECT_TRUE(forward.anyTransparent());
    ASSERT_EQ(backward.colors().size(), forward.colors().size());
    for (std::size_t i = 0; i < forward.colors().size(); ++i) {
        EXPECT_EQ(backward.colors()[i].key(), forward.colors()[i].key());
        EXPECT_EQ(backward.colors()[i].count(), forward.colors()[i].count());
    }
}

TEST(ColorHistogram, AgreesWithAPlainCountOfEveryColor) {
    // Two pictures of many colours, some repeated and some transparent, spread over every bucket of the keys'
    // top bits and every low part.
    Sequence random(11);
    std::map<std::uint32_t, std::uint64_t> expected;
    std::vector<std::unique_ptr<TBitmap>> pictures;
    for (const auto& [width, height] : {std::pair{97, 61}, std::pair{40, 150}}) {
        std::vector<Pixel> pixels;
        for (int i = 0; i < width * height; ++i) {
            // A small set of colours now and then, so that counts above one occur.
            const bool common = random.next() < 64;
            Pixel p{random.next(), random.next(), random.next(), std::uint8_t(random.next() < 32 ? 0 : 255)};
            if (common) p = {std::uint8_t(p.red & 0x81), std::uint8_t(p.green & 0x18), 7, p.alpha};
            pixels.push_back(p);
            if (p.alpha >= 128) ++expected[octreeKeyOf(p.red, p.green, p.blue)];
        }
        pictures.push_back(pictureOf(width, height, pixels, TPixelFormat::pf32bit));
    }
    TColorHistogram histogram;
    for (const auto& picture : pictures) histogram.add(TPicturePixels(*picture));
    ASSERT_EQ(histogram.colors().size(), expected.size());
    std::size_t i = 0;
    for (const auto& [key, count] : expected) {
        ASSERT_EQ(histogram.colors()[i].key(), key) << "colour " << i;
        ASSERT_EQ(histogram.colors()[i].count(), count) << "colour " << i;
        ++i;
    }
}

TEST(ColorHistogram, ACountKeepsAKeyOf24BitsBesideACountOf40) {
    const TColorCount largest(0xFFFFFF, (std::uint64_t(1) << 40) - 1);
    EXPECT_EQ(largest.key(), 0xFFFFFFu);
    EXPECT_EQ(largest.count(), (std::uint64_t(1) << 40) - 1);
    const TColorCount black(0, 1);
    EXPECT_EQ(black.key(), 0u);
    EXPECT_EQ(black.count(), 1u);
}

// Single pixels of the given colours, as clusters.
std::vector<TColorCluster> clustersOf(const std::vector<Pixel>& colors) {
    std::vector<TColorCluster> clusters;
    for (const Pixel& c : colors) clusters.push_back({1, c.red, c.green, c.blue});
    return clusters;
}

TEST(ClusterTree, PartsClustersWhereTheirMeansFirstDifferAndLeavesOutChains) {
    // Black and (1, 0, 0) differ only in the last bit, white and (254, 255, 255) too: below the root, whose
    // children part at the top bits, each pair has one node, with nothing between. Given out of key order.
    const std::vector<TColorCluster> clusters = clustersOf({{255, 255, 255}, {0, 0, 0}, {254, 255, 255}, {1, 0, 0}});
    const TClusterTree tree(clusters);
    ASSERT_EQ(tree.nodes().size(), 3u);
    auto children = [&](std::size_t n) {
        std::vector<std::pair<bool, std::uint32_t>> found;
        for (const TClusterTree::Child child : tree.childrenOf(tree.nodes()[n]))
            found.push_back({child.isCluster(), child.index()});
        return found;
    };
    using Children = std::vector<std::pair<bool, std::uint32_t>>;
    EXPECT_EQ(children(0), (Children{{false, 1}, {false, 2}}));
    EXPECT_EQ(children(1), (Children{{true, 1}, {true, 3}})) << "black, then (1, 0, 0)";
    EXPECT_EQ(children(2), (Children{{true, 2}, {true, 0}})) << "(254, 255, 255), then white";
    EXPECT_EQ(tree.nodes()[0].parent, 0u) << "the root is its own parent";
    EXPECT_EQ(tree.nodes()[1].parent, 0u);
    EXPECT_EQ(tree.nodes()[2].parent, 0u);
    struct Box {
        std::size_t node;
        TReductionColor low, high;
    };
    for (const Box& box :
         {Box{0, {0, 0, 0}, {255, 255, 255}}, Box{1, {0, 0, 0}, {1, 0, 0}}, Box{2, {254, 255, 255}, {255, 255, 255}}}) {
        EXPECT_EQ(tree.nodes()[box.node].low, box.low) << "node " << box.node;
        EXPECT_EQ(tree.nodes()[box.node].high, box.high) << "node " << box.node;
    }
    EXPECT_EQ(tree.meanOf(3), (TReductionColor{1, 0, 0}));
}

TEST(ClusterTree, ClustersOfOneMeanAreChildrenSideBySide) {
    // Two clusters of mean (10, 10, 10) cannot be parted: they are the root's children with the third.
    const std::vector<TColorCluster> clusters = {{1, 10, 10, 10}, {3, 30, 30, 30}, {1, 200, 0, 0}};
    const TClusterTree tree(clusters);
    ASSERT_EQ(tree.nodes().size(), 1u);
    std::vector<std::uint32_t> found;
    for (const TClusterTree::Child child : tree.childrenOf(tree.nodes()[0])) {
        EXPECT_TRUE(child.isCluster());
        found.push_back(child.index());
    }
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0, 1, 2}));

    const std::vector<TColorCluster> alone = {{5, 50, 100, 150}};
    const TClusterTree single(alone);
    ASSERT_EQ(single.nodes().size(), 1u);
    ASSERT_EQ(single.childrenOf(single.nodes()[0]).size(), 1u);
    EXPECT_EQ(single.nodes()[0].low, (TReductionColor{10, 20, 30}));
}

// Lloyd's passes as they read, every cluster of one pixel looked at against every palette colour: with
// weights of one, the sums are whole numbers, exact in any order.
TReductionPalette refinedByFullSearch(TReductionPalette palette, const std::vector<Pixel>& colors, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<std::array<double, 4>> sums(palette.size());
        for (const Pixel& c : colors) {
            std::size_t best = 0;
            int bestDistance = INT32_MAX;
            for (std::size_t i = 0; i < palette.size(); ++i) {
                const int dr = c.red - palette[i].red, dg = c.green - palette[i].green, db = c.blue - palette[i].blue;
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) best = i, bestDistance = distance;
            }
            sums[best][0] += 1;
            sums[best][1] += c.red;
            sums[best][2] += c.green;
            sums[best][3] += c.blue;
        }
        bool moved = false;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (sums[i][0] == 0) continue;
            const TReductionColor mean = {std::uint8_t(std::lround(sums[i][1] / sums[i][0])),
                                          std::uint8_t(std::lround(sums[i][2] / sums[i][0])),
                                          std::uint8_t(std::lround(sums[i][3] / sums[i][0]))};
            moved |= mean != palette[i];
            palette[i] = mean;
        }
        if (!moved) break;
    }
    return palette;
}

TEST(PaletteRefinement, FindsTheNearestColorOfEveryClusterAsAFullSearchDoes) {
    Sequence random(21);
    std::vector<Pixel> scattered;
    for (int i = 0; i < 3000; ++i) scattered.push_back({random.next(), random.next(), random.next()});
    std::vector<Pixel> greys;  // half of them halfway between two palette colours below
    for (int v = 0; v < 256; ++v) greys.push_back(grey(v));
    auto randomPalette = [&](std::size_t size) {
        TReductionPalette palette(size);
        for (TReductionColor& color : palette) color = {random.next(), random.next(), random.next()};
        return palette;
    };
    TReductionPalette repeated = randomPalette(30);
    repeated.insert(repeated.end(), repeated.begin(), repeated.end());
    TReductionPalette everyTenthGreyDownwards;  // ties go to the lower index, the brighter grey
    for (int v = 250; v >= 0; v -= 10)
        everyTenthGreyDownwards.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    struct Case {
        const char* name;
        std::vector<Pixel> colors;
        TReductionPalette palette;
        int passes;
    };
    const Case cases[] = {
        {"256 colours, one pass", scattered, randomPalette(256), 1},
        {"256 colours, eight passes", scattered, randomPalette(256), 8},
        {"17 colours", scattered, randomPalette(17), 8},
        {"two colours", scattered, randomPalette(2), 8},
        {"one colour", scattered, randomPalette(1), 3},
        {"repeated colours", scattered, repeated, 8},
        {"greys between greys", greys, everyTenthGreyDownwards, 1},
    };
    for (const Case& c : cases) {
        const std::vector<TColorCluster> clusters = clustersOf(c.colors);
        TReductionPalette palette = c.palette;
        refinePalette(palette, TClusterTree(clusters), c.passes);
        EXPECT_EQ(palette, refinedByFullSearch(c.palette, c.colors, c.passes)) << c.name;
    }
}

TEST(PaletteRefinement, MovesEachColorToTheMeanOfWhatIsNearestAndStopsWhenNothingMoves) {
    // Greys 0, 10, 200, 250 once each, palette 0 and 128. Pass 1: 0 and 10 are nearest to 0, 200 and 250
    // to 128 (72 and 122 away, against 200 and 250), so the palette becomes 5 and 225. Pass 2 keeps the same
    // groups: nothing moves. A third colour that nothing is nearest to stays where it is.
    auto cluster = [](int grey) {
        const auto g = std::uint64_t(grey);
        return TColorCluster{1, g, g, g};
    };
    const std::vector<TColorCluster> clusters = {cluster(0), cluster(10), cluster(200), cluster(250)};
    TReductionPalette palette = {{0, 0, 0}, {128, 128, 128}, {0, 255, 0}};
    refinePalette(palette, TClusterTree(clusters), 10);
    EXPECT_EQ(palette, (TReductionPalette{{5, 5, 5}, {225, 225, 225}, {0, 255, 0}}));

    TReductionPalette onePass = {{0, 0, 0}, {100, 100, 100}};
    refinePalette(onePass, TClusterTree(clusters), 1);  // 0, 10 -> 0; 200, 250 -> 100: one pass gives 5 and 225 too
    EXPECT_EQ(onePass, (TReductionPalette{{5, 5, 5}, {225, 225, 225}}));
}

TEST(PaletteRefinement, AFrequentColorPullsLessThanItsCount) {
    // Grey 0 nine times and grey 100 once: the plain mean would be 10. Weighted count^0.75 each, they pull
    // 9^0.75 = 5.196 against 1, so the mean is 100 / 6.196 = 16.14 -> 16.
    const std::vector<TColorCluster> clusters = {{9, 0, 0, 0}, {1, 100, 100, 100}};
    TReductionPalette palette = {{50, 50, 50}};
    refinePalette(palette, TClusterTree(clusters), 1);
    EXPECT_EQ(palette, (TReductionPalette{{16, 16, 16}}));
}

TEST(OctreeQuantizer, GivesExactlyTheColorsAskedForWhenThePictureHasMore) {
    const auto picture = pictureOf(64, 64, gradientPixels());  // 4096 colours
    TOctreeQuantizer quantizer;
    quantizer.add(TPicturePixels(*picture));
    for (const int colors : {1, 2, 3, 7, 9, 16, 100, 255, 256}) {
        const TReductionPalette palette = quantizer.palette(colors);
        EXPECT_EQ(palette.size(), std::size_t(colors)) << colors << " colours";
    }
}

TEST(OctreeQuantizer, MergesWhereThatCostsLeastAndSplitsANodeThatWouldLeaveTooFew) {
    struct Case {
        const char* name;
        std::vector<Pixel> pixels;
        int colors;
        TReductionPalette palette;
    };
    // clang-format off
    const Case cases[] = {
        // Black and (1, 0, 0) share every octree node but the last: merging them adds 1/2 to the squared error,
        // far less than merging either with white. Their mean, 1/2, rounds up.
        {"nearest pair first", {{0, 0, 0}, {1, 0, 0}, {255, 255, 255}}, 2, {{1, 0, 0}, {255, 255, 255}}},
        // Four colours in four of the root's octants: merging all four would leave one. Ward's steps join the
        // nearest pairs instead: (10, 10, 10) and (10, 10, 200) first (the first of three equal costs), then
        // that pair and (10, 200, 10), whose mean is (10, 73.3, 73.3).
        {"split root",
         {{10, 10, 10}, {10, 10, 200}, {10, 200, 10}, {200, 10, 10}},
         2,
         {{10, 73, 73}, {200, 10, 10}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto picture = pictureOf(int(c.pixels.size()), 1, c.pixels);
        TOctreeQuantizer quantizer;
        quantizer.add(TPicturePixels(*picture));
        EXPECT_EQ(quantizer.palette(c.colors), c.palette) << c.name;
    }
}

TEST(OctreeQuantizer, TwoClumpsOfColorsBecomeTheirMeans) {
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
