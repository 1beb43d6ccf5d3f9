// Drawing frames onto canvases: where a frame lands when the screen is scaled, tiles, drawing through
// the mask, and the image's still picture.

#include <gtest/gtest.h>

#include <map>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "platform/graphics/Canvas.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// The order red, blue, green is also the order of the colour table built in loadFrame, so pixel
// index 0 reads as R, 1 as B and 2 as G in the expected pictures.
const Rgb red{255, 0, 0};
const Rgb blue{0, 0, 255};
const Rgb green{0, 255, 0};

// The bitmap as text: '.' grey, 'R' red, 'B' blue, 'G' green, '?' anything else.
std::string pictureOf(const TBitmap& bitmap) {
    // A pixel of any other colour becomes '?', so a blended or misplaced colour shows up in the
    // failure text instead of passing as a known letter.
    const std::map<TColor, char> letters{{grey, '.'}, {colorOf(red), 'R'}, {colorOf(blue), 'B'}, {colorOf(green), 'G'}};
    std::string picture;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const auto found = letters.find(bitmap.pixelColor(x, y));
            picture += found == letters.end() ? '?' : found->second;
        }
        // The last row ends in a line break too, so a 2 x 1 bitmap of red reads "RR\n" and
        // expected strings must end the same way.
        picture += '\n';
    }
    return picture;
}

// An image of screenWidth x screenHeight whose one frame lies at (left, top) with the given indices
// into red, blue, green; index 2 (green) is transparent when asked for.
void loadFrame(TGIFImage& image, std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t left,
               std::uint16_t top, std::uint16_t width, std::uint16_t height, const Bytes& indices,
               bool transparent = false) {
    GifBuilder gif;
    gif.header().screen(screenWidth, screenHeight).globalColors({red, blue, green});
    // Without this control no index is transparent, and index 2 is then drawn in its own green.
    if (transparent) gif.graphicControl({.transparentIndex = 2});
    loadGif(image, gif.image(left, top, width, height).pixels(indices).trailer().bytes());
}

// Right and bottom are exclusive: {10, 20, 40, 60} is 30 wide and 40 high, and {1, 2, 1, 2} is an
// empty rectangle at (1, 2).
struct RectCase {
    const char* name;
    TRect frame;  // on a 100 x 100 screen
    TRect dest;
    TRect expected;
};

class FrameRectIn : public ::testing::TestWithParam<RectCase> {};

TEST_P(FrameRectIn, ScalesEachEdgeOnItsOwnAndRoundsToTheNearest) {
    const RectCase& row = GetParam();
    TGIFImage image;
    const TRect& f = row.frame;
    // The frame's content plays no part in its placement, so index 0 fills the number of pixels
    // its size calls for.
    const auto area = static_cast<std::size_t>(f.width() * f.height());
    loadFrame(image, 100, 100, static_cast<std::uint16_t>(f.left), static_cast<std::uint16_t>(f.top),
              static_cast<std::uint16_t>(f.width()), static_cast<std::uint16_t>(f.height()), Bytes(area, 0));
    EXPECT_EQ(frameRectIn(*image.frames().frame(0), row.dest), row.expected);
}

// In "wide_and_flat" x doubles and y halves: 10 and 40 go to 20 and 80, 20 and 60 to 10 and 30.
// "thirds" takes 3.3 to 3 and 6.7 to 7. "halves" takes 0.5 to 1 and 1.5 to 2, while 2 and 4 land
// exactly on 1 and 2, so a one-pixel frame ends up empty.
INSTANTIATE_TEST_SUITE_P(
    Rects, FrameRectIn,
    ::testing::Values(RectCase{"wide_and_flat", {10, 20, 40, 60}, {0, 0, 200, 50}, {20, 10, 80, 30}},
                      RectCase{"moved", {10, 20, 40, 60}, {5, 7, 105, 107}, {15, 27, 45, 67}},
                      RectCase{"thirds_round_to_nearest", {33, 33, 67, 67}, {0, 0, 10, 10}, {3, 3, 7, 7}},
                      RectCase{"halves_round_up", {1, 3, 2, 4}, {0, 0, 50, 50}, {1, 2, 1, 2}},
                      RectCase{"shrunk_to_nothing", {0, 0, 100, 100}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
    caseName<RectCase>);

TEST(FrameRectIn, FramesThatTouchOnTheScreenStillTouchWhenScaled) {
    GifBuilder gif;
    gif.header().screen(100, 100).globalColors({red, blue});
    gif.image(0, 0, 37, 100).pixels(Bytes(3700, 0));
    gif.image(37, 0, 63, 100).pixels(Bytes(6300, 1));
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());
    // The edge at 37 is the right of one frame and the left of the other. Scaled on its own it
    // gives one value for both, 28 for width 77 (28.49), so neither a gap nor an overlap appears.
    for (int width : {33, 77, 101, 333}) {
        const TRect dest{0, 0, width, 50};
        EXPECT_EQ(frameRectIn(*image.frames().frame(0), dest).right, frameRectIn(*image.frames().frame(1), dest).left)
            << "width " << width;
    }
}

TEST(DrawFrame, PutsTheFrameAtItsPlaceOnTheScreenAtAnyScale) {
    TGIFImage image;
    loadFrame(image, 4, 3, 1, 1, 2, 2, {0, 1, 1, 0});
    TGIFSubImage& frame = *image.frames().frame(0);

    // The destination has the screen's own size, so the frame stays at (1, 1) and the grey border
    // of the screen is left untouched.
    auto same = greyCanvas(4, 3);
    drawFrame(frame, same->canvas(), {0, 0, 4, 3}, false, false);
    EXPECT_EQ(pictureOf(*same), "....\n.RB.\n.BR.\n");

    // At twice the size the frame's rectangle (1, 1)-(3, 3) becomes (2, 2)-(6, 6), and a frame
    // pixel covers 2 x 2 canvas pixels.
    auto doubled = greyCanvas(8, 6);
    drawFrame(frame, doubled->canvas(), {0, 0, 8, 6}, false, false);
    EXPECT_EQ(pictureOf(*doubled), "........\n........\n..RRBB..\n..RRBB..\n..BBRR..\n..BBRR..\n");

    // This destination is 4 x 3 again but starts at (2, 1), so its corner is added to the frame's
    // place and the frame begins at (3, 2).
    auto offset = greyCanvas(6, 4);
    drawFrame(frame, offset->canvas(), {2, 1, 6, 4}, false, false);
    EXPECT_EQ(pictureOf(*offset), "......\n......\n...RB.\n...BR.\n");
}

TEST(DrawFrame, ThroughTheMaskLeavesTransparentPixelsAsTheyWere) {
    TGIFImage image;
    loadFrame(image, 3, 2, 0, 0, 3, 2, {0, 2, 1, 2, 2, 0}, true);
    TGIFSubImage& frame = *image.frames().frame(0);

    auto masked = greyCanvas(3, 2);
    drawFrame(frame, masked->canvas(), {0, 0, 3, 2}, true, false);
    EXPECT_EQ(pictureOf(*masked), "R.B\n..R\n");

    // The mask has to be stretched exactly like the colours: the hole at (1, 0) covers columns 2
    // and 3 of the first two rows here.
    auto scaled = greyCanvas(6, 4);
    drawFrame(frame, scaled->canvas(), {0, 0, 6, 4}, true, false);
    EXPECT_EQ(pictureOf(*scaled), "RR..BB\nRR..BB\n....RR\n....RR\n");

    auto opaque = greyCanvas(3, 2);
    drawFrame(frame, opaque->canvas(), {0, 0, 3, 2}, false, false);
    EXPECT_EQ(pictureOf(*opaque), "RGB\nGGR\n") << "without transparency the index shows its own colour";
}

TEST(DrawFrame, AFrameWithoutTheTransparencyFlagIsDrawnWhole) {
    TGIFImage image;
    // Index 2 gets no graphic control here, so asking for transparency in the draw call must not
    // punch a hole where it is used.
    loadFrame(image, 2, 1, 0, 0, 2, 1, {2, 0});
    auto canvas = greyCanvas(2, 1);
    drawFrame(*image.frames().frame(0), canvas->canvas(), {0, 0, 2, 1}, true, false);
    EXPECT_EQ(pictureOf(*canvas), "GR\n");
}

TEST(DrawFrame, TilesRepeatEveryScreenWidthAndHeightAndTheLastOnesReachPastTheRectangle) {
    // A 40 x 30 screen covered by its frame; a 100 x 70 rectangle gets 3 x 3 tiles.
    Bytes indices(40 * 30, 1);
    // A single red pixel marks the top left corner of the tile, which makes the start of each
    // repetition visible in the result.
    indices[0] = 0;
    TGIFImage image;
    loadFrame(image, 40, 30, 0, 0, 40, 30, indices);
    auto canvas = greyCanvas(100, 70);
    int changes = 0;
    canvas->onChange = [&](TObject&) { ++changes; };
    drawFrame(*image.frames().frame(0), canvas->canvas(), {0, 0, 100, 70}, false, true);

    // Tiles begin at x 0, 40, 80 and y 0, 30, 60. The last ones would reach to 120 and 90, past
    // the 100 x 70 canvas, so their visible part is cut off.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 70; ++y) {
            const bool corner = x % 40 == 0 && y % 30 == 0;
            ASSERT_EQ(canvas->pixelColor(x, y), corner ? colorOf(red) : colorOf(blue)) << x << ", " << y;
        }
    EXPECT_EQ(changes, 9) << "one stretch-draw per tile";
}

TEST(DrawFrame, TilesOfAFrameStartAtItsPlaceAndGoThroughTheMask) {
    // A 2 x 2 frame at (1, 1) of a 4 x 3 screen, its second pixel transparent.
    TGIFImage image;
    // The step between tiles is the screen's 4 x 3, not the frame's 2 x 2. The frame therefore
    // starts at x 1 and 5 and at y 1 and 4; the next starts, 9 and 7, already lie outside the
    // canvas.
    loadFrame(image, 4, 3, 1, 1, 2, 2, {0, 2, 1, 1}, true);
    auto canvas = greyCanvas(9, 7);
    drawFrame(*image.frames().frame(0), canvas->canvas(), {0, 0, 9, 7}, true, true);
    EXPECT_EQ(pictureOf(*canvas),
              ".........\n"
              ".R...R...\n"
              ".BB..BB..\n"
              ".........\n"
              ".R...R...\n"
              ".BB..BB..\n"
              ".........\n");
}

TEST(WholeImageBitmap, IsACopyOfFrameZerosBitmapWhenThatCoversTheScreen) {
    TGIFImage image;
    loadFrame(image, 2, 2, 0, 0, 2, 2, {0, 1, 1, 0});
    TBitmap* still = wholeImageBitmap(image);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still, image.drawing.compositeBitmap.get());
    // The first call stores the bitmap in the image and the second hands out the same one. The
    // image keeps ownership, so callers must not delete it.
    EXPECT_EQ(wholeImageBitmap(image), still);
    TBitmap* frameBitmap = frameBitmapOf(*image.frames().frame(0));
    // Equal pixels in a separate object: drawing on the composite must not alter the bitmap held
    // for the frame.
    EXPECT_NE(still, frameBitmap);
    EXPECT_TRUE(still->equals(*frameBitmap));
}

TEST(WholeImageBitmap, DrawsASmallerFrameZeroAtItsPlaceOnABitmapOfTheScreensSize) {
    TGIFImage image;
    loadFrame(image, 4, 3, 1, 1, 2, 2, {0, 1, 1, 0});
    TBitmap* still = wholeImageBitmap(image);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->width(), 4);
    EXPECT_EQ(still->height(), 3);
    EXPECT_EQ(still->pixelColor(1, 1), colorOf(red));
    EXPECT_EQ(still->pixelColor(2, 1), colorOf(blue));
    EXPECT_EQ(still->pixelColor(2, 2), colorOf(red));
    ASSERT_NE(still->palette(), nullptr);
    // Entry 1 of the colour table is blue, the second colour passed to loadFrame.
    EXPECT_EQ(still->palette()->entries()[1].blue, 255) << "a copy of the image's palette";
}

TEST(WholeImageBitmap, AnImageWithoutFramesHasNone) {
    TGIFImage image;
    EXPECT_EQ(wholeImageBitmap(image), nullptr);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
}

TEST(WholeImageBitmap, OneThatCannotBeMadeIsNotKept) {
    GifBuilder gif;
    // Neither the screen nor the image is given a colour table. The frame is also smaller than the
    // screen, so its bitmap could not simply be copied.
    gif.header().screen(4, 4);
    TGIFImage image;
    loadGif(image, gif.image(1, 1, 2, 2).pixels(Bytes{0, 1, 1, 0}).trailer().bytes());
    EXPECT_EQ(errorOf<GIFException>([&] { wholeImageBitmap(image); }), msg::NoColorTable);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr) << "a later call tries again instead of showing an empty bitmap";
}

TEST(StillDrawing, TheImageDrawsItsForcedFrameOrElseFrameZero) {
    GifBuilder gif;
    gif.header().screen(2, 1).globalColors({red, blue, green});
    gif.image(0, 0, 2, 1).pixels(Bytes{0, 0});
    gif.image(0, 0, 2, 1).pixels(Bytes{1, 1});
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());
    // With pfAnimate cleared the draw shows a still picture, which lets the test compare the
    // canvas right after the call.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfAnimate);

    struct Case {
        int forcedFrame;
        const char* picture;
    };
    // -1 forces nothing, 1 picks the second frame, and 2 is one past the last index, which falls
    // back to frame zero.
    for (const Case& row : {Case{-1, "RR\n"}, Case{1, "BB\n"}, Case{2, "RR\n"}}) {
        image.forcedFrame = row.forcedFrame;
        auto canvas = greyCanvas(2, 1);
        canvas->canvas().stretchDraw({0, 0, 2, 1}, image);
        EXPECT_EQ(pictureOf(*canvas), row.picture) << "forced frame " << row.forcedFrame;
    }
}

}  // namespace
}  // namespace tarvo::testing
