// The nearest palette entry: the cell lists must give exactly what a search of every entry gives.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/make/NearestColor.h"
#include "tests/gif/make/ReductionPictures.h"

namespace tarvo::testing {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Every entry looked at: the smallest squared distance, the lowest index among equals.
int nearestByFullSearch(const TReductionPalette& palette, int red, int green, int blue) {
    // The -1 marks that nothing has been looked at yet, so the first entry is taken whatever its
    // distance, and an empty palette gives -1. After that only a strictly smaller distance
    // replaces the best, which keeps the lowest index on a tie.
    int best = -1, bestDistance = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = red - palette[i].red, dg = green - palette[i].green, db = blue - palette[i].blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < bestDistance) best = int(i), bestDistance = distance;
    }
    return best;
}

TReductionPalette randomPalette(std::size_t size, std::uint32_t seed) {
    Sequence random(seed);
    TReductionPalette palette(size);
    // Braces fix the order of the three calls as red, green, blue; with call parentheses the order
    // would be up to the compiler.
    for (TReductionColor& color : palette) color = {random.next(), random.next(), random.next()};
    return palette;
}

struct PaletteCase {
    const char* name;
    TReductionPalette palette;
};

TEST(NearestColor, AgreesWithAFullSearchOnEveryPalette) {
    TReductionPalette repeated = randomPalette(40, 7);
    repeated.insert(repeated.end(), repeated.begin(), repeated.end());  // each colour twice: the first must win
    // clang-format off
    const PaletteCase cases[] = {
        {"random 256", randomPalette(256, 1)},
        {"random 17", randomPalette(17, 2)},
        {"one entry", {{90, 10, 200}}},
        {"repeated entries", repeated},
        {"web cube", webCubePalette()},
        {"256 greys", greyPalette(256)},
        {"black and white", blackWhitePalette()},
        {"every entry in one cell", [] {  // the longest list a cell can have
             TReductionPalette palette;
             // The index is split into 3, 3 and 2 bits, so all 256 entries differ: red and green
             // run over 8..15, blue over 8..11. Entry 255 is (15, 15, 11).
             for (int i = 0; i < 256; ++i)
                 palette.push_back({std::uint8_t(8 + i % 8), std::uint8_t(8 + i / 8 % 8), std::uint8_t(8 + i / 64)});
             return palette;
         }()},
        {"clustered near one corner", [] {
             TReductionPalette palette;
             for (int i = 0; i < 64; ++i) palette.push_back({std::uint8_t(i % 4), std::uint8_t(i / 4 % 4), std::uint8_t(i / 16)});
             // The one entry far from the cluster wins most of the cube: (200, 200, 200) is 3 *
             // 55² = 9075 from it, but 3 * 197² = 116427 from (3, 3, 3).
             palette.push_back({255, 255, 255});
             return palette;
         }()},
    };
    // clang-format on
    Sequence random(99);
    std::vector<Pixel> colors;
    for (int i = 0; i < 4000; ++i) colors.push_back({random.next(), random.next(), random.next()});
    for (int r = 0; r < 24; ++r)  // every colour of the cells around the one cell holding a whole palette
        for (int g = 0; g < 24; ++g)
            for (int b = 0; b < 24; ++b) colors.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    // 255 is 15 * 17, so the 16 steps land exactly on both 0 and 255; a step that doesn't divide
    // 255 would miss the upper end.
    for (int r = 0; r < 256; r += 17)  // a lattice through both ends of every axis
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) colors.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    for (const PaletteCase& c : cases) {
        // One object answers every lookup of a case, so an answer that depended on earlier lookups
        // would show too.
        TNearestColor nearest(c.palette);
        for (const Pixel& color : colors) {
            ASSERT_EQ(nearest.indexOf(color.red, color.green, color.blue),
                      nearestByFullSearch(c.palette, color.red, color.green, color.blue))
                << c.name << ": " << int(color.red) << "," << int(color.green) << "," << int(color.blue);
        }
    }
}

TEST(NearestColor, EntriesMapToThemselvesAndTheColorIsTheEntrys) {
    const TReductionPalette palette = randomPalette(256, 3);
    TNearestColor nearest(palette);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int index = nearest.indexOf(palette[i].red, palette[i].green, palette[i].blue);
        // Colours are compared, not indices: if the random palette repeats a colour, the later
        // copy gets the index of the first.
        EXPECT_EQ(nearest.color(index), palette[i]) << "entry " << i;
    }
}

TEST(NearestColor, RefusesPalettesWithoutColorsOrWithMoreThan256) {
    // The braces matter: with TReductionPalette() the line would declare a function, construct
    // nothing and throw nothing.
    EXPECT_THAT([] { TNearestColor nearest(TReductionPalette{}); },
                ThrowsMessage<GIFException>(StrEq(msg::ColorTableEmpty)));
    // 257 is the smallest size over the limit; the tests above cover 256 as accepted.
    EXPECT_THAT([] { TNearestColor nearest(TReductionPalette(257)); },
                ThrowsMessage<GIFException>(StrEq(msg::ColorTableOverflow)));
}

}  // namespace
}  // namespace tarvo::testing
