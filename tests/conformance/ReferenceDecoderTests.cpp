// Every GIF of the corpus decoded by the engine and by giflib, an independent decoder: the same frames,
// rectangles, colour tables and colour indices.

#include <gtest/gtest.h>

#include "tests/conformance/Corpus.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

// Entries are three bytes in the order red, green, blue, so entry 2 starts at byte 6. This
// overload hides the giflib one of the enclosing namespace, which is why the calls below spell out
// tarvo::testing for giflib's tables.
std::vector<Rgb> colorsOf(const TGIFColorMap& map) {
    std::vector<Rgb> colors;
    for (int i = 0; i < map.count(); ++i) {
        const std::uint8_t* entry = map.entries() + 3 * i;
        colors.push_back({entry[0], entry[1], entry[2]});
    }
    return colors;
}

class ReferenceDecoder : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceDecoder, SameFramesAndIndicesAsGiflib) {
    const std::vector<std::uint8_t> bytes = readCorpusFile(GetParam());
    TGIFImage image;
    loadBytes(image, bytes);
    const GiflibFile reference = giflibSlurp(bytes);

    EXPECT_EQ(colorsOf(image.header().colorMap()), tarvo::testing::colorsOf(reference->SColorMap));
    // The loop indexes both frame lists with one counter, so it must not start when the counts
    // differ.
    ASSERT_EQ(image.frames().count(), reference->ImageCount);
    for (int i = 0; i < reference->ImageCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SavedImage& expected = reference->SavedImages[i];
        const TGIFSubImage& frame = *image.frames().frame(i);
        // The right and bottom edges lie one past the last pixel: left 10 and width 20 give right
        // 30.
        EXPECT_EQ(
            frame.boundsRect(),
            // clang-format off
                  (TRect{expected.ImageDesc.Left, expected.ImageDesc.Top,
                         expected.ImageDesc.Left + expected.ImageDesc.Width,
                         expected.ImageDesc.Top + expected.ImageDesc.Height}));
        // clang-format on
        EXPECT_EQ(frame.interlaced(), static_cast<bool>(expected.ImageDesc.Interlace));
        EXPECT_EQ(colorsOf(frame.colorMap()), tarvo::testing::colorsOf(expected.ImageDesc.ColorMap));
        // Checked with ASSERT because the comparison below reads as many raster bytes as the frame
        // has pixels. The width is widened first, so the product is formed in 64 bits.
        ASSERT_EQ(frame.pixelCount(), std::int64_t(expected.ImageDesc.Width) * expected.ImageDesc.Height);
        const Bytes raster = rasterOf(expected);
        // Compare whole frames, but report only where they first differ.
        const auto [ours, theirs] = std::mismatch(frame.pixels(), frame.pixels() + frame.pixelCount(), raster.begin());
        // The message is evaluated just on failure, when ours is before the end and may be
        // dereferenced.
        EXPECT_EQ(ours, frame.pixels() + frame.pixelCount())
            << "first difference at pixel " << (ours - frame.pixels()) << ": " << int(*ours) << " vs " << int(*theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReferenceDecoder, ::testing::ValuesIn(corpusGIFs()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

}  // namespace
}  // namespace tarvo::testing
