// The step-through composer and frame N as an RGBA picture: transparency where nothing was drawn, over a
// background, the disposal methods, the end of a pass and frame indices a pass never shows. The
// composer's pictures against the painters' own, on the corpus, are in FrameComposerCorpusTests.cpp.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/render/FrameComposer.h"
#include "gif/render/PictureBytes.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// Black and the colour one step above it come first, where the lowest free colour would be looked for;
// index 4 is the transparent one.
const std::vector<Rgb> colors{{0, 0, 0}, {0, 0, 1}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
constexpr std::uint8_t Clear = 4;
constexpr TColor Teal = rgb(0x10, 0x90, 0x88);

struct Frame {
    std::uint16_t left = 0;
    std::uint16_t width = 4;
    std::string pixels;  // one letter per pixel: K black, k the one above it, R red, B blue, - transparent
    std::uint8_t disposal = 1;
    std::uint16_t delay = 5;
};

std::uint8_t indexOf(char letter) { return static_cast<std::uint8_t>(std::string("KkRB-").find(letter)); }

// A GIF of a 4 x 1 screen with the five colours, a graphic control on every frame.
Bytes animation(const std::vector<Frame>& frames) {
    GifBuilder gif;
    gif.header().screen(4, 1).globalColors(colors);
    for (const Frame& frame : frames) {
        gif.graphicControl({.disposal = frame.disposal, .delay = frame.delay, .transparentIndex = Clear});
        Bytes pixels;
        for (const char letter : frame.pixels) pixels.push_back(indexOf(letter));
        gif.image(frame.left, 0, frame.width, 1).pixels(pixels);
    }
    return gif.trailer().bytes();
}

// An RGBA picture as letters: '-' for alpha 0, '.' for an opaque teal, the frame letters for their colours;
// '?' for anything else, and '!' for an alpha other than 0 or 255.
std::string lettersOf(const TBitmap& rgba) {
    EXPECT_TRUE(rgba.hasAlphaChannel());
    std::map<TColor, char> names{{Teal, '.'}};
    for (std::size_t i = 0; i + 1 < colors.size(); ++i) names[colorOf(colors[i])] = "KkRB"[i];
    std::string letters;
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x) {
            const std::uint8_t* pixel = rgba.scanLine(y) + x * 4;
            if (pixel[3] == 0) {
                letters += '-';
            } else if (pixel[3] != 255) {
                letters += '!';
            } else {
                const auto found = names.find(rgb(pixel[2], pixel[1], pixel[0]));
                letters += found == names.end() ? '?' : found->second;
            }
        }
    return letters;
}

struct RGBACase {
    const char* name;
    std::vector<Frame> frames;
    int index;
    const char* withAlpha;
    const char* overTeal;
};

// clang-format off
const RGBACase RGBACases[] = {
    {"aFrameLeavesWhatItDoesNotCoverClear", {{.left = 1, .width = 2, .pixels = "kR"}}, 0, "-kR-", ".kR."},
    {"transparentPixelsShowWhatIsBelow",
     {{.pixels = "KkRB"}, {.pixels = "-B-K"}},
     1,
     "KBRK",
     "KBRK"},
    {"transparentPixelsOfTheFirstFrameAreClear", {{.pixels = "K--B"}}, 0, "K--B", "K..B"},
    {"restoringToBackgroundClearsTheFramesArea",
     {{.left = 0, .width = 2, .pixels = "RB", .disposal = 2}, {.left = 2, .width = 2, .pixels = "kK"}},
     1,
     "--kK",
     "..kK"},
    {"restoringToBackgroundOverAnEarlierFrameClearsItToo",
     {{.pixels = "KKKK"},
      {.left = 1, .width = 2, .pixels = "RR", .disposal = 2},
      {.left = 3, .width = 1, .pixels = "B"}},
     2,
     "K--B",
     "K..B"},
    {"restoringToPreviousBringsBackWhatWasThere",
     {{.pixels = "Kk--"},
      {.left = 1, .width = 3, .pixels = "RRR", .disposal = 3},
      {.left = 3, .width = 1, .pixels = "B"}},
     2,
     "Kk-B",
     "Kk.B"},
    {"aFrameThatRestoresToPreviousShowsItself",
     {{.pixels = "Kk--"}, {.left = 1, .width = 3, .pixels = "RRR", .disposal = 3}},
     1,
     "KRRR",
     "KRRR"},
};
// clang-format on

class ComposedFrameRGBA : public ::testing::TestWithParam<RGBACase> {};

TEST_P(ComposedFrameRGBA, ShowsTheFrameAfterThoseBeforeIt) {
    const RGBACase& test = GetParam();
    TGIFImage image;
    loadGif(image, animation(test.frames));
    EXPECT_EQ(lettersOf(*composeFrameRGBA(image, test.index)), test.withAlpha);
    EXPECT_EQ(lettersOf(*composeFrameRGBA(image, test.index, Teal)), test.overTeal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComposedFrameRGBA, ::testing::ValuesIn(RGBACases), caseName<RGBACase>);

TEST(ComposedFrameRGBA, AnIndexThePassNeverShowsIsAClearError) {
    TGIFImage source;
    loadGif(source, animation({{.pixels = "RRRR"}, {.pixels = "BBBB"}}));
    TGIFImage image;
    image.header().assign(&source.header());
    for (int i = 0; i < 2; ++i) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->assign(source.frames().frame(i));
        image.addFrame(std::move(frame));
        // An empty frame (no pixels) after the first ends a pass: the frame after it is never shown.
        if (i == 0) image.addFrame(std::make_unique<TGIFSubImage>(&image));
    }
    ASSERT_EQ(image.frames().count(), 3);
    ASSERT_TRUE(image.frames().frame(1)->empty());
    EXPECT_EQ(lettersOf(*composeFrameRGBA(image, 0)), "RRRR");
    for (const int index : {-1, 1, 2, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(errorOf<GIFException>([&] { composeFrameRGBA(image, index); }), "Frame index out of range");
        EXPECT_EQ(errorOf<GIFException>([&] { composeFrameRGBA(image, index, Teal); }), "Frame index out of range");
    }
}

TEST(FrameComposer, StepsThroughOnePassWithEachFramesTimingAndChanges) {
    TGIFImage image;
    loadGif(image, animation({{.pixels = "KkRB", .delay = 7},
                              {.left = 1, .width = 2, .pixels = "BB", .disposal = 2, .delay = 9},
                              {.left = 3, .width = 1, .pixels = "R", .disposal = 3, .delay = 11}}));
    TGIFFrameComposer composer(image, grey);
    EXPECT_EQ(composer.index(), -1);
    EXPECT_EQ(colorsOf(composer.picture()), std::vector<TColor>(4, grey));

    struct Step {
        int delay;
        int disposal;
        std::vector<TColor> picture;
    };
    const TColor black = colorOf(colors[0]), low = colorOf(colors[1]), red = colorOf(colors[2]),
                 blue = colorOf(colors[3]);
    const Step steps[] = {
        {7, 1, {black, low, red, blue}}, {9, 2, {black, blue, blue, blue}}, {11, 3, {black, grey, grey, red}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(composer.next());
        EXPECT_EQ(composer.index(), i);
        EXPECT_EQ(composer.played().delay, steps[i].delay);
        EXPECT_EQ(static_cast<int>(composer.played().disposal), steps[i].disposal);
        EXPECT_EQ(colorsOf(composer.picture()), steps[i].picture);
    }
    // The last frame changed its own pixel and the two restored to background: nothing outside them.
    TRect changed;
    for (const TRect& area : composer.changed()) changed = boundingRect(changed, area);
    EXPECT_EQ(changed, (TRect{1, 0, 4, 1}));
    EXPECT_FALSE(composer.next());
    EXPECT_EQ(composer.index(), 2);
    EXPECT_EQ(colorsOf(composer.picture()), steps[2].picture);
}

TEST(FrameComposer, WithoutABackgroundItComposesOverAColorNoFrameDraws) {
    TGIFImage image;
    loadGif(image, animation({{.left = 1, .width = 2, .pixels = "kK"}}));
    TGIFFrameComposer composer(image);
    // Black and the colour above it are drawn; so is every other colour of the table and black after it.
    EXPECT_EQ(composer.background(), rgb(0, 0, 2));
    ASSERT_TRUE(composer.next());
    EXPECT_EQ(lettersOf(*composer.rgbaPicture()), "-kK-");
    TGIFFrameComposer overTeal(image, Teal);
    ASSERT_TRUE(overTeal.next());
    EXPECT_EQ(lettersOf(*overTeal.rgbaPicture()), ".kK.");
}

TEST(FrameComposer, StopsWhenTheImageStopsItsPainters) {
    TGIFImage image;
    loadGif(image, animation({{.pixels = "KKKK"}, {.pixels = "RRRR"}}));
    TGIFFrameComposer composer(image, grey);
    ASSERT_TRUE(composer.next());
    // Loading another image clears this one first, which stops its painters.
    loadGif(image, animation({{.pixels = "BBBB"}}));
    EXPECT_FALSE(composer.next());
    EXPECT_EQ(composer.index(), 0);
    EXPECT_EQ(colorsOf(composer.picture()), std::vector<TColor>(4, colorOf(colors[0])));
}

TEST(FrameComposer, OutlivingItsImageItEnds) {
    auto image = std::make_unique<TGIFImage>();
    loadGif(*image, animation({{.pixels = "KKKK"}, {.pixels = "RRRR"}}));
    TGIFFrameComposer composer(*image, grey);
    ASSERT_TRUE(composer.next());
    image.reset();
    EXPECT_FALSE(composer.next());
}

TEST(FrameComposer, AnImageWithoutFramesHasNone) {
    TGIFImage image;
    TGIFFrameComposer composer(image, grey);
    EXPECT_FALSE(composer.next());
    EXPECT_EQ(composer.picture().width(), 0);
}

}  // namespace
}  // namespace tarvo::testing
