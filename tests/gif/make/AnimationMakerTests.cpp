// Animations made from clips: still pixels that stay still, what each frame draws, timing at a frame rate,
// the same bytes on any number of threads, and cancelling.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/AnimationMaker.h"
#include "gif/make/Optimize.h"
#include "gif/render/PaintedFrames.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "tests/gif/make/Clips.h"
#include "tests/gif/make/ReductionPictures.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Each paint of one pass, composed.
std::vector<std::vector<std::uint8_t>> composed(TGIFImage& image) {
    std::vector<std::vector<std::uint8_t>> paints;
    composeFrames(image, {}, [&](const ComposedFrame& frame) { paints.push_back(frame.rgb); });
    return paints;
}

bool inside(const TRect& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

struct KernelCase {
    const char* name;
    TDitherKernel kernel;
};
const KernelCase kernels[] = {{"FloydSteinberg", TDitherKernel::FloydSteinberg},
                              {"Sierra", TDitherKernel::Sierra},
                              {"None", TDitherKernel::None},
                              {"Bayer", TDitherKernel::Bayer},
                              {"BlueNoise", TDitherKernel::BlueNoise}};

class StillPixels : public ::testing::TestWithParam<KernelCase> {};

// The pixels the square never covers show the same in every paint, and each frame after the first draws
// only around where the square was and is.
TEST_P(StillPixels, NeverChangeAndFramesDrawOnlyWhatMoved) {
    constexpr int count = 8;
    const auto clip = movingSquare(count);
    TAnimationSettings settings;
    settings.reduction.dither = GetParam().kernel;
    settings.delay = 4;
    TGIFImage image;
    makeAnimation(image, pointers(clip), settings);

    ASSERT_EQ(image.frames().count(), count);
    for (int i = 1; i < count; ++i) {
        const TRect drawn = image.frames().frame(i)->boundsRect();
        const TRect was = squareAt(i - 1), is = squareAt(i);
        EXPECT_GE(drawn.left, was.left) << i;
        EXPECT_LE(drawn.right, is.right) << i;
        EXPECT_GE(drawn.top, was.top) << i;
        EXPECT_LE(drawn.bottom, is.bottom) << i;
        EXPECT_EQ(image.frames().frame(i)->graphicControl->delay(), 4);
    }
    const auto paints = composed(image);
    ASSERT_EQ(paints.size(), std::size_t(count));
    int stillChanged = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            bool still = true;
            for (int i = 0; i < count; ++i) still &= !inside(squareAt(i), x, y);
            if (!still) continue;
            const std::size_t at = std::size_t(y * side + x) * 3;
            for (int i = 1; i < count; ++i)
                stillChanged +=
                    !std::equal(paints[0].begin() + std::ptrdiff_t(at), paints[0].begin() + std::ptrdiff_t(at + 3),
                                paints[std::size_t(i)].begin() + std::ptrdiff_t(at));
        }
    EXPECT_EQ(stillChanged, 0);
    // The square shows red wherever it is.
    const TRect last = squareAt(count - 1);
    const std::size_t centre = std::size_t((last.top + 3) * side + last.left + 3) * 3;
    EXPECT_GT(paints.back()[centre], 150);
    EXPECT_LT(paints.back()[centre + 1], 100);
}

INSTANTIATE_TEST_SUITE_P(AnimationMaker, StillPixels, ::testing::ValuesIn(kernels), caseName<KernelCase>);

TEST(AnimationMaker, ColorsWithinTheToleranceKeepTheirIndices) {
    // Every pixel of every picture moves by up to 2 levels: two pictures differ by up to 4.
    const auto clip = movingSquare(6, 2);
    for (const int tolerance : {0, 4}) {
        TAnimationSettings settings;
        settings.stillTolerance = tolerance;
        TGIFImage image;
        makeAnimation(image, pointers(clip), settings);
        int drawnPixels = 0;
        for (int i = 1; i < image.frames().count(); ++i) {
            const TRect drawn = image.frames().frame(i)->boundsRect();
            drawnPixels += drawn.width() * drawn.height();
        }
        if (tolerance == 0) {
            EXPECT_GT(drawnPixels, 5 * side * side / 2);
        } else {
            // Only around the square: each frame at most the two places it covers.
            EXPECT_LE(drawnPixels, 5 * (square + 5) * (square + 1));
        }
    }
}

TEST(AnimationMaker, AColorDriftingPastTheToleranceIsFollowed) {
    // A flat picture brightening a level a picture: with a tolerance of 3 it is drawn again only now and then,
    // and what shows while each picture is due never strays more than the tolerance from it.
    std::vector<std::unique_ptr<TBitmap>> clip;
    for (int i = 0; i < 9; ++i) clip.push_back(pictureOf(4, 4, std::vector<Pixel>(16, grey(100 + i))));
    TAnimationSettings settings;
    settings.stillTolerance = 3;
    // Every grey there is, so that what is shown is what was mapped.
    settings.reduction.palette = TPaletteChoice::Grey;
    settings.reduction.dither = TDitherKernel::None;
    settings.delay = 5;
    TGIFImage image;
    makeAnimation(image, pointers(clip), settings);
    EXPECT_GE(image.frames().count(), 2);
    EXPECT_LE(image.frames().count(), 4);
    int picture = 0;
    composeFrames(image, {}, [&](const ComposedFrame& frame) {
        for (int shown = 0; shown < frame.played.delay / 5; ++shown, ++picture)
            for (std::size_t at = 0; at < frame.rgb.size(); ++at)
                ASSERT_NEAR(frame.rgb[at], 100 + picture, 3) << "picture " << picture;
    });
    EXPECT_EQ(picture, 9);
}

TEST(AnimationMaker, NoiseIsMappedToItsMeanAndHeldStill) {
    // A flat grey 100 with fresh noise of up to 2 levels in each picture: mapped to about its mean, not to the
    // first picture's noise, and then seldom drawn again (a mean of a few noisy levels can still lie 3 from
    // a later one).
    std::vector<std::unique_ptr<TBitmap>> clip;
    Sequence random(11);
    for (int i = 0; i < 8; ++i) {
        std::vector<Pixel> pixels;
        for (int p = 0; p < 64; ++p) pixels.push_back(grey(98 + random.next() % 5));
        clip.push_back(pictureOf(8, 8, pixels));
    }
    TAnimationSettings settings;
    settings.stillTolerance = 3;
    settings.reduction.palette = TPaletteChoice::Grey;
    settings.reduction.dither = TDitherKernel::None;
    TGIFImage image;
    makeAnimation(image, pointers(clip), settings);
    const auto paints = composed(image);
    ASSERT_FALSE(paints.empty());
    int off = 0, redrawn = 0;
    for (const std::uint8_t level : paints.front()) off += std::abs(int(level) - 100) > 1;
    EXPECT_LE(off, 3 * 64 / 10) << "levels more than 1 from the mean";
    for (std::size_t i = 1; i < paints.size(); ++i)
        for (std::size_t at = 0; at < paints[i].size(); at += 3) redrawn += paints[i][at] != paints[i - 1][at];
    EXPECT_LE(redrawn, 64 * 7 / 20) << "pixels drawn again in 7 pictures";
}

TEST(AnimationMaker, AFrameRateBecomesDelaysInWholeHundredthsAndAtMost50FramesASecond) {
    struct Case {
        double framesPerSecond;
        int pictures;
        std::vector<int> delays;
    };
    const Case cases[] = {
        {25, 4, {4, 4, 4, 4}},
        // Starts at 0, 3.3, 6.7, 10, 13.3, 16.7 hundredths round to 0, 3, 7, 10, 13, 17; the last ends at 20.
        {30, 6, {3, 4, 3, 3, 4, 3}},
        // Starts on a grid of 2 hundredths: 0, 2, 4, 6, 6, 8, 10, 12; the fifth picture shares the fourth's.
        {60, 7, {2, 2, 2, 2, 2, 2}},
        {29.97, 3, {3, 4, 3}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<TBitmap>> clip;
        // Each picture another colour, so that none merges into the one before.
        for (int i = 0; i < c.pictures; ++i) clip.push_back(pictureOf(2, 2, std::vector<Pixel>(4, grey(20 * i))));
        TAnimationSettings settings;
        settings.framesPerSecond = c.framesPerSecond;
        TGIFImage image;
        makeAnimation(image, pointers(clip), settings);
        std::vector<int> delays;
        for (const TGIFSubImage& frame : image.frames()) delays.push_back(frame.graphicControl->delay());
        EXPECT_THAT(delays, ElementsAreArray(c.delays)) << c.framesPerSecond << " frames a second";
    }
}

TEST(AnimationMaker, ACutToOtherColorsGetsAPaletteOfItsOwn) {
    // Two scenes of 200 colours each, reds then blues: no one palette of 256 holds both, two can.
    std::vector<std::unique_ptr<TBitmap>> clip;
    std::vector<std::vector<Pixel>> sources;
    for (int i = 0; i < 6; ++i) {
        std::vector<Pixel> pixels;
        for (int p = 0; p < 200; ++p) {
            const auto level = static_cast<std::uint8_t>(55 + p);
            const auto shade = static_cast<std::uint8_t>(p % 3 * 20 + (p == i ? 10 : 0));
            pixels.push_back(i < 3 ? Pixel{level, shade, 0} : Pixel{0, shade, level});
        }
        sources.push_back(pixels);
        clip.push_back(pictureOf(20, 10, pixels));
    }
    TAnimationSettings settings;
    settings.reduction.dither = TDitherKernel::None;
    TGIFImage image;
    makeAnimation(image, pointers(clip), settings);
    const auto paints = composed(image);
    ASSERT_EQ(paints.size(), sources.size());
    for (std::size_t i = 0; i < paints.size(); ++i) {
        std::vector<std::uint8_t> expected;
        for (const Pixel& pixel : sources[i]) expected.insert(expected.end(), {pixel.red, pixel.green, pixel.blue});
        EXPECT_EQ(paints[i], expected) << "picture " << i;
    }
    EXPECT_GT(image.frames().frame(3)->colorMap().count(), 0);
}

// Single pixels of three colours, which frames made again cannot shorten: optimising keeps the frames as they
// were, after the optimiser has let go of the second one's pixels.
std::vector<std::unique_ptr<TBitmap>> threeDots() {
    std::vector<std::unique_ptr<TBitmap>> clip;
    for (const int level : {10, 120, 240}) clip.push_back(pictureOf(1, 1, {grey(level)}));
    return clip;
}

TEST(AnimationMaker, OptimisingWhileMakingGivesWhatOptimisingAfterwardsGives) {
    struct Case {
        const char* name;
        std::vector<std::unique_ptr<TBitmap>> clip;
    };
    Case cases[] = {{"moving square", movingSquare(7, 2)}, {"three dots", threeDots()}};
    for (const Case& c : cases) {
        TAnimationSettings settings;
        settings.stillTolerance = 2;
        TGIFImage afterwards;
        makeAnimation(afterwards, pointers(c.clip), settings);
        optimizeImage(afterwards);
        settings.optimize = true;
        TGIFImage whileMaking;
        makeAnimation(whileMaking, pointers(c.clip), settings);
        EXPECT_EQ(bytesOf(whileMaking), bytesOf(afterwards)) << c.name;
        EXPECT_EQ(composed(whileMaking), composed(afterwards)) << c.name;
    }
}

TEST(AnimationMaker, LowerQualityMakesSmallerFiles) {
    const auto clip = movingSquare(6, 3);
    std::vector<std::size_t> sizes;
    for (const int quality : {100, 60, 10}) {
        TAnimationSettings settings;
        applyQuality(settings, quality);
        TGIFImage image;
        makeAnimation(image, pointers(clip), settings);
        sizes.push_back(bytesOf(image).size());
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

TEST(AnimationMaker, RefusesBadSettingsAndPicturesBeforeTouchingTheImage) {
    TAnimationSettings settings;
    for (const int quality : {0, 101})
        EXPECT_THAT([&] { applyQuality(settings, quality); }, ThrowsMessage<GIFException>(StrEq(msg::InvalidQuality)));
    TGIFImage image;
    settings.stillTolerance = 256;
    EXPECT_THAT([&] { TAnimationMaker maker(image, settings); },
                ThrowsMessage<GIFException>(StrEq(msg::InvalidReductionMethod)));

    TAnimationMaker maker(image, {});
    EXPECT_THAT([&] { maker.finish(); }, ThrowsMessage<GIFException>(StrEq(msg::ImageIsEmpty)));
    const auto small = pictureOf(2, 2, std::vector<Pixel>(4, grey(9)));
    const auto wide = pictureOf(3, 2, std::vector<Pixel>(6, grey(9)));
    maker.addPicture(*small);
    EXPECT_THAT([&] { maker.addPicture(*wide); }, ThrowsMessage<GIFException>(StrEq(msg::PictureSizesDiffer)));
    EXPECT_EQ(maker.pictureCount(), 1);
    EXPECT_EQ(image.frames().count(), 0);
}

TEST(AnimationMaker, CancellingStopsAddingAndFinishingAndLeavesTheImageCleared) {
    const auto clip = movingSquare(12);
    {
        TGIFImage image;
        TAnimationMaker maker(image, {});
        maker.addPicture(*clip[0]);
        maker.cancel();
        EXPECT_THROW(maker.addPicture(*clip[1]), EAbort);
        EXPECT_THROW(maker.finish(), EAbort);
    }
    TGIFImage image;
    TAnimationSettings settings;
    settings.threads = 1;
    TAnimationMaker maker(image, settings);
    for (const auto& picture : clip) maker.addPicture(*picture);
    int reports = 0;
    image.onProgress = [&](TObject&, TProgressStage stage, int, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning && ++reports == 2) maker.cancel();
    };
    EXPECT_THROW(maker.finish(), EAbort);
    EXPECT_EQ(image.frames().count(), 0);
}

}  // namespace
}  // namespace tarvo::testing
