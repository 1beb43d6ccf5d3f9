// What the optimiser takes the viewer to show after each frame. Frame 0 is drawn only once its screen is
// needed; whether asked for after frame 0 or met again as the screen before frame 1, it is the same.

#include <gtest/gtest.h>

#include <vector>

#include "gif/GIFImage.h"
#include "gif/make/ScreenStates.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

constexpr ScreenPixel White = 0xFFFFFF, Red = 0xFF0000, Blue = 0x0000FF;

std::vector<ScreenPixel> pixelsOf(const Screen& screen) {
    std::vector<ScreenPixel> pixels;
    for (int y = 0; y < screen.height(); ++y)
        pixels.insert(pixels.end(), screen.row(y), screen.row(y) + screen.width());
    return pixels;
}

// A 3 x 2 screen: frame 0 covers the top row with white, red and its transparent index, and keeps; frame 1
// draws blue at the bottom left.
Bytes twoFrames() {
    return GifBuilder()
        .header()
        .screen(3, 2)
        .globalColors(fourColors)
        .graphicControl({.transparentIndex = 3})
        .image(0, 0, 3, 1)
        .pixels(Bytes{1, 2, 3})
        .image(0, 1, 1, 1)
        .pixels(Bytes{3})
        .trailer()
        .bytes();
}

const std::vector<ScreenPixel> afterFrameZero{White, Red, ClearPixel, ClearPixel, ClearPixel, ClearPixel};
const std::vector<ScreenPixel> afterFrameOne{White, Red, ClearPixel, Blue, ClearPixel, ClearPixel};

TEST(ShownScreens, FrameZeroAskedForShowsWhatItDraws) {
    TGIFImage image;
    loadGif(image, twoFrames());
    ShownScreens screens(image);
    ASSERT_TRUE(screens.advance());
    EXPECT_EQ(screens.changed(), (TRect{0, 0, 3, 1}));
    EXPECT_EQ(pixelsOf(screens.shown()), afterFrameZero);
    ASSERT_TRUE(screens.advance());
    EXPECT_EQ(pixelsOf(screens.previous()), afterFrameZero);
    EXPECT_EQ(pixelsOf(screens.shown()), afterFrameOne);
    EXPECT_FALSE(screens.advance());
}

TEST(ShownScreens, FrameZeroNeverAskedForIsDrawnWhenFrameOneComes) {
    TGIFImage image;
    loadGif(image, twoFrames());
    ShownScreens screens(image);
    ASSERT_TRUE(screens.advance());
    ASSERT_TRUE(screens.advance());
    EXPECT_EQ(pixelsOf(screens.previous()), afterFrameZero);
    EXPECT_EQ(pixelsOf(screens.shown()), afterFrameOne);
    EXPECT_EQ(screens.changed(), (TRect{0, 1, 1, 2}));
}

}  // namespace
}  // namespace tarvo::testing
