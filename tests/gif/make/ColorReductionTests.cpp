// Reducing pictures through the public calls: palettes, mapping, transparency, errors and edge sizes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/make/ColorReduction.h"
#include "tests/gif/make/ReductionPictures.h"

namespace tarvo::testing {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Builds small pictures from listed pixels, reduces them, and checks the palette, the pixels'
// indices and the transparent index that come back. Where the order of entries is left open,
// colours are gathered into a set or looked up through a pixel's index; where a palette is fixed,
// entries are compared by position. The calls under test form a chain that the tests enter at
// different points: paletteFor makes a palette from one or more pictures, mapToPalette fits a
// picture to a given palette, and reducePicture does both for a single picture.
std::set<std::tuple<int, int, int>> colorSet(const TReductionPalette& palette) {
    std::set<std::tuple<int, int, int>> colors;
    for (const TReductionColor& c : palette) colors.insert({c.red, c.green, c.blue});
    return colors;
}

// n (up to 512) distinct colours, spread over the cube, each twice in a row. Blue tells pairs of i apart,
// red the two of a pair.
std::vector<Pixel> distinctColors(int n) {
    std::vector<Pixel> pixels;
    for (int i = 0; i < n; ++i) {
        // For i = 2 and 3 blue is 1 and red is 74 and 111. The limit of 512 comes from the blue
        // byte: i = 512 would wrap to 0 and repeat the colour of i = 0.
        const Pixel p{std::uint8_t(i * 37 % 256), std::uint8_t(i * 91 % 256), std::uint8_t(i / 2)};
        pixels.push_back(p);
        pixels.push_back(p);
    }
    return pixels;
}

// Going through the index keeps a check independent of where the reduction placed the colour in
// its palette.
TReductionColor colorAt(const TReducedPicture& reduced, std::size_t i) { return reduced.palette[reduced.indices[i]]; }

TEST(ColorReduction, APictureWithAtMostNColorsKeepsExactlyThem) {
    struct Case {
        int colors;
        int asked;
    };
    // The counts sit exactly at the limit (2 of 2, 256 of 256) and below it, down to a single
    // colour.
    const Case cases[] = {{2, 2}, {5, 16}, {256, 256}, {1, 2}, {200, 256}};
    for (const Case& c : cases)
        for (const TDitherKernel dither : {TDitherKernel::None, TDitherKernel::FloydSteinberg}) {
            const std::vector<Pixel> pixels = distinctColors(c.colors);
            // The list holds every colour twice, so the one-row picture is 2 * colors pixels wide,
            // up to 512.
            const auto picture = pictureOf(int(pixels.size()), 1, pixels);
            TColorReductionOptions options;
            options.colors = c.asked;
            options.dither = dither;
            const TReducedPicture reduced = reducePicture(*picture, options);
            std::set<std::tuple<int, int, int>> expected;
            for (const Pixel& p : pixels) expected.insert({p.red, p.green, p.blue});
            // The size is checked apart from the set, because a set would hide an entry that
            // occurs twice.
            EXPECT_EQ(reduced.palette.size(), std::size_t(c.colors)) << c.colors << " of " << c.asked;
            EXPECT_EQ(colorSet(reduced.palette), expected) << c.colors << " of " << c.asked;
            EXPECT_EQ(reduced.transparentIndex, -1);
            for (std::size_t i = 0; i < pixels.size(); ++i)  // nothing to diffuse: every pixel is exact
                ASSERT_EQ(colorAt(reduced, i), colorOf(pixels[i])) << c.colors << " colours, pixel " << i;
        }
}

// With 257 colours for 256 entries at least two colours must share an entry, so exactness can't be
// asked for. Dithering is off because carried error would move a pixel away from the entry nearest
// its own colour.
TEST(ColorReduction, OneColorMoreThanAskedForGivesAFullPaletteAndNearestColors) {
    const std::vector<Pixel> pixels = distinctColors(257);
    const auto picture = pictureOf(int(pixels.size()), 1, pixels);
    TColorReductionOptions options;
    options.dither = TDitherKernel::None;
    const TReducedPicture reduced = reducePicture(*picture, options);
    ASSERT_EQ(reduced.palette.size(), 256u);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The entry is the nearest: no other is closer to the pixel.
        auto distance = [&](const TReductionColor& c) {
            const int dr = c.red - pixels[i].red, dg = c.green - pixels[i].green, db = c.blue - pixels[i].blue;
            // The squared distance orders entries as the true distance does and stays in whole
            // numbers, so the comparison is exact. ASSERT_LE lets a tie go to either entry.
            return dr * dr + dg * dg + db * db;
        };
        for (const TReductionColor& other : reduced.palette) ASSERT_LE(distance(colorAt(reduced, i)), distance(other));
    }
}

TEST(ColorReduction, TheSameInputGivesTheSameResultWhateverTheOrderOfPixelsOrPictures) {
    const std::vector<Pixel> pixels = gradientPixels();
    std::vector<Pixel> reversed(pixels.rbegin(), pixels.rend());
    std::vector<Pixel> shuffled = pixels;
    Sequence random(5);
    // A Fisher-Yates shuffle from a fixed seed: each step swaps entry i with one of the entries 0
    // to i, so the colours and their counts stay the same and only their places change. Stopping
    // at i = 1 also keeps the unsigned counter from wrapping.
    for (std::size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[random.next() % (i + 1)]);
    const auto picture = pictureOf(64, 64, pixels);
    const auto reversedPicture = pictureOf(64, 64, reversed);
    const auto shuffledPicture = pictureOf(64, 64, shuffled);
    const auto other = pictureOf(16, 16, distinctColors(128));

    for (const int colors : {256, 64, 16, 2}) {
        TColorReductionOptions options;
        options.colors = colors;
        const TReducedPicture first = reducePicture(*picture, options);
        const TReducedPicture second = reducePicture(*picture, options);
        EXPECT_EQ(first.palette, second.palette) << colors;
        EXPECT_EQ(first.indices, second.indices) << colors;
        // Only palettes are compared for the rearranged pictures, since their indices follow the
        // pixels' places and would differ. This also ties paletteFor to the palette that
        // reducePicture uses when no pixel is transparent.
        EXPECT_EQ(paletteFor({reversedPicture.get()}, options), first.palette) << colors;
        EXPECT_EQ(paletteFor({shuffledPicture.get()}, options), first.palette) << colors;
        // With several pictures the colours are pooled, so the order of the list must not matter
        // either.
        EXPECT_EQ(paletteFor({picture.get(), other.get()}, options), paletteFor({other.get(), picture.get()}, options))
            << colors;
    }
}

TEST(ColorReduction, OnePaletteServesSeveralPictures) {
    const auto reds = pictureOf(4, 1, {{250, 0, 0}, {200, 0, 0}, {250, 0, 0}, {200, 0, 0}});
    const auto blues = pictureOf(2, 1, {{0, 0, 250}, {0, 0, 200}});
    TColorReductionOptions options;
    // Four entries are just enough for the two reds and two blues together, so neither picture may
    // lose a colour to the other.
    options.colors = 4;
    const TReductionPalette palette = paletteFor({reds.get(), blues.get()}, options);
    EXPECT_EQ(colorSet(palette),
              (std::set<std::tuple<int, int, int>>{{250, 0, 0}, {200, 0, 0}, {0, 0, 250}, {0, 0, 200}}));
    // The blue picture is mapped to the shared palette, which comes back whole, with the reds it
    // doesn't use. Its colours are entries themselves, so there is no error to diffuse and the
    // default dithering changes nothing.
    const TReducedPicture mapped = mapToPalette(*blues, palette, options);
    EXPECT_EQ(mapped.palette, palette);
    EXPECT_EQ(colorAt(mapped, 0), (TReductionColor{0, 0, 250}));
    EXPECT_EQ(colorAt(mapped, 1), (TReductionColor{0, 0, 200}));
}

TEST(ColorReduction, FixedPalettesMapTheirOwnColorsToThemselves) {
    TColorReductionOptions options;
    options.dither = TDitherKernel::None;
    struct Case {
        TPaletteChoice choice;
        int colors;
        TReductionPalette palette;
    };
    // The web cube and black and white keep their own sizes although 256 colours are asked for;
    // only the greys take their number from the option.
    const Case cases[] = {
        {TPaletteChoice::Web, 256, webCubePalette()},
        {TPaletteChoice::Grey, 16, greyPalette(16)},
        {TPaletteChoice::Grey, 256, greyPalette(256)},
        {TPaletteChoice::BlackWhite, 256, blackWhitePalette()},
    };
    for (const Case& c : cases) {
        std::vector<Pixel> pixels;
        for (const TReductionColor& color : c.palette) pixels.push_back({color.red, color.green, color.blue});
        const auto picture = pictureOf(int(pixels.size()), 1, pixels);
        options.palette = c.choice;
        options.colors = c.colors;
        const TReducedPicture reduced = reducePicture(*picture, options);
        EXPECT_EQ(reduced.palette, c.palette) << int(c.choice);
        // The picture lists the palette's entries in order, so pixel i must get index i. This
        // holds only while the entries are all different.
        for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(reduced.indices[i], i) << int(c.choice);
    }
}

TEST(ColorReduction, FixedPalettesTakeTheNearestEntry) {
    struct Case {
        TPaletteChoice choice;
        int colors;
        Pixel color;
        int index;
    };
    // A cube index is 36 * red step + 6 * green step + blue step, in steps of 51: {30, 120, 230}
    // gives steps 1, 2 and 5, so 36 + 12 + 5 = 53. Four greys are 0, 85, 170 and 255. The nearest
    // grey follows the plain mean of the three channels: {255, 255, 0} has mean 170, entry 2,
    // where a weighting by brightness would lean towards 255.
    const Case cases[] = {
        {TPaletteChoice::Web, 256, {30, 120, 230}, 36 * 1 + 6 * 2 + 5},  // 30 -> 51, 120 -> 102, 230 -> 255
        {TPaletteChoice::Web, 256, {25, 26, 0}, 6},                      // 25 is nearer 0, 26 nearer 51
        {TPaletteChoice::Grey, 4, {100, 120, 140}, 1},                   // mean 120: 85 is nearer than 170
        {TPaletteChoice::Grey, 4, {255, 255, 0}, 2},                     // mean 170
        {TPaletteChoice::BlackWhite, 256, {127, 127, 127}, 0},
        {TPaletteChoice::BlackWhite, 256, {128, 128, 128}, 1},
        {TPaletteChoice::BlackWhite, 256, {255, 0, 0}, 0},  // 255 away from black, 360 from white
    };
    TColorReductionOptions options;
    options.dither = TDitherKernel::None;
    for (const Case& c : cases) {
        options.palette = c.choice;
        options.colors = c.colors;
        EXPECT_EQ(reducePicture(*pictureOf(1, 1, {c.color}), options).indices,
                  (std::vector<std::uint8_t>{std::uint8_t(c.index)}))
            << int(c.choice) << ": " << int(c.color.red) << "," << int(c.color.green) << "," << int(c.color.blue);
    }
}

TEST(ColorReduction, ThirtyTwoBitPicturesWithoutAlphaChannelAreOpaque) {
    // The platform's own 32-bit bitmaps hold 0 in the fourth byte, and nothing there is alpha without an
    // alpha channel.
    std::vector<Pixel> pixels = distinctColors(8);
    // Both values, 7 and 0, lie below 128, so each pixel would turn transparent if the fourth byte
    // were taken for alpha.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].alpha = static_cast<std::uint8_t>(i % 2 ? 0 : 7);
    const TReducedPicture asWords = reducePicture(*pictureOf(16, 1, pixels, TPixelFormat::pf32bit, false), {});
    const TReducedPicture asBytes = reducePicture(*pictureOf(16, 1, pixels), {});
    EXPECT_EQ(asWords.transparentIndex, -1);
    EXPECT_EQ(asWords.palette, asBytes.palette);
    EXPECT_EQ(asWords.indices, asBytes.indices);
}

TEST(ColorReduction, PixelsWithAlphaBelowHalfAreTransparentAndGetAnEntryOfTheirOwn) {
    // Alpha 127 is transparent, 128 visible. The transparent pixels' colours stay out of the palette.
    const std::vector<Pixel> pixels = {{10, 20, 30, 255}, {99, 99, 99, 127}, {40, 50, 60, 128}, {77, 0, 77, 0}};
    const TReducedPicture reduced = reducePicture(*pictureOf(2, 2, pixels, TPixelFormat::pf32bit), {});
    ASSERT_EQ(reduced.palette.size(), 3u);
    // The two visible colours may come in either order, hence the set; the transparent entry has a
    // fixed place, right after them.
    EXPECT_EQ(colorSet({reduced.palette[0], reduced.palette[1]}),
              (std::set<std::tuple<int, int, int>>{{10, 20, 30}, {40, 50, 60}}));
    EXPECT_EQ(reduced.transparentIndex, 2);
    // The hidden colours {99, 99, 99} and {77, 0, 77} leave no trace: the added entry is plain
    // black.
    EXPECT_EQ(reduced.palette[2], (TReductionColor{0, 0, 0}));
    EXPECT_EQ(colorAt(reduced, 0), (TReductionColor{10, 20, 30}));
    EXPECT_EQ(reduced.indices[1], 2);
    EXPECT_EQ(colorAt(reduced, 2), (TReductionColor{40, 50, 60}));
    EXPECT_EQ(reduced.indices[3], 2);
}

TEST(ColorReduction, TransparencyLeavesRoomInEveryPalette) {
    // 300 visible colours and one transparent pixel: octree finds 255 colours and 256 greys become 255,
    // so that the transparent entry still fits; the cube and black and white have room anyway.
    std::vector<Pixel> pixels = distinctColors(300);
    // The hidden pixel is black, as is the first of the visible colours. A search that included
    // the transparent entry could therefore give it to a visible black pixel, which the loop over
    // the indices below rules out.
    pixels.push_back({0, 0, 0, 0});
    const auto picture = pictureOf(int(pixels.size()), 1, pixels, TPixelFormat::pf32bit);
    struct Case {
        TPaletteChoice choice;
        std::size_t visible;
    };
    for (const Case& c : {Case{TPaletteChoice::Octree, 255}, Case{TPaletteChoice::Grey, 255},
                          Case{TPaletteChoice::Web, 216}, Case{TPaletteChoice::BlackWhite, 2}}) {
        TColorReductionOptions options;
        options.palette = c.choice;
        // Plain mapping and error diffusion are both tried, since a diffused colour must also stay
        // off the transparent entry.
        for (const TDitherKernel dither : {TDitherKernel::None, TDitherKernel::Sierra}) {
            options.dither = dither;
            const TReducedPicture reduced = reducePicture(*picture, options);
            ASSERT_EQ(reduced.palette.size(), c.visible + 1) << int(c.choice);
            // The transparent entry follows the visible ones, so its index equals their number:
            // 216 for the cube, whose palette then has 217 entries.
            EXPECT_EQ(reduced.transparentIndex, int(c.visible)) << int(c.choice);
            EXPECT_EQ(reduced.indices.back(), c.visible) << int(c.choice);
            for (std::size_t i = 0; i + 1 < pixels.size(); ++i)
                ASSERT_NE(reduced.indices[i], c.visible)
                    << int(c.choice) << ": a visible pixel took the transparent entry";
        }
    }
    TColorReductionOptions fewGreys;
    fewGreys.palette = TPaletteChoice::Grey;
    fewGreys.colors = 16;
    // Sixteen greys and a transparent entry fit easily, so nothing is given up. The palette from
    // paletteFor holds the visible entries alone; the transparent one is added when a picture is
    // mapped.
    EXPECT_EQ(paletteFor({picture.get()}, fewGreys), greyPalette(16)) << "fewer than 256 greys keep their number";
}

TEST(ColorReduction, AFullPaletteHasNoRoomForTransparentPixels) {
    const auto picture = pictureOf(2, 1, {{1, 2, 3, 255}, {0, 0, 0, 0}}, TPixelFormat::pf32bit);
    EXPECT_THAT([&] { mapToPalette(*picture, greyPalette(256), {}); },
                ThrowsMessage<GIFException>(StrEq(msg::ColorTableOverflow)));
    // With 255 greys the transparent entry becomes number 255, the highest index a byte can hold.
    EXPECT_EQ(mapToPalette(*picture, greyPalette(255), {}).transparentIndex, 255);
}

TEST(ColorReduction, AllTransparentAndEmptyPictures) {
    // Every alpha 0: with an alpha channel that is wholly transparent, not the platform's opaque kind.
    const auto hidden = pictureOf(2, 2, std::vector<Pixel>(4, {9, 9, 9, 0}), TPixelFormat::pf32bit);
    const TReducedPicture reduced = reducePicture(*hidden, {});
    EXPECT_EQ(reduced.palette, (TReductionPalette{{0, 0, 0}})) << "no colours, then the transparent entry";
    EXPECT_EQ(reduced.transparentIndex, 0);
    EXPECT_EQ(reduced.indices, (std::vector<std::uint8_t>(4, 0)));

    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        const auto empty = pictureOf(0, 0, {}, format);
        const TReducedPicture none = reducePicture(*empty, {});
        EXPECT_EQ(none.width, 0);
        EXPECT_EQ(none.height, 0);
        // Without pixels there is neither a colour nor a need for a transparent entry, so the
        // octree palette stays empty and this is not an error.
        EXPECT_TRUE(none.palette.empty());
        EXPECT_TRUE(none.indices.empty());
        EXPECT_EQ(none.transparentIndex, -1);
        TColorReductionOptions web;
        web.palette = TPaletteChoice::Web;
        // A fixed palette doesn't depend on the pixels, so it comes back whole even for an empty
        // picture.
        EXPECT_EQ(reducePicture(*empty, web).palette, webCubePalette());
    }
}

TEST(ColorReduction, OnePixel) {
    const auto picture = pictureOf(1, 1, {{12, 34, 56}});
    for (const TDitherKernel dither : {TDitherKernel::None, TDitherKernel::StevensonArce}) {
        TColorReductionOptions options;
        options.dither = dither;
        options.colors = 2;
        const TReducedPicture reduced = reducePicture(*picture, options);
        EXPECT_EQ(reduced.width, 1);
        EXPECT_EQ(reduced.height, 1);
        // Two colours are allowed but the palette isn't padded: it holds the one colour found.
        EXPECT_EQ(reduced.palette, (TReductionPalette{{12, 34, 56}}));
        EXPECT_EQ(reduced.indices, (std::vector<std::uint8_t>{0}));
        options.palette = TPaletteChoice::BlackWhite;
        // The mean of 12, 34 and 56 is 34, far nearer black, entry 0.
        EXPECT_EQ(reducePicture(*picture, options).indices, (std::vector<std::uint8_t>{0}));
    }
}

TEST(ColorReduction, RefusesBadColorCountsMethodsAndPixelFormats) {
    const auto picture = pictureOf(1, 1, {{1, 2, 3}});
    // The values lie on both sides of the accepted range, 2 to 256, with 1 and 257 just outside
    // it.
    for (const int colors : {-1, 0, 1, 257, 1000}) {
        TColorReductionOptions options;
        options.colors = colors;
        EXPECT_THAT([&] { reducePicture(*picture, options); },
                    ThrowsMessage<GIFException>(StrEq(msg::InvalidColorCount)))
            << colors;
        // The count is checked here too, although the palette is given and already has its size.
        EXPECT_THAT([&] { mapToPalette(*picture, blackWhitePalette(), options); },
                    ThrowsMessage<GIFException>(StrEq(msg::InvalidColorCount)))
            << colors;
    }
    TColorReductionOptions badPalette;
    badPalette.palette = static_cast<TPaletteChoice>(4);
    TColorReductionOptions badKernel;
    // The value is taken from the last kernel, so a kernel added after BlueNoise must replace it
    // here, or the test would pass a valid one.
    badKernel.dither = static_cast<TDitherKernel>(int(TDitherKernel::BlueNoise) + 1);
    for (const TColorReductionOptions& options : {badPalette, badKernel})
        EXPECT_THAT([&] { reducePicture(*picture, options); },
                    ThrowsMessage<GIFException>(StrEq(msg::InvalidReductionMethod)));

    for (const TPixelFormat format : {TPixelFormat::pf8bit, TPixelFormat::pf1bit}) {
        TBitmap indexed;
        indexed.setPixelFormat(format);
        indexed.setSize(2, 2);
        EXPECT_THAT([&] { reducePicture(indexed, {}); },
                    ThrowsMessage<GIFException>(StrEq(msg::UnsupportedPixelFormat)));
        EXPECT_THAT([&] { mapToPalette(indexed, blackWhitePalette(), {}); },
                    ThrowsMessage<GIFException>(StrEq(msg::UnsupportedPixelFormat)));
        TColorReductionOptions grey;
        grey.palette = TPaletteChoice::Grey;
        EXPECT_THAT(
            [&] {
                // The first picture is fine and grey entries don't depend on pixel colours, yet
                // the second picture's format must still be refused: every picture in the list is
                // checked.
                paletteFor({picture.get(), &indexed}, grey);
            },
            ThrowsMessage<GIFException>(StrEq(msg::UnsupportedPixelFormat)));
    }
    // An empty palette leaves no entry to map a visible pixel to, and 257 entries are more than
    // byte indices can reach. Each has its own message.
    EXPECT_THAT([&] { mapToPalette(*picture, {}, {}); }, ThrowsMessage<GIFException>(StrEq(msg::ColorTableEmpty)));
    EXPECT_THAT([&] { mapToPalette(*picture, TReductionPalette(257), {}); },
                ThrowsMessage<GIFException>(StrEq(msg::ColorTableOverflow)));
}

}  // namespace
}  // namespace tarvo::testing
