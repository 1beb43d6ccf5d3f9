// The pixel budget of a load: what a stream declares must be in proportion to the image data it carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "gif/Engine.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/HostileGifs.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

class HostileDeclarations : public ::testing::TestWithParam<HostileGif> {};

TEST_P(HostileDeclarations, FailTheLoadWithTheBudgetsTextAndKeepWhatWasReadBefore) {
    const HostileGif& hostile = GetParam();
    TGIFImage image;
    TMemoryStream stream(hostile.bytes);
    EXPECT_EQ(errorOf<GIFException>([&] { image.loadFromStream(stream); }), msg::PixelBudgetExceeded);
    EXPECT_EQ(stream.position(), 0);
    ASSERT_EQ(image.frames().count(), hostile.framesKept);
    for (const TGIFSubImage& frame : image.frames()) {
        EXPECT_FALSE(frame.empty());
        EXPECT_EQ(frame.pixelCount(), std::int64_t(frame.width()) * frame.height());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PixelBudget, HostileDeclarations, ::testing::ValuesIn(hostileGifs()),
                         caseName<HostileGif>);
// clang-format on

// A frame of one colour coded as densely as LZW allows: every pixel comes from data.
Bytes solidFrame(int width, int height) {
    GifBuilder gif;
    gif.header().screen(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    gif.globalColors(fourColors).image(0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    gif.imageData(2, lzwLongestRun(std::uint64_t(width) * std::uint64_t(height), 3, 2));
    return gif.trailer().bytes();
}

TEST(PixelBudget, NeverRefusesPixelsThatTheDataProducesEvenWithoutABaseAllowance) {
    // 268 Mpix from about 100 KB: the densest data there is, with nothing allowed beyond what it yields.
    const Bytes bytes = solidFrame(16384, 16384);
    TGIFImage image;
    image.pixelBudget.basePixels = 0;
    WarningRecorder warnings(image);
    loadGif(image, bytes);

    ASSERT_EQ(image.frames().count(), 1);
    const TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_EQ(frame.pixelCount(), std::int64_t(16384) * 16384);
    const std::uint8_t* pixels = frame.pixels();
    EXPECT_TRUE(std::all_of(pixels, pixels + frame.pixelCount(), [](std::uint8_t index) { return index == 3; }));
    EXPECT_TRUE(warnings.messages().empty());
}

// With a budget of 100 pixels and 10 a byte, image data of `dataBytes` bytes allows 100 + 10 * dataBytes.
constexpr TGIFPixelBudget smallBudget{.basePixels = 100, .pixelsPerDataByte = 10};

// Image data of exactly `dataBytes` bytes in sub-blocks of 3: two pixels and the end code, then padding
// that the decoder skips.
Bytes paddedData(std::size_t dataBytes) {
    Bytes data = lzwEncode(Bytes{1, 2}, 2);
    data.resize(dataBytes, 0);
    return data;
}

// A frame of width x 1 on a screen of screenWidth x 1 whose image data holds exactly `dataBytes` bytes.
Bytes frameWithData(std::uint16_t width, std::size_t dataBytes, std::uint16_t screenWidth = 1) {
    GifBuilder gif;
    gif.header().screen(screenWidth, 1).globalColors(fourColors).image(0, 0, width, 1);
    return gif.imageData(2, paddedData(dataBytes), {.subBlockSizes = {3}}).trailer().bytes();
}

struct BoundaryCase {
    std::string name;
    Bytes bytes;
    bool loads;
};

std::vector<BoundaryCase> boundaryCases() {
    std::vector<BoundaryCase> cases = {
        {"AFrameOfExactlyTheAllowanceLoads", frameWithData(170, 7), true},
        {"OnePixelMoreFails", frameWithData(171, 7), false},
        {"AScreenOfExactlyTheAllowanceLoads", frameWithData(1, 7, 170), true},
        {"AScreenOfOnePixelMoreFails", frameWithData(1, 7, 171), false},
    };
    {
        // The second frame's allowance counts the data of both: 100 + 10 * (7 + 7) = 240 = 70 + 170.
        GifBuilder gif;
        gif.header().screen(170, 1).globalColors(fourColors);
        gif.image(0, 0, 70, 1).imageData(2, paddedData(7));
        gif.image(0, 0, 170, 1).imageData(2, paddedData(7));
        cases.push_back({"DataOfEarlierFramesCountsForLaterOnes", gif.trailer().bytes(), true});
    }
    {
        // A sub-block that says 255 bytes where the file ends after 3: only the 3 count.
        GifBuilder gif;
        gif.header().screen(1, 1).globalColors(fourColors).image(0, 0, 130, 1).raw({2, 255, 0x04, 0x00, 0x00});
        cases.push_back({"ACutOffSubBlockCountsOnlyWhatIsThere", gif.bytes(), true});
        GifBuilder over;
        over.header().screen(1, 1).globalColors(fourColors).image(0, 0, 131, 1).raw({2, 255, 0x04, 0x00, 0x00});
        cases.push_back({"ACutOffSubBlockAllowsNoMore", over.bytes(), false});
    }
    return cases;
}

class BudgetBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BudgetBoundaries, AllowBasePixelsPlusPixelsPerByteOfImageData) {
    TGIFImage image;
    image.pixelBudget = smallBudget;
    image.warningHandler = [](TObject&, int, const std::string&) {};
    const std::string error = errorOf<GIFException>([&] { loadGif(image, GetParam().bytes); });
    EXPECT_EQ(error, GetParam().loads ? "<no error>" : msg::PixelBudgetExceeded);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PixelBudget, BudgetBoundaries, ::testing::ValuesIn(boundaryCases()),
                         caseName<BoundaryCase>);
// clang-format on

TEST(PixelBudget, IsAnEngineWideDefaultThatEachImageCanOverride) {
    const Bytes hostile = hostileGif("TwoPixelFramesOnA65535SquaredScreen").bytes;
    const TGIFPixelBudget saved = gifEngine().defaults.pixelBudget;
    gifEngine().defaults.pixelBudget.basePixels = std::int64_t(65535) * 65535;
    TGIFImage widened;
    gifEngine().defaults.pixelBudget = saved;
    TGIFImage standard;

    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(widened, hostile); }), "<no error>");
    EXPECT_EQ(widened.width(), 65535);
    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(standard, hostile); }), msg::PixelBudgetExceeded);
    standard.pixelBudget.basePixels = std::int64_t(65535) * 65535;
    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(standard, hostile); }), "<no error>");
}

TEST(PixelBudget, StartsAgainWithEveryLoad) {
    // Two loads of a frame that uses most of the allowance: the first load's frame is not counted again.
    const Bytes bytes = frameWithData(170, 7);
    TGIFImage image;
    image.pixelBudget = smallBudget;
    image.warningHandler = [](TObject&, int, const std::string&) {};
    loadGif(image, bytes);
    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(image, bytes); }), "<no error>");
    EXPECT_EQ(image.frames().count(), 1);
}

TEST(PixelBudget, AllowanceSaturatesInsteadOfOverflowing) {
    const TGIFPixelBudget budget{.basePixels = std::int64_t(1) << 62, .pixelsPerDataByte = std::int64_t(1) << 40};
    EXPECT_EQ(budget.allowance(std::int64_t(1) << 30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(TGIFPixelBudget{}.allowance(1000), (std::int64_t(1) << 20) + 2731 * 1000);
}

}  // namespace
}  // namespace tarvo::testing
