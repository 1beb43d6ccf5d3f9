/*
 * Compares the fixed palettes entry by entry, since a pixel names its colour by position: the web
 * cube against the web palette the engine supplies, the greys and the black and white pair against
 * values written out here.
 */
#include <gtest/gtest.h>

#include "gif/ColorMap.h"
#include "gif/make/Palettes.h"

namespace tarvo::testing {
namespace {

TEST(FixedPalettes, WebCubeHasTheOrderOfTheEnginesWebPalette) {
    const TReductionPalette cube = webCubePalette();
    const PalettePtr engine = webPalette();
    ASSERT_EQ(cube.size(), engine->entries().size());
    for (std::size_t i = 0; i < cube.size(); ++i) {
        const TPaletteEntry& entry = engine->entries()[i];
        EXPECT_EQ(cube[i], (TReductionColor{entry.red, entry.green, entry.blue})) << "entry " << i;
    }
}

TEST(FixedPalettes, GreysRunEvenlyFromBlackToWhite) {
    struct Case {
        int levels;
        std::vector<std::uint8_t> greys;
    };
    // Level i of n is 255 * i / (n - 1), rounded to nearest: the middle of three is 127.5 and
    // becomes 128, while four levels step by exactly 85.
    const Case cases[] = {
        {2, {0, 255}},
        {3, {0, 128, 255}},
        {4, {0, 85, 170, 255}},
        {1, {0, 255}},  // fewer than two levels still gives black and white
    };
    for (const Case& c : cases) {
        const TReductionPalette palette = greyPalette(c.levels);
        ASSERT_EQ(palette.size(), c.greys.size()) << c.levels << " levels";
        for (std::size_t i = 0; i < palette.size(); ++i)
            EXPECT_EQ(palette[i], (TReductionColor{c.greys[i], c.greys[i], c.greys[i]})) << c.levels << " levels";
    }
    // With 256 levels the step is exactly 1, so entry i must be grey i.
    const TReductionPalette all = greyPalette(256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)].green, i);
}

TEST(FixedPalettes, BlackAndWhite) { EXPECT_EQ(blackWhitePalette(), (TReductionPalette{{0, 0, 0}, {255, 255, 255}})); }

}  // namespace
}  // namespace tarvo::testing
