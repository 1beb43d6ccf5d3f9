// Error diffusion: each kernel's shares, where they land on rows run either way, rounding, clamping, and
// transparent pixels held out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gif/make/ColorReduction.h"
#include "gif/make/ErrorDiffusion.h"
#include "gif/make/NearestColor.h"
#include "gif/make/OrderedDithering.h"
#include "gif/make/PicturePixels.h"
#include "tests/gif/make/ReductionPictures.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

// Greys 0 to 127 (entry v is grey v), then white (entry 128). A grey up to 127 is an entry of its own and
// leaves no error; a grey of 127 + e (e < 64) takes entry 127 and leaves error +e. So a picture of grey 64
// with one such pixel shows, in its indices, the share of e each neighbour got: 64 + share.
TReductionPalette probePalette() {
    TReductionPalette palette = greyPalette(256);
    palette.resize(128);
    palette.push_back({255, 255, 255});
    return palette;
}

constexpr int background = 64;
constexpr int white = 128;

// A picture of `background` with the given pixels set, mapped to the probe palette.
std::vector<std::uint8_t> probeIndices(int width, int height, const std::vector<std::tuple<int, int, int>>& set,
                                       const TColorReductionOptions& options) {
    std::vector<Pixel> pixels(std::size_t(width * height), grey(background));
    for (const auto& [x, y, value] : set) pixels[std::size_t(y * width + x)] = grey(value);
    return mapToPalette(*pictureOf(width, height, pixels), probePalette(), options).indices;
}

std::vector<std::uint8_t> probeIndices(int width, int height, const std::vector<std::tuple<int, int, int>>& set,
                                       TDitherKernel kernel, bool serpentine) {
    TColorReductionOptions options;
    options.dither = kernel;
    options.serpentine = serpentine;
    return probeIndices(width, height, set, options);
}

struct Share {
    int dx, dy, share;
};

// Each kernel's shares of an error of +60 (worked out by hand: weight * 60 / divisor, rounded to the
// nearest, halves away from zero).
struct KernelCase {
    const char* name;
    TDitherKernel kernel;
    std::vector<Share> shares;
};

// clang-format off
const KernelCase kernelCases[] = {
    // 7/16 of 60 = 26.25, 3/16 = 11.25, 5/16 = 18.75, 1/16 = 3.75
    {"FloydSteinberg", TDitherKernel::FloydSteinberg, {{1, 0, 26}, {-1, 1, 11}, {0, 1, 19}, {1, 1, 4}}},
    // over 48: 7 -> 8.75, 5 -> 6.25, 3 -> 3.75, 1 -> 1.25
    {"JarvisJudiceNinke", TDitherKernel::JarvisJudiceNinke,
     {{1, 0, 9}, {2, 0, 6},
      {-2, 1, 4}, {-1, 1, 6}, {0, 1, 9}, {1, 1, 6}, {2, 1, 4},
      {-2, 2, 1}, {-1, 2, 4}, {0, 2, 6}, {1, 2, 4}, {2, 2, 1}}},
    // over 42: 8 -> 11.43, 4 -> 5.71, 2 -> 2.86, 1 -> 1.43
    {"Stucki", TDitherKernel::Stucki,
     {{1, 0, 11}, {2, 0, 6},
      {-2, 1, 3}, {-1, 1, 6}, {0, 1, 11}, {1, 1, 6}, {2, 1, 3},
      {-2, 2, 1}, {-1, 2, 3}, {0, 2, 6}, {1, 2, 3}, {2, 2, 1}}},
    // over 32: 8 -> 15, 4 -> 7.5 (a half: up), 2 -> 3.75
    {"Burkes", TDitherKernel::Burkes,
     {{1, 0, 15}, {2, 0, 8},
      {-2, 1, 4}, {-1, 1, 8}, {0, 1, 15}, {1, 1, 8}, {2, 1, 4}}},
    // over 32: 5 -> 9.375, 3 -> 5.625, 4 -> 7.5, 2 -> 3.75
    {"Sierra", TDitherKernel::Sierra,
     {{1, 0, 9}, {2, 0, 6},
      {-2, 1, 4}, {-1, 1, 8}, {0, 1, 9}, {1, 1, 8}, {2, 1, 4},
      {-1, 2, 4}, {0, 2, 6}, {1, 2, 4}}},
    // over 200: 32 -> 9.6, 12 -> 3.6, 26 -> 7.8, 30 -> 9, 16 -> 4.8, 5 -> 1.5 (a half: up)
    {"StevensonArce", TDitherKernel::StevensonArce,
     {{2, 0, 10},
      {-3, 1, 4}, {-1, 1, 8}, {1, 1, 9}, {3, 1, 5},
      {-2, 2, 4}, {0, 2, 8}, {2, 2, 4},
      {-3, 3, 2}, {-1, 3, 4}, {1, 3, 4}, {3, 3, 2}}},
    // over 16: 8 -> 30, 1 -> 3.75, 2 -> 7.5 (a half: up), 4 -> 15
    {"ShiauFan", TDitherKernel::ShiauFan, {{1, 0, 30}, {-3, 1, 4}, {-2, 1, 4}, {-1, 1, 8}, {0, 1, 15}}},
};
// clang-format on

class KernelShares : public ::testing::TestWithParam<KernelCase> {};

// The source pixel sits in the middle of row 0 or row 1 of a 7 x 5 picture. Rows run left to right, except
// odd rows when serpentine, which run right to left with the kernel mirrored.
TEST_P(KernelShares, LandWhereTheKernelSaysOnRowsRunEitherWay) {
    const KernelCase& c = GetParam();
    constexpr int width = 7, height = 5, column = 3;
    for (const int row : {0, 1})
        for (const bool serpentine : {false, true}) {
            const int direction = serpentine && row == 1 ? -1 : 1;
            std::vector<std::uint8_t> expected(width * height, background);
            expected[std::size_t(row * width + column)] = 127;
            for (const Share& s : c.shares)
                expected[std::size_t((row + s.dy) * width + column + direction * s.dx)] =
                    std::uint8_t(background + s.share);
            EXPECT_EQ(probeIndices(width, height, {{column, row, 127 + 60}}, c.kernel, serpentine), expected)
                << "error in row " << row << (serpentine ? ", serpentine" : ", every row left to right");
        }
}

INSTANTIATE_TEST_SUITE_P(ErrorDiffusion, KernelShares, ::testing::ValuesIn(kernelCases), caseName<KernelCase>);

TEST(ErrorDiffusion, NegativeSharesRoundHalvesAwayFromZero) {
    // Grey 225 takes white and leaves -30. Floyd-Steinberg: 7/16 -> -13.125, 3/16 -> -5.625, 5/16 -> -9.375,
    // 1/16 -> -1.875. Burkes: 8/32 -> -7.5 (a half: down), 4/32 -> -3.75, 2/32 -> -1.875.
    struct Case {
        TDitherKernel kernel;
        std::vector<Share> shares;
    };
    const Case cases[] = {
        {TDitherKernel::FloydSteinberg, {{1, 0, -13}, {-1, 1, -6}, {0, 1, -9}, {1, 1, -2}}},
        {TDitherKernel::Burkes, {{1, 0, -8}, {2, 0, -4}, {-2, 1, -2}, {-1, 1, -4}, {0, 1, -8}, {1, 1, -4}, {2, 1, -2}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> expected(5 * 2, background);
        expected[2] = white;
        for (const Share& s : c.shares) expected[std::size_t(s.dy * 5 + 2 + s.dx)] = std::uint8_t(background + s.share);
        EXPECT_EQ(probeIndices(5, 2, {{2, 0, 225}}, c.kernel, false), expected) << int(c.kernel);
    }
}

TEST(ErrorDiffusion, SharesFromSeveralPixelsAreAddedBeforeRounding) {
    // Floyd-Steinberg, greys 183 at (0, 0) and (2, 0): each takes 127 and leaves +56.
    //   (1, 0) and (3, 0) get 7/16 of 56 = 24.5 -> 25;
    //   (0, 1) and (2, 1) get 5/16 = 17.5 -> 18;  (3, 1) gets 1/16 = 3.5 -> 4;
    //   (1, 1) gets 1/16 of the first and 3/16 of the second: 224/16 = 14 (rounded apart, 3.5 and 10.5 would
    //   make 4 + 11 = 15).
    EXPECT_EQ(probeIndices(4, 2, {{0, 0, 183}, {2, 0, 183}}, TDitherKernel::FloydSteinberg, false),
              (std::vector<std::uint8_t>{127, 64 + 25, 127, 64 + 25, 64 + 18, 64 + 14, 64 + 18, 64 + 4}));
}

TEST(ErrorDiffusion, StrengthScalesTheErrorAndDroppingSmallErrorsPassesWholeLevelsOnly) {
    // Floyd-Steinberg, grey 127 + e at (1, 0) of a 3 x 2 picture: the shares land at (2, 0), (0, 1), (1, 1)
    // and (2, 1).
    struct Case {
        int error;
        int strength;
        bool dropSmall;
        std::vector<int> shares;  // right, below left, below, below right
    };
    const Case cases[] = {
        // 3: 21/16, 9/16, 15/16, 3/16 round to 1, 1, 1, 0; in whole levels toward zero only 21/16 passes 1.
        {3, 100, false, {1, 1, 1, 0}},
        {3, 100, true, {1, 0, 0, 0}},
        // 40 at half strength is 20: 140/16 = 8.75, 60/16 = 3.75, 100/16 = 6.25, 20/16 = 1.25.
        {40, 50, false, {9, 4, 6, 1}},
        {40, 50, true, {8, 3, 6, 1}},
        {40, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TColorReductionOptions options;
        options.serpentine = false;
        options.ditherStrength = c.strength;
        options.dropSmallErrors = c.dropSmall;
        const std::vector<std::uint8_t> expected{64,
                                                 127,
                                                 std::uint8_t(64 + c.shares[0]),
                                                 std::uint8_t(64 + c.shares[1]),
                                                 std::uint8_t(64 + c.shares[2]),
                                                 std::uint8_t(64 + c.shares[3])};
        EXPECT_EQ(probeIndices(3, 2, {{1, 0, 127 + c.error}}, options), expected)
            << "error " << c.error << ", strength " << c.strength << (c.dropSmall ? ", small dropped" : "");
    }
}

TEST(ErrorDiffusion, KeptPixelsKeepTheirIndexAndNeitherTakeNorPassError) {
    // Floyd-Steinberg over a 4 x 2 picture of grey 64 with 127 + 40 at (0, 0), and (1, 0) and (1, 1) kept
    // (holding 200): (1, 0)'s share of 40 is lost, the others land, and (1, 1) passes nothing on to (2, 1).
    std::vector<Pixel> pixels(8, grey(background));
    pixels[0] = grey(127 + 40);
    const auto picture = pictureOf(4, 2, pixels);
    const std::vector<std::uint8_t> kept{0, 1, 0, 0, 0, 1, 0, 0};
    std::vector<std::uint8_t> indices(8, 200);
    TNearestColor nearest(probePalette());
    TDiffusionSettings settings;
    settings.serpentine = false;
    settings.kept = kept.data();
    diffuseErrors(TPicturePixels(*picture), nearest, settings, indices.data());
    // 5/16 of 40 = 12.5 -> 13 below.
    EXPECT_EQ(indices, (std::vector<std::uint8_t>{127, 200, 64, 64, 64 + 13, 200, 64, 64}));
}

// A flat grey between black and white, in an ordered pattern: about its share of white, and a pattern that
// repeats with the matrix, so that it is the same wherever the picture is the same.
TEST(OrderedDithering, SpreadsAFlatGreyInAPatternFixedToThePlace) {
    struct Case {
        TDitherKernel pattern;
        int period;
    };
    for (const Case c : {Case{TDitherKernel::Bayer, 8}, Case{TDitherKernel::BlueNoise, 64}}) {
        constexpr int size = 128;
        const auto picture = pictureOf(size, size, std::vector<Pixel>(size * size, grey(64)));
        const TReductionPalette blackAndWhite{{0, 0, 0}, {255, 255, 255}};
        TNearestColor nearest(blackAndWhite);
        std::vector<std::uint8_t> indices(size * size, 9);
        TOrderedSettings settings;
        settings.pattern = c.pattern;
        // Spanning the whole distance from black to white.
        ditherOrdered(TPicturePixels(*picture), nearest, blackAndWhite, settings, indices.data());
        const auto white = std::count(indices.begin(), indices.end(), 1);
        EXPECT_NEAR(double(white) / (size * size), 0.25, 0.01) << int(c.pattern);
        for (int y = 0; y + c.period < size; ++y)
            for (int x = 0; x + c.period < size; ++x) {
                const std::uint8_t here = indices[std::size_t(y * size + x)];
                ASSERT_EQ(here, indices[std::size_t(y * size + x + c.period)]);
                ASSERT_EQ(here, indices[std::size_t((y + c.period) * size + x)]);
            }
        // Blue noise has no finer period along a row, where Bayer's quarter grey is a grid of period 2.
        if (c.pattern == TDitherKernel::BlueNoise) {
            bool halfPeriod = true;
            for (int x = 0; x + 32 < size; ++x) halfPeriod &= indices[std::size_t(x)] == indices[std::size_t(x + 32)];
            EXPECT_FALSE(halfPeriod);
        }
    }
}

TEST(ErrorDiffusion, OneRowOfGreyOnBlackAndWhite) {
    // Grey 100 five times, Floyd-Steinberg on black and white, only the 7/16 to the right in play:
    //   100 -> black, error +100;   100 + 43.75 (44) = 144 -> white, error -111;
    //   100 - 48.56 (-49) = 51 -> black, error +51;   100 + 22.31 (22) = 122 -> black, error +122;
    //   100 + 53.38 (53) = 153 -> white.
    std::vector<Pixel> pixels(5, grey(100));
    TColorReductionOptions options;
    options.dither = TDitherKernel::FloydSteinberg;
    EXPECT_EQ(mapToPalette(*pictureOf(5, 1, pixels), blackWhitePalette(), options).indices,
              (std::vector<std::uint8_t>{0, 1, 0, 0, 1}));
}

TEST(ErrorDiffusion, AColorPushedPastTheEndsIsClampedAndPassesOnOnlyWhatIsLeft) {
    // 120 -> black, error +120; 250 + 52.5 (53) = 303, clamped to 255 -> white, error 0 (unclamped it would be
    // +48 and lift the next 110 by 21 to 131, white); 110 -> black.
    const std::vector<Pixel> pixels = {grey(120), grey(250), grey(110)};
    TColorReductionOptions options;
    options.dither = TDitherKernel::FloydSteinberg;
    EXPECT_EQ(mapToPalette(*pictureOf(3, 1, pixels), blackWhitePalette(), options).indices,
              (std::vector<std::uint8_t>{0, 1, 0}));
}

TEST(ErrorDiffusion, TransparentPixelsNeitherTakeNorPassError) {
    // Jarvis-Judice-Ninke sends 7/48 of the first pixel's +60 to the next, 5/48 (6.25 -> 6) to the one after.
    // The next is transparent: it takes nothing and passes nothing (as grey 200 + 9 it would leave -46).
    const std::vector<Pixel> pixels = {{187, 187, 187, 255}, {200, 200, 200, 0}, {64, 64, 64, 255}};
    TColorReductionOptions options;
    options.dither = TDitherKernel::JarvisJudiceNinke;
    const TReducedPicture reduced =
        mapToPalette(*pictureOf(3, 1, pixels, TPixelFormat::pf32bit), probePalette(), options);
    ASSERT_EQ(reduced.transparentIndex, 129);
    EXPECT_EQ(reduced.indices, (std::vector<std::uint8_t>{127, 129, 64 + 6}));
}

// A flat grey on black and white comes out with as much white as the grey holds, whatever the kernel: what
// is diffused is not lost (only what leaves the picture's edges is).
TEST_P(KernelShares, KeepTheMeanOfAFlatGrey) {
    constexpr int size = 48;
    const std::vector<Pixel> pixels(size * size, grey(100));
    TColorReductionOptions options;
    options.dither = GetParam().kernel;
    const TReducedPicture reduced = mapToPalette(*pictureOf(size, size, pixels), blackWhitePalette(), options);
    double whites = 0;
    for (const std::uint8_t index : reduced.indices) whites += index;
    EXPECT_NEAR(whites / (size * size), 100.0 / 255.0, 0.02);
}

}  // namespace
}  // namespace tarvo::testing
