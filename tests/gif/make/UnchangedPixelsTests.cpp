// The fills of a frame's pixels that need not be drawn: every fill draws what changed and keeps clear what
// must stay clear; they differ in what the unchanged pixels become, and more than 256 indices are refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif/make/UnchangedPixels.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

constexpr ScreenPixel Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF;

// A plan that holds its pixels, rows top first.
class HeldPlan final : public FramePlan {
public:
    // The base is initialised before the members, so the pixel count is read before wantedPixels
    // is moved from. The height follows from that count: 6 pixels at width 3 give the area {0, 0,
    // 3, 2}. The count must be a multiple of the width, or the remainder falls outside the area,
    // and unchangedPixels needs one flag for each wanted pixel.
    HeldPlan(int width, std::vector<ScreenPixel> wantedPixels, std::vector<std::uint8_t> unchangedPixels)
        : FramePlan({0, 0, width, static_cast<int>(wantedPixels.size()) / width}),
          wanted(std::move(wantedPixels)),
          unchanged(std::move(unchangedPixels)) {}

    // Copies one row out of both flat vectors into buffers the caller provides, each with room for
    // area().width() entries. At width 3, row 1 starts at element 3.
    void readRow(int y, ScreenPixel* wantedRow, std::uint8_t* unchangedRow) const override {
        const auto start = std::size_t(y) * std::size_t(area().width());
        std::copy_n(wanted.begin() + std::ptrdiff_t(start), area().width(), wantedRow);
        std::copy_n(unchanged.begin() + std::ptrdiff_t(start), area().width(), unchangedRow);
    }

    // Public, so that a test can compare what a fill shows with what the plan asked for.
    std::vector<ScreenPixel> wanted;
    std::vector<std::uint8_t> unchanged;
};

HeldPlan planOf(int width, std::vector<ScreenPixel> wanted, std::vector<std::uint8_t> unchanged) {
    return HeldPlan(width, std::move(wanted), std::move(unchanged));
}

// What the coded pixels show: their colours, ClearPixel where transparent.
std::vector<ScreenPixel> shownBy(const CodedFrame& coded) {
    std::vector<ScreenPixel> shown;
    // The transparent index is tested first because it has no entry in colors: with three colours
    // it is 3, one past the last of them.
    for (const std::uint8_t index : coded.indices)
        shown.push_back(index == coded.transparentIndex() ? ClearPixel : coded.colors[index]);
    return shown;
}

struct FillCase {
    const char* name;
    UnchangedFill fill;
};

class EveryFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(EveryFill, DrawsWhatChangedAndKeepsClearWhatMustStayClear) {
    // Two rows of three. Red, blue and the last green are changed; the first green and the second
    // red are unchanged. The clear pixel is flagged unchanged as well, yet a fill has no freedom
    // there.
    const HeldPlan plan = planOf(3, {Red, Green, ClearPixel, Red, Blue, Green}, {0, 1, 1, 1, 0, 0});
    UnchangedPixelFiller filler;
    filler.startPlan(plan);
    CodedFrame coded;
    ASSERT_TRUE(filler.fill(GetParam().fill, coded));
    const std::vector<ScreenPixel> shown = shownBy(coded);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A changed pixel must come out exactly as wanted, and so must a clear one. Another
        // unchanged pixel may take its own colour or stay transparent, since the screen already
        // shows that colour: pixel 1 may be green or clear, but pixel 2 only clear.
        if (!plan.unchanged[i] || plan.wanted[i] == ClearPixel)
            EXPECT_EQ(shown[i], plan.wanted[i]) << i;
        else
            EXPECT_TRUE(shown[i] == plan.wanted[i] || shown[i] == ClearPixel) << i;
    }
    // The clear pixel forces a transparent index on every fill, even the opaque one, and that
    // index counts as one value on top of the colours.
    EXPECT_TRUE(coded.transparent);
    EXPECT_EQ(coded.valueCount(), static_cast<int>(coded.colors.size()) + 1);
}

// A fill is checked by the test above only if it has a row here.
INSTANTIATE_TEST_SUITE_P(UnchangedPixels, EveryFill,
                         ::testing::Values(FillCase{"Opaque", UnchangedFill::opaque},
                                           FillCase{"Transparent", UnchangedFill::transparent},
                                           FillCase{"ContinueStrings", UnchangedFill::continueStrings},
                                           FillCase{"LongestStrings", UnchangedFill::longestStrings}),
                         caseName<FillCase>);

TEST(UnchangedPixels, OpaqueKeepsTheirColorsAndTransparentDropsThem) {
    const HeldPlan plan = planOf(3, {Red, Green, ClearPixel, Red, Blue, Green}, {0, 1, 1, 1, 0, 0});
    UnchangedPixelFiller filler;
    filler.startPlan(plan);
    EXPECT_EQ(filler.choiceCount(), 2u) << "the unchanged green and red; the clear pixel has no choice";
    CodedFrame coded;
    ASSERT_TRUE(filler.fill(UnchangedFill::opaque, coded));
    EXPECT_EQ(coded.colors, (std::vector<ScreenPixel>{Red, Green, Blue})) << "in the order they first appear";
    // Red, green and blue take 0, 1 and 2 as they first appear, which leaves 3 for the clear
    // pixel.
    EXPECT_EQ(coded.indices, (Bytes{0, 1, 3, 0, 2, 1}));
    // The same plan is filled again without another startPlan, and the result replaces what coded
    // held.
    ASSERT_TRUE(filler.fill(UnchangedFill::transparent, coded));
    // Green moves behind blue: its unchanged pixel is no longer drawn, so it first appears at the
    // last pixel.
    EXPECT_EQ(coded.colors, (std::vector<ScreenPixel>{Red, Blue, Green}));
    EXPECT_EQ(coded.indices, (Bytes{0, 3, 3, 3, 1, 2}));
}

// A changed red pixel, then three unchanged pixels of other colours, over and over: the strings through
// transparent pixels repeat, those through the colours never do.
TEST(UnchangedPixels, TheLongestStringsGoThroughTheUnchangedPixelsThatRepeat) {
    std::vector<ScreenPixel> wanted;
    std::vector<std::uint8_t> unchanged;
    for (int i = 0; i < 64; ++i) {
        // Steps of 3 keep the triples apart, so the 64 rounds give 192 different colours. With red
        // and a transparent index that makes 194 values, below the limit of 256, so the size of
        // the palette rules out no choice.
        wanted.insert(wanted.end(), {Red, 0x100000u + ScreenPixel(3 * i), 0x100001u + ScreenPixel(3 * i),
                                     0x100002u + ScreenPixel(3 * i)});
        unchanged.insert(unchanged.end(), {0, 1, 1, 1});
    }
    const HeldPlan plan = planOf(16, wanted, unchanged);
    UnchangedPixelFiller filler;
    filler.startPlan(plan);
    CodedFrame longest;
    CodedFrame transparent;
    ASSERT_TRUE(filler.fill(UnchangedFill::longestStrings, longest));
    ASSERT_TRUE(filler.fill(UnchangedFill::transparent, transparent));
    // Equal indices, with red as the sole colour, show that the search left every unchanged pixel
    // transparent.
    EXPECT_EQ(longest.indices, transparent.indices);
    EXPECT_EQ(longest.colors, (std::vector<ScreenPixel>{Red}));
}

TEST(UnchangedPixels, MoreThan256IndicesAreRefused) {
    std::vector<ScreenPixel> wanted;
    for (ScreenPixel color = 0; color < 256; ++color) wanted.push_back(color);
    wanted.push_back(ClearPixel);
    // All 256 colours are marked changed, so no fill can save an index by dropping one. The clear
    // pixel then needs a 257th.
    std::vector<std::uint8_t> unchanged(256, 0);
    unchanged.push_back(1);
    const HeldPlan plan = planOf(257, wanted, unchanged);
    UnchangedPixelFiller filler;
    filler.startPlan(plan);
    CodedFrame coded;
    for (const UnchangedFill fill : AllUnchangedFills) EXPECT_FALSE(filler.fill(fill, coded)) << int(fill);

    // Without the pixel that must stay clear, 256 colours fit.
    const HeldPlan opaque =
        planOf(256, std::vector<ScreenPixel>(wanted.begin(), wanted.end() - 1), std::vector<std::uint8_t>(256, 0));
    // The filler is moved on to another plan after its refusals; a refused fill does not spoil it
    // for the next one.
    filler.startPlan(opaque);
    ASSERT_TRUE(filler.fill(UnchangedFill::opaque, coded));
    // No transparent index is added here, so the colours take all the values 0 to 255 that a byte
    // can hold.
    EXPECT_EQ(coded.valueCount(), 256);
}

}  // namespace
}  // namespace tarvo::testing
