// Dithered frame bitmaps: when they are made, the cube lookup, the integer error diffusion on small
// inputs worked out by hand, and transparency in a serpentine walk.

#include <gtest/gtest.h>

#include "gif/Engine.h"
#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/render/Dither.h"
#include "gif/render/FrameBitmap.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// Checks dithering from the inside out: first the lookup that turns a colour into a cube index,
// then the ditherer fed one pixel at a time, then whole frames built from tiny GIFs made in
// memory. The ditherer tests read the per-channel sums between calls, so they fix how ditherPixel
// and startNextRow hand errors on to each other. The frame tests load through loadDithered and
// compare indices, colour table and mask. The last suite changes the display setting in
// gifEngine(), which the whole process shares, so it puts the old value back.
constexpr TGIFPaintFlags alwaysDither = pfDither;

// A loaded image whose frames are dithered on any screen.
void loadDithered(TGIFImage& image, const Bytes& bytes) {
    loadGif(image, bytes);
    // pfDither alone forces dithering, while pfAutoDither would leave the choice to the display,
    // so that bit is cleared. A frame keeps its bitmap once built, so the flags must be in place
    // before a test first asks for it.
    image.paintFlags = static_cast<TGIFPaintFlags>((image.paintFlags | alwaysDither) & ~pfAutoDither);
}

// Every expected level equals (value + 3) / 51 in integer division, which is not rounding to the
// nearest level: 47 gives 50 / 51 = 0 and 48 gives 51 / 51 = 1. The pairs 47/48, 98/99 and 251/252
// sit on either side of a step.
struct LevelCase {
    const char* name;
    int value;
    int level;
};

class CubeLookup : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CubeLookup, MapsEachChannelToItsLevel) {
    const LevelCase& row = GetParam();
    TNetscapeColorLookup lookup(nullptr);
    EXPECT_EQ(lookup.colorCount, 216);
    TRGBLevels chosen;
    // One channel varies while the others stay 0, so the index shows that channel's weight alone:
    // 36 for red, 6 for green, 1 for blue. The value 128 is level 2, so it gives 72, 12 and 2, and
    // the chosen colour holds 102.
    EXPECT_EQ(lookup.lookupColor(row.value, 0, 0, chosen), 36 * row.level);
    EXPECT_EQ(chosen.red, 51 * row.level);
    EXPECT_EQ(lookup.lookupColor(0, row.value, 0, chosen), 6 * row.level);
    EXPECT_EQ(chosen.green, 51 * row.level);
    EXPECT_EQ(lookup.lookupColor(0, 0, row.value, chosen), row.level);
    EXPECT_EQ(chosen.blue, 51 * row.level);
}

INSTANTIATE_TEST_SUITE_P(Levels, CubeLookup,
                         ::testing::Values(LevelCase{"v0", 0, 0}, LevelCase{"v47", 47, 0}, LevelCase{"v48", 48, 1},
                                           LevelCase{"v98", 98, 1}, LevelCase{"v99", 99, 2},
                                           LevelCase{"v128_is_102", 128, 2}, LevelCase{"v150", 150, 3},
                                           LevelCase{"v201", 201, 4}, LevelCase{"v251", 251, 4},
                                           LevelCase{"v252", 252, 5}, LevelCase{"v255", 255, 5}),
                         caseName<LevelCase>);

// When the corrected colour is exactly a cube colour and the correction was zero, the pixel must
// not shift the running sums. Handled like any other pixel with an error of 0, it would store the
// partial sum 33 in errorLine[0] and move -2 into partialSum.
TEST(FloydSteinberg, AColorOnTheCubeReachedWithoutErrorLeavesTheErrorStateAlone) {
    TNetscapeColorLookup lookup(nullptr);
    TFloydSteinbergDitherer ditherer(3, lookup);
    // Incoming sums too small to move the colour: (5 + 0 + 8) / 16 = 0.
    for (auto& channel : ditherer.channels) {
        channel.errorLine[0] = 5;
        channel.partialSum = 33;
        channel.lastError = -2;
    }
    TRGBLevels chosen;
    EXPECT_EQ(ditherer.ditherPixel(51, 102, 153, chosen), 36 * 1 + 6 * 2 + 3);
    for (const auto& channel : ditherer.channels) {
        EXPECT_EQ(channel.errorLine[0], 5);
        EXPECT_EQ(channel.partialSum, 33);
        EXPECT_EQ(channel.lastError, -2);
        EXPECT_EQ(channel.aheadError, 0);
        EXPECT_EQ(channel.errorPos, 1) << "the cursor moves all the same";
    }
    EXPECT_EQ(ditherer.scanColumn, 1);
}

TEST(FloydSteinberg, AnErrorIsSpreadInSixteenths) {
    TNetscapeColorLookup lookup(nullptr);
    TFloydSteinbergDitherer ditherer(4, lookup);
    TRGBLevels chosen;
    // Grey 40 becomes level 0: an error of 40 per channel.
    EXPECT_EQ(ditherer.ditherPixel(40, 40, 40, chosen), 0);
    for (const auto& channel : ditherer.channels) {
        EXPECT_EQ(channel.aheadError, 280) << "7/16 for the next pixel";
        EXPECT_EQ(channel.errorLine[0], 120) << "3/16 for the pixel below to the left";
        EXPECT_EQ(channel.partialSum, 200) << "5/16 for the pixel below";
        EXPECT_EQ(channel.lastError, 40) << "1/16 for the pixel below to the right";
    }
    // 40 + (0 + 280 + 8) / 16 = 58: level 1, an error of 7.
    EXPECT_EQ(ditherer.ditherPixel(40, 40, 40, chosen), 43);
    EXPECT_EQ(chosen.red, 51);
    // A pixel's entry for the row below is complete once the next pixel has been handled: the 5/16
    // and 1/16 shares wait in partialSum and lastError until then. Here 200 is the first pixel's 5
    // * 40 and 21 is this one's 3 * 7, while the new partial sum is the earlier 40 plus 5 * 7.
    EXPECT_EQ(ditherer.channels[0].errorLine[1], 200 + 21);
    EXPECT_EQ(ditherer.channels[0].partialSum, 40 + 35);
}

TEST(FloydSteinberg, RowsRunBackAndForthAndTheCursorsStartAgainAtTheirEnds) {
    TNetscapeColorLookup lookup(nullptr);
    TFloydSteinbergDitherer ditherer(4, lookup);
    TRGBLevels chosen;
    for (int i = 0; i < 4; ++i) ditherer.ditherPixel(40, 40, 40, chosen);
    EXPECT_EQ(ditherer.scanColumn, 4);
    // After the corrected values 40, 58, 43 and 59 the errors are 40, 7, 43 and 8, so this is 43 +
    // 5 * 8 = 83. No further pixel comes along to store it, which is why startNextRow has to.
    const int pending = ditherer.channels[0].partialSum;
    ditherer.startNextRow();
    EXPECT_EQ(ditherer.scanDirection, -1);
    EXPECT_EQ(ditherer.scanColumn, 3);
    for (const auto& channel : ditherer.channels) {
        EXPECT_EQ(channel.errorLine[4], pending) << "the row's last sum is stored where the cursor stood";
        // The error line has a spare entry at each end, so the walk back starts at width + 1 = 5,
        // one entry past the sum just stored.
        EXPECT_EQ(channel.errorPos, 5);
        EXPECT_EQ(channel.aheadError + channel.partialSum + channel.lastError, 0);
    }
    for (int i = 0; i < 4; ++i) ditherer.ditherPixel(40, 40, 40, chosen);
    // Four steps back from column 3 end at -1, just outside the row, and the error cursor goes
    // from 5 to 1. The next startNextRow must reset both, since neither lands on the start of a
    // row by itself.
    EXPECT_EQ(ditherer.scanColumn, -1);
    EXPECT_EQ(ditherer.channels[2].errorPos, 1);
    ditherer.startNextRow();
    EXPECT_EQ(ditherer.scanDirection, 1);
    EXPECT_EQ(ditherer.scanColumn, 0);
    EXPECT_EQ(ditherer.channels[1].errorPos, 0);
}

TEST(DitheredFrameBitmap, GreyIsSpreadOverTheCubeInASerpentineWalk) {
    // Worked by hand: row 0 left to right 40, 58, 43, 59 after correction; row 1 right to left 40, 63,
    // 61, 57 (its cursor starts at entry 5 and meets row 0's sums one entry further on).
    TGIFImage image;
    loadDithered(image, oneFrameGif(4, 2, {{40, 40, 40}, {0, 0, 0}}, Bytes(8, 0)));
    TBitmap* bitmap = frameBitmapOf(*image.frames().frame(0));
    ASSERT_NE(bitmap, nullptr);
    // Index 43 is level 1 in all three channels. The second row is listed left to right although
    // it was walked the other way, so its last 0 is the first value worked out, 40. The pixel
    // beside it meets the stored 83 and the carried 280: (83 + 280 + 8) / 16 = 23, which makes 63
    // and level 1.
    EXPECT_EQ(indicesOf(*bitmap), (Bytes{0, 43, 0, 43, 43, 43, 43, 0}));
}

TEST(DitheredFrameBitmap, UsesTheWebPaletteThenBlack) {
    TGIFImage image;
    loadDithered(image, oneFrameGif(1, 1, {{255, 255, 255}, {0, 0, 0}}, Bytes{0}));
    TGIFSubImage& frame = *image.frames().frame(0);
    TBitmap* bitmap = frameBitmapOf(frame);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<TPaletteEntry>& table = bitmap->colorTable();
    ASSERT_EQ(table.size(), 256u);
    // The flags are taken from the entry itself, so only the colour is compared.
    EXPECT_EQ(table[1], (TPaletteEntry{0, 0, 51, table[1].flags}));
    EXPECT_EQ(table[43], (TPaletteEntry{51, 51, 51, table[43].flags}));
    EXPECT_EQ(table[215], (TPaletteEntry{255, 255, 255, table[215].flags}));
    EXPECT_EQ(table[216], (TPaletteEntry{0, 0, 0, table[216].flags}));
    EXPECT_EQ(indicesOf(*bitmap), Bytes{215});
    EXPECT_EQ(imagePaletteOf(image)->entryCount(), 216) << "the image's palette is the web palette too";
}

// The fill comes from the transparent colour but is not its cube index: white would be 215 on the
// cube and grey 128 would be 2 * 43 = 86, yet the fills are 216 and 108.
struct FillCase {
    const char* name;
    Rgb transparentColor;
    std::uint8_t fill;
};

class DitheredTransparency : public ::testing::TestWithParam<FillCase> {};

TEST_P(DitheredTransparency, TransparentPixelsHoldTheFillAndDoNotMoveTheError) {
    const FillCase& row = GetParam();
    TGIFImage image;
    // Pixel 3 follows the same rule as pixel 2, whose error of 7 carries 49 ahead: 40 + (49 + 8) /
    // 16 = 43, which is level 0.
    loadDithered(image, oneFrameGif(4, 1, {{40, 40, 40}, row.transparentColor}, Bytes{0, 1, 0, 0}, 1));
    TGIFSubImage& frame = *image.frames().frame(0);
    TBitmap* bitmap = frameBitmapOf(frame);
    ASSERT_NE(bitmap, nullptr);
    // Pixel 2 gets pixel 0's 7/16 as if pixel 1 were not there: 40 + 18 = 58, level 1.
    EXPECT_EQ(indicesOf(*bitmap), (Bytes{0, row.fill, 43, 0}));
    ASSERT_NE(frame.drawing.mask, nullptr);
    EXPECT_EQ(maskPicture(*frame.drawing.mask), ".#..\n");
}

INSTANTIATE_TEST_SUITE_P(Fills, DitheredTransparency,
                         ::testing::Values(FillCase{"white_fills_216", {255, 255, 255}, 216},
                                           FillCase{"black_fills_1", {0, 0, 0}, 1},
                                           FillCase{"grey_128_fills_108", {128, 128, 128}, 108}),
                         caseName<FillCase>);

TEST(DitheredFrameBitmap, ARebuildWithTheMaskAlreadyMadeDithersTransparentPixelsToo) {
    TGIFImage image;
    loadDithered(image, oneFrameGif(4, 1, {{40, 40, 40}, {255, 255, 255}}, Bytes{0, 1, 0, 0}, 1));
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_TRUE(hasFrameMask(frame));
    // This drops the bitmap and keeps the mask, so the next build has no mask to make. The
    // transparent index is then an ordinary colour that takes part in the diffusion, and white
    // becomes its cube index 215 instead of the fill 216.
    frame.releaseFrameBitmap();
    TBitmap* bitmap = frameBitmapOf(frame);
    ASSERT_NE(bitmap, nullptr);
    // 255 + 18 clamps to 255 (white, no error); pixel 2 starts afresh, pixel 3 gets its 7/16.
    EXPECT_EQ(indicesOf(*bitmap), (Bytes{0, 215, 0, 43}));
    EXPECT_NE(frame.drawing.mask, nullptr);
}

// The second row is walked from x 9 down to 0, so its mask bits have to be placed by column and
// not by the order in which pixels arrive. Ten pixels make each mask row cross a byte boundary,
// and the marks at 0, 4 and 9 would show a mirrored row.
TEST(DitheredFrameBitmap, TheMaskFollowsTheWalkRightToLeft) {
    Bytes indices(10 * 2, 0);
    indices[8] = 1;
    for (int x : {0, 4, 9}) indices[std::size_t(10 + x)] = 1;
    TGIFImage image;
    loadDithered(image, oneFrameGif(10, 2, {{40, 40, 40}, {0, 0, 0}}, indices, 1));
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_NE(frameBitmapOf(frame), nullptr);
    ASSERT_NE(frame.drawing.mask, nullptr);
    EXPECT_EQ(maskPicture(*frame.drawing.mask), "........#.\n#...#....#\n");
    const Bytes pixels = indicesOf(*frame.drawing.bitmap);
    for (int x : {0, 4, 9}) EXPECT_EQ(pixels[std::size_t(10 + x)], 1) << "the fill of black at x " << x;
}

TEST(DitheredFrameBitmap, AnIndexBeyondTheColorsIsTakenAsBlack) {
    TGIFImage image;
    // Both colours are white, so an index of 0 can only come from the out-of-range 5. Black lies
    // on the cube and leaves no error, so the white pixel after it stays 215.
    loadDithered(image, oneFrameGif(2, 1, {{255, 255, 255}, {255, 255, 255}}, Bytes{5, 0}));
    EXPECT_EQ(indicesOf(*frameBitmapOf(*image.frames().frame(0))), (Bytes{0, 215}));
}

TEST(DitheredFrameBitmap, NeedsAColorTable) {
    GifBuilder gif;
    gif.header().screen(2, 1);
    TGIFImage image;
    loadDithered(image, gif.image(0, 0, 2, 1).pixels(Bytes{0, 1}).trailer().bytes());
    TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(errorOf<GIFException>([&] { frameBitmapOf(frame); }), msg::NoColorTable);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
}

// Without pfDither nothing is dithered, whatever the display. With pfDither alone dithering is
// always on, and pfAutoDither beside it limits dithering to palette displays.
struct DitherChoice {
    const char* name;
    TGIFPaintFlags flags;
    bool paletteDisplay;
    bool dithers;
};

class ShouldDither : public ::testing::TestWithParam<DitherChoice> {};

TEST_P(ShouldDither, FollowsTheFlagsAndThePaletteDisplay) {
    const DitherChoice& row = GetParam();
    const bool saved = gifEngine().paletteDisplay;
    gifEngine().paletteDisplay = row.paletteDisplay;
    TGIFImage image;
    loadGif(image, oneFrameGif(1, 1, {{255, 255, 255}, {0, 0, 0}}, Bytes{0}));
    image.paintFlags = row.flags;
    EXPECT_EQ(shouldDither(&image), row.dithers);
    // The palette is requested while the row's display setting is still in force, because the
    // choice between the web palette's 216 entries and the GIF's own 2 is made at this call.
    const TPalette* palette = framePaletteOf(*image.frames().frame(0));
    gifEngine().paletteDisplay = saved;
    EXPECT_EQ(palette->entryCount(), row.dithers ? 216 : 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Flags, ShouldDither,
    ::testing::Values(DitherChoice{"auto_on_true_colour", pfDither | pfAutoDither, false, false},
                      DitherChoice{"auto_on_palette_display", pfDither | pfAutoDither, true, true},
                      DitherChoice{"forced_on_true_colour", pfDither, false, true},
                      DitherChoice{"forced_on_palette_display", pfDither, true, true},
                      DitherChoice{"off_on_palette_display", pfAutoDither, true, false},
                      DitherChoice{"off", 0, false, false}),
    caseName<DitherChoice>);
// clang-format on

}  // namespace
}  // namespace tarvo::testing
