// Every GIF of the suite composed through the engine's draw call exactly as `gifrender compose` composes it
// (the painter's own composition, no waits, on a grey 808080 canvas) and compared pixel for pixel with the
// frames the suite's author expects, flattened over the same grey (expected-808080/, see ABOUT.md).
// The engine start-up these tests need is the global environment of FrameBitmapConformanceTests.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/render/PaintedFrames.h"
#include "tests/conformance/Corpus.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

constexpr const char* SuiteFolder = "gif-test-suite/gifs/";
// The one file whose frames reach beyond its 100x100 screen.
constexpr const char* OutOfBounds = "animated_transparent_loop_frames_out_of_bounds";
constexpr std::uint32_t Grey = 0x808080;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top first

    std::uint32_t at(int x, int y) const {
        const std::uint8_t* p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
};

Picture pictureOf(const ComposedFrame& frame) { return {frame.width, frame.height, frame.rgb}; }

// A binary PPM with a maximum of 255, as ImageMagick writes it.
Picture readPPM(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::string magic;
    int maximum = 0;
    Picture picture;
    file >> magic >> picture.width >> picture.height >> maximum;
    file.get();  // the one whitespace byte before the pixels
    if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0)
        throw std::runtime_error(path.string() + " is not an 8-bit binary PPM");
    picture.rgb.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    file.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    if (!file) throw std::runtime_error(path.string() + " is cut short");
    return picture;
}

std::string hexColor(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", color);
    return text;
}

// Compares the top-left width x height of two pictures: how many pixels differ, and the first of them.
void expectSameRegion(const Picture& expected, const Picture& got, int width, int height) {
    ASSERT_GE(expected.width, width);
    ASSERT_GE(expected.height, height);
    ASSERT_GE(got.width, width);
    ASSERT_GE(got.height, height);
    std::int64_t count = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (expected.at(x, y) != got.at(x, y) && count++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") expected " +
                        hexColor(expected.at(x, y)) + ", got " + hexColor(got.at(x, y));
    EXPECT_EQ(count, 0) << "first at " << first;
}

// The suite's expected composed frames of a file, in order.
std::vector<Picture> expectedFrames(const std::string& name) {
    std::vector<Picture> frames;
    const std::filesystem::path folder = corpusDir() / "gif-test-suite" / "expected-808080";
    for (int i = 0; std::filesystem::exists(folder / (name + "-" + std::to_string(i) + ".ppm")); ++i)
        frames.push_back(readPPM(folder / (name + "-" + std::to_string(i) + ".ppm")));
    return frames;
}

struct Composition {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<ComposedFrame> paints;
};

Composition compose(const std::string& name, const ComposeOptions& options) {
    TGIFImage image;
    loadBytes(image, readCorpusFile(std::string(SuiteFolder) + name + ".gif"));
    Composition composition{image.width(), image.height(), {}};
    composeFrames(image, options, [&](const ComposedFrame& frame) { composition.paints.push_back(frame); });
    return composition;
}

std::vector<std::string> suiteNames() {
    std::vector<std::string> names;
    for (const std::string& path : corpusGIFs())
        if (path.starts_with(SuiteFolder)) names.push_back(std::filesystem::path(path).stem().string());
    return names;
}

// Every file matches with each of these flag sets: they change how the painter gets the composition onto
// its target, never what it composes. Each is one pass, so pfClearOnRepeat has nothing to clear yet.
struct FlagCase {
    const char* name;
    TGIFPaintFlags flags;
};
// clang-format off
constexpr FlagCase FlagCases[] = {
    {"defaults", 0x068F},                  // threaded, transparent, animate, repeat, clear on repeat, dither
    {"direct", 0x068F | pfDirect},         // painted straight onto the canvas, without the composite bitmap
    {"tiled", 0x068F | pfTile},            // one tile of the image's own size
    {"noClearOnRepeat", 0x068F & ~pfClearOnRepeat},  // no composition buffer for files without disposal 2 or 3
};
// clang-format on

void PrintTo(const FlagCase& flagCase, std::ostream* out) { *out << flagCase.name; }

class ComposedFrames : public ::testing::TestWithParam<std::tuple<std::string, FlagCase>> {};

TEST_P(ComposedFrames, OnePassMatchesTheSuite) {
    const auto& [name, flagCase] = GetParam();
    ComposeOptions options;
    options.flags = flagCase.flags;
    const Composition composition = compose(name, options);
    const std::vector<Picture> expected = expectedFrames(name);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(composition.paints.size(), expected.size());

    // The suite clips its frames to the 100x100 screen; the engine grows the screen to cover every frame
    // (frame 0 at x 200, frame 3 reaching y 110), so only the suite's square is compared here and the rest
    // is checked against giflib below.
    const bool grown = name == OutOfBounds;
    EXPECT_EQ(composition.screenWidth, grown ? 300 : 100);
    EXPECT_EQ(composition.screenHeight, grown ? 110 : 100);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("paint " + std::to_string(i));
        const ComposedFrame& paint = composition.paints[i];
        EXPECT_EQ(paint.index, int(i));
        ASSERT_EQ(paint.width, composition.screenWidth);
        ASSERT_EQ(paint.height, composition.screenHeight);
        expectSameRegion(expected[i], pictureOf(paint), expected[i].width, expected[i].height);
    }
}

INSTANTIATE_TEST_SUITE_P(GifTestSuite, ComposedFrames,
                         ::testing::Combine(::testing::ValuesIn(suiteNames()), ::testing::ValuesIn(FlagCases)),
                         [](const auto& testCase) {
                             return testNameOf(std::get<0>(testCase.param)) + "_" + std::get<1>(testCase.param).name;
                         });

// Later passes start from what the previous pass left; with pfClearOnRepeat, frame 0's area is restored to
// the background first, so every pass shows the suite's frames again. Files without a looping extension
// play once whatever the passes asked for.
class RepeatedPasses : public ::testing::TestWithParam<std::string> {};

TEST_P(RepeatedPasses, EveryPassMatchesTheSuite) {
    const std::string& name = GetParam();
    ComposeOptions options;
    options.passes = 3;
    const Composition composition = compose(name, options);
    const std::vector<Picture> expected = expectedFrames(name);
    ASSERT_FALSE(expected.empty());
    const bool loops = name != "animated_noloop" && !name.starts_with("static_");
    ASSERT_EQ(composition.paints.size(), expected.size() * (loops ? 3 : 1));
    for (std::size_t i = 0; i < composition.paints.size(); ++i) {
        SCOPED_TRACE("paint " + std::to_string(i));
        const Picture& frame = expected[i % expected.size()];
        EXPECT_EQ(composition.paints[i].index, int(i % expected.size()));
        expectSameRegion(frame, pictureOf(composition.paints[i]), frame.width, frame.height);
    }
}

INSTANTIATE_TEST_SUITE_P(GifTestSuite, RepeatedPasses, ::testing::ValuesIn(suiteNames()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

// The frames composed by the plain rules from giflib's rasters, on a screen of the given size that starts
// out grey: transparent pixels keep what is below, disposal 2 restores the frame's area to the grey the
// engine is given as its paint background, disposal 3 restores what was there before the frame.
std::vector<Picture> composeWithGiflib(const std::vector<std::uint8_t>& bytes, int width, int height) {
    const GiflibFile gif = giflibSlurp(bytes);
    const std::vector<Rgb> global = colorsOf(gif->SColorMap);
    Picture screen{width, height, {}};
    for (int i = 0; i < width * height; ++i) screen.rgb.insert(screen.rgb.end(), {0x80, 0x80, 0x80});
    std::vector<Picture> frames;
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& at = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif.get(), f, &control);
        const std::vector<Rgb> local = colorsOf(at.ColorMap);
        const std::vector<Rgb>& table = local.empty() ? global : local;
        const Bytes raster = rasterOf(image);
        const Picture before = screen;
        for (int y = 0; y < at.Height; ++y)
            for (int x = 0; x < at.Width; ++x) {
                const int index = raster[std::size_t(y) * std::size_t(at.Width) + std::size_t(x)];
                const int sx = at.Left + x, sy = at.Top + y;
                if (index == control.TransparentColor || sx >= width || sy >= height) continue;
                const Rgb color = std::size_t(index) < table.size() ? table[std::size_t(index)] : Rgb{};
                std::uint8_t* p = screen.rgb.data() + (std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * 3;
                p[0] = color.red;
                p[1] = color.green;
                p[2] = color.blue;
            }
        frames.push_back(screen);
        if (control.DisposalMode == DISPOSE_BACKGROUND || control.DisposalMode == DISPOSE_PREVIOUS)
            for (int y = at.Top; y < std::min(height, at.Top + at.Height); ++y)
                for (int x = at.Left; x < std::min(width, at.Left + at.Width); ++x) {
                    const std::size_t offset = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
                    for (std::size_t c = 0; c < 3; ++c)
                        screen.rgb[offset + c] =
                            control.DisposalMode == DISPOSE_PREVIOUS ? before.rgb[offset + c] : std::uint8_t(0x80);
                }
    }
    return frames;
}

// Outside the suite's square the grown screen holds frame 0 (at x 200 to 300, its transparent pixels grey)
// and, at paint 3, the part of frame 3 below and right of the square; the rest stays grey.
TEST(ComposedFramesOutOfBounds, TheGrownScreenShowsTheFramesThatReachIt) {
    const Composition composition = compose(OutOfBounds, {});
    ASSERT_EQ(composition.paints.size(), 4u);
    const std::vector<Picture> expected =
        composeWithGiflib(readCorpusFile(std::string(SuiteFolder) + OutOfBounds + ".gif"), composition.screenWidth,
                          composition.screenHeight);
    ASSERT_EQ(expected.size(), 4u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("paint " + std::to_string(i));
        expectSameRegion(expected[i], pictureOf(composition.paints[i]), composition.screenWidth,
                         composition.screenHeight);
    }
    // Frame 0 really is out there: not all grey.
    const Picture& first = expected[0];
    int drawn = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 300; ++x) drawn += first.at(x, y) != Grey ? 1 : 0;
    EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace tarvo::testing
