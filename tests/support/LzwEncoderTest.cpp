#include "tests/support/LzwEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/support/GifBuilder.h"
#include "tests/support/GiflibReference.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using tarvo::testing::PrintTo;  // so that gtest finds it for the case rows declared in here

// --- LzwCodeWriter -------------------------------------------------------------------------------

struct Code {
    unsigned value;
    int width;
};

struct PackingCase {
    std::string name;
    std::vector<Code> codes;
    Bytes expected;
};

class CodeWriterPacking : public ::testing::TestWithParam<PackingCase> {};

TEST_P(CodeWriterPacking, PacksCodesLeastSignificantBitFirst) {
    LzwCodeWriter writer;
    std::size_t bits = 0;
    for (const Code& code : GetParam().codes) {
        writer.code(code.value, code.width);
        bits += static_cast<std::size_t>(code.width);
    }
    EXPECT_EQ(writer.bytes(), GetParam().expected);
    EXPECT_EQ(writer.bitCount(), bits);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeWriterPacking,
    ::testing::Values(
        PackingCase{"Nothing", {}, {}},
        PackingCase{"OneBitPaddedWithZeros", {{1, 1}}, {0x01}},
        // 100 000 001, lowest bit first: bits 2 and 6 of byte 0, nothing in byte 1.
        PackingCase{"ThreeBitCodesAcrossAByte", {{4, 3}, {0, 3}, {1, 3}}, {0x44, 0x00}},
        // 0xABC then 0x123: BC | 3 in the high nibble over A | 12.
        PackingCase{"TwelveBitCodes", {{0xABC, 12}, {0x123, 12}}, {0xBC, 0x3A, 0x12}},
        PackingCase{"EndsExactlyOnAByte", {{0x1F, 5}, {0x7, 3}}, {0xFF}},
        // The last "code" fills the padding of the final byte with chosen bits.
        PackingCase{"ChosenPaddingBits", {{0x5, 3}, {0x1F, 5}}, {0xFD}}),
    caseName<PackingCase>);
// clang-format on

TEST(CodeWriter, RefusesWidthsOutsideOneToTwelveAndValuesThatDoNotFit) {
    const std::vector<Code> refused{{0, 0}, {0, 13}, {0, -1}, {8, 3}, {4096, 12}};
    for (const Code& code : refused) {
        SCOPED_TRACE(std::to_string(code.value) + " in " + std::to_string(code.width) + " bits");
        LzwCodeWriter writer;
        EXPECT_THROW(writer.code(code.value, code.width), std::invalid_argument);
        EXPECT_EQ(writer.bitCount(), 0U);
    }
}

// --- lzwEncode: streams worked out by hand ---------------------------------------------------------

struct HandEncodedCase {
    std::string name;
    Bytes indices;
    int minCodeSize;
    LzwOptions options;
    Bytes expected;
};

class EncoderByHand : public ::testing::TestWithParam<HandEncodedCase> {};

TEST_P(EncoderByHand, WritesTheCodesWorkedOutByHand) {
    const HandEncodedCase& c = GetParam();
    EXPECT_EQ(lzwEncode(c.indices, c.minCodeSize, c.options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderByHand,
    ::testing::Values(
        // Minimum code size 2: clear 4, end 5, first free entry 6, codes start 3 bits wide.
        //   clear  4 in 3 bits
        //   0      "0"; entry 6 = "01"
        //   1      "1"; entry 7 = "11"
        //   7      "11"; the decoder now adds entry 7, its next slot reaches 8, codes grow to 4 bits
        //   end    5 in 4 bits
        // In stream order, each code lowest bit first: 001 000 100 111 1010, which makes the bytes
        // 01000100 and 01011110.
        HandEncodedCase{"TwoByTwo", {0, 1, 1, 1}, 2, {}, {0x44, 0x5E}},
        // The same codes without the leading clear: 0, 1, 7 in 3 bits, end 5 in 4 bits.
        HandEncodedCase{"NoLeadingClear", {0, 1, 1, 1}, 2, {.leadingClear = false}, {0xC8, 0x0B}},
        // clear, 0, 1, 7 in 3 bits each: 12 bits, the last 4 padding.
        HandEncodedCase{"NoEndCode", {0, 1, 1, 1}, 2, {.endCode = false}, {0x44, 0x0E}},
        // clear 4 and end 5, both 3 bits: 100 101.
        HandEncodedCase{"NoPixels", {}, 2, {}, {0x2C}},
        // clear, 0, 1, then the clear after two codes, 2, 3, end; all 3 bits (the table never
        // reaches 8 entries): 001 000 100 001 010 110 101 in stream order.
        HandEncodedCase{"ClearEveryTwoCodes", {0, 1, 2, 3}, 2, {.clearEvery = 2}, {0x44, 0xA8, 0x15}},
        // Minimum code size 1: clear 2, end 3, first free entry 4, codes start 2 bits wide.
        //   clear  2 in 2 bits
        //   1      "1"; entry 4 = "11"
        //   1      "1" again: entry 4 does not fit in 2 bits yet. The decoder adds entry 4 now,
        //          reaches its width limit and reads 3 bits from here; entry 5 = "11" twice over
        //   4      "11" in 3 bits
        //   end    3 in 3 bits
        // 01 10 10 001 110 in stream order: the bytes 00010110 and 00000111.
        HandEncodedCase{"MinimumCodeSizeOne", {1, 1, 1, 1}, 1, {}, {0x16, 0x07}}),
    caseName<HandEncodedCase>);

TEST(Encoder, RefusesCodeSizesOutsideOneToEightAndIndicesThatDoNotFit) {
    const Bytes twoBitIndices{0, 3, 1};
    EXPECT_THROW(lzwEncode(twoBitIndices, 0), std::invalid_argument);
    EXPECT_THROW(lzwEncode(twoBitIndices, 9), std::invalid_argument);
    EXPECT_THROW(lzwEncode(twoBitIndices, 1), std::invalid_argument);
    EXPECT_NO_THROW(lzwEncode(twoBitIndices, 2));
}

// --- Test images -----------------------------------------------------------------------------------

enum class Pattern {
    random,    // every pixel drawn anew: short strings, the table fills fast
    runs,      // runs of 1 to 40 pixels of one colour
    constant,  // one colour throughout: ever longer strings, few codes
    ramp,      // a diagonal gradient
};

Bytes makeIndices(Pattern pattern, std::size_t width, std::size_t height, unsigned colors) {
    std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
    Bytes indices(width * height);
    switch (pattern) {
        case Pattern::random:
            std::generate(indices.begin(), indices.end(), [&] { return static_cast<std::uint8_t>(random() % colors); });
            break;
        case Pattern::runs:
            for (std::size_t i = 0; i < indices.size();) {
                const auto color = static_cast<std::uint8_t>(random() % colors);
                const std::size_t end = std::min(indices.size(), i + 1 + random() % 40);
                std::fill(indices.begin() + static_cast<std::ptrdiff_t>(i),
                          indices.begin() + static_cast<std::ptrdiff_t>(end), color);
                i = end;
            }
            break;
        case Pattern::constant: std::fill(indices.begin(), indices.end(), static_cast<std::uint8_t>(colors - 1)); break;
        case Pattern::ramp:
            for (std::size_t i = 0; i < indices.size(); ++i) {
                indices[i] = static_cast<std::uint8_t>((i % width + i / width) % colors);
            }
            break;
    }
    return indices;
}

std::vector<Rgb> grayColors(unsigned count) {
    std::vector<Rgb> colors(count);
    for (unsigned i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint8_t>(i * 255 / std::max(1U, count - 1));
        colors[i] = {level, level, static_cast<std::uint8_t>(255 - level)};
    }
    return colors;
}

// A one-frame GIF with a global table of 2^minCodeSize entries, the frame at (left, top).
Bytes singleFrameGif(const Bytes& indices, std::uint16_t width, std::uint16_t height, int minCodeSize,
                     LzwOptions lzw = {}) {
    return GifBuilder()
        .header()
        .screen(width, height)
        .globalColors(grayColors(1U << minCodeSize))
        .image(0, 0, width, height)
        .pixels(indices, {.minCodeSize = minCodeSize, .lzw = lzw})
        .trailer()
        .bytes();
}

// --- lzwEncode: round trips through giflib --------------------------------------------------------

struct RoundTripCase {
    std::string name;
    std::uint16_t width;
    std::uint16_t height;
    Pattern pattern;
    int minCodeSize;
    unsigned colors = 0;  // 0: as many as the code size allows
    LzwOptions lzw = {};
    std::vector<std::size_t> subBlockSizes{255};
    bool interlaced = false;
};

class EncoderRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(EncoderRoundTrip, GiflibDecodesTheIndicesWeEncoded) {
    const RoundTripCase& c = GetParam();
    const unsigned colors = c.colors != 0 ? c.colors : 1U << c.minCodeSize;
    const Bytes indices = makeIndices(c.pattern, c.width, c.height, colors);
    const Bytes stored = c.interlaced ? interlaceRows(indices, c.width, c.height) : indices;
    const std::uint16_t left = 3;
    const std::uint16_t top = 2;
    const auto gif = GifBuilder()
                         .header()
                         .screen(static_cast<std::uint16_t>(left + c.width), static_cast<std::uint16_t>(top + c.height))
                         .globalColors(grayColors(1U << c.minCodeSize))
                         .image(left, top, c.width, c.height, {.interlaced = c.interlaced})
                         // clang-format off
                         .pixels(stored, {.minCodeSize = c.minCodeSize,
                                          .lzw = c.lzw,
                                          .subBlockSizes = c.subBlockSizes})
                         // clang-format on
                         .trailer()
                         .bytes();

    const GiflibFile file = giflibSlurp(gif);
    ASSERT_EQ(file->ImageCount, 1);
    const SavedImage& image = file->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Left, left);
    EXPECT_EQ(image.ImageDesc.Top, top);
    EXPECT_EQ(image.ImageDesc.Width, c.width);
    EXPECT_EQ(image.ImageDesc.Height, c.height);
    EXPECT_EQ(image.ImageDesc.Interlace, c.interlaced);
    EXPECT_EQ(colorsOf(file->SColorMap), grayColors(1U << c.minCodeSize));
    // giflib hands interlaced rows back in display order.
    const Bytes decoded = rasterOf(image);
    ASSERT_EQ(decoded.size(), indices.size());
    const auto difference = std::mismatch(decoded.begin(), decoded.end(), indices.begin());
    EXPECT_TRUE(difference.first == decoded.end())
        << "first difference at pixel " << (difference.first - decoded.begin());
}

using FullTable = LzwOptions::FullTable;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CodeSizes, EncoderRoundTrip,
    ::testing::Values(RoundTripCase{"OnePixel", 1, 1, Pattern::constant, 2},
                      RoundTripCase{"TwoByTwo", 2, 2, Pattern::random, 2},
                      RoundTripCase{"ThreeBits", 13, 7, Pattern::random, 3},
                      RoundTripCase{"FourBitRuns", 64, 32, Pattern::runs, 4},
                      RoundTripCase{"FiveBits", 31, 33, Pattern::random, 5},
                      RoundTripCase{"SixBitRamp", 50, 40, Pattern::ramp, 6},
                      RoundTripCase{"SevenBits", 100, 30, Pattern::random, 7},
                      RoundTripCase{"EightBits", 16, 16, Pattern::random, 8},
                      RoundTripCase{"CodeSizeLargerThanTheColours", 20, 20, Pattern::random, 8, 4}),
    caseName<RoundTripCase>);
// clang-format on

// Each of these fills the 4096-entry table several times over.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FullTables, EncoderRoundTrip,
    ::testing::Values(RoundTripCase{"EightBitRandom", 200, 200, Pattern::random, 8},
                      RoundTripCase{"TwoBitRandom", 400, 250, Pattern::random, 2},
                      RoundTripCase{"EightBitRuns", 500, 300, Pattern::runs, 8},
                      RoundTripCase{"OneLongColour", 300, 300, Pattern::constant, 8},
                      RoundTripCase{"KeepCodingEightBits", 200, 200, Pattern::random, 8, 0,
                                    {.onFullTable = FullTable::keepCoding}},
                      RoundTripCase{"KeepCodingTwoBits", 400, 250, Pattern::random, 2, 0,
                                    {.onFullTable = FullTable::keepCoding}},
                      RoundTripCase{"KeepCodingWithoutClearOrEnd", 200, 200, Pattern::runs, 8, 0,
                                    {.leadingClear = false,
                                     .endCode = false,
                                     .onFullTable = FullTable::keepCoding}}),
    caseName<RoundTripCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StreamShapes, EncoderRoundTrip,
    ::testing::Values(RoundTripCase{"NoLeadingClear", 40, 30, Pattern::random, 4, 0, {.leadingClear = false}},
                      RoundTripCase{"NoEndCode", 40, 30, Pattern::random, 4, 0, {.endCode = false}},
                      RoundTripCase{"NoEndCodeAfterFullTables", 200, 200, Pattern::random, 8, 0,
                                    {.endCode = false}},
                      RoundTripCase{"ClearAfterEveryCode", 40, 30, Pattern::random, 3, 0, {.clearEvery = 1}},
                      RoundTripCase{"ClearEveryHundredCodes", 120, 100, Pattern::runs, 8, 0,
                                    {.clearEvery = 100}},
                      RoundTripCase{"OneByteSubBlocks", 40, 30, Pattern::random, 4, 0, {}, {1}},
                      RoundTripCase{"SevenByteSubBlocks", 40, 30, Pattern::random, 4, 0, {}, {7}},
                      RoundTripCase{"MixedSubBlockSizes", 80, 60, Pattern::random, 5, 0, {}, {1, 254, 3, 255}}),
    caseName<RoundTripCase>);
// clang-format on

// Heights around the pass boundaries: 1 to 3 leave passes empty, 8 and 9 start the second pass.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Interlaced, EncoderRoundTrip,
    ::testing::Values(RoundTripCase{"HeightOne", 7, 1, Pattern::ramp, 3, 0, {}, {255}, true},
                      RoundTripCase{"HeightTwo", 7, 2, Pattern::ramp, 3, 0, {}, {255}, true},
                      RoundTripCase{"HeightThree", 7, 3, Pattern::ramp, 3, 0, {}, {255}, true},
                      RoundTripCase{"HeightFive", 7, 5, Pattern::ramp, 3, 0, {}, {255}, true},
                      RoundTripCase{"HeightEight", 9, 8, Pattern::random, 3, 0, {}, {255}, true},
                      RoundTripCase{"HeightNine", 9, 9, Pattern::random, 3, 0, {}, {255}, true},
                      RoundTripCase{"Tall", 17, 123, Pattern::runs, 8, 0, {}, {7}, true}),
    caseName<RoundTripCase>);
// clang-format on

// --- lzwEncode: the code stream as giflib's code reader sees it -----------------------------------

struct ClearPositions {
    std::vector<std::size_t> dataCodesBetweenClears;  // one count per stretch, the last one included
    bool startsWithClear = false;
};

ClearPositions clearPositionsIn(const std::vector<int>& codes, int minCodeSize) {
    const int clearCode = 1 << minCodeSize;
    ClearPositions positions{{0}, !codes.empty() && codes.front() == clearCode};
    for (std::size_t i = positions.startsWithClear ? 1 : 0; i < codes.size(); ++i) {
        if (codes[i] == clearCode) {
            positions.dataCodesBetweenClears.push_back(0);
        } else {
            ++positions.dataCodesBetweenClears.back();
        }
    }
    return positions;
}

TEST(EncoderCodeStream, StartsWithAClearCodeUnlessToldNotTo) {
    const Bytes indices = makeIndices(Pattern::random, 30, 20, 16);
    const auto withClear = giflibLzwCodes(singleFrameGif(indices, 30, 20, 4));
    const auto withoutClear = giflibLzwCodes(singleFrameGif(indices, 30, 20, 4, {.leadingClear = false}));

    EXPECT_TRUE(clearPositionsIn(withClear, 4).startsWithClear);
    EXPECT_FALSE(clearPositionsIn(withoutClear, 4).startsWithClear);
    // Apart from the clear code, both streams carry the same codes.
    EXPECT_EQ(std::vector<int>(withClear.begin() + 1, withClear.end()), withoutClear);
}

class EncoderFullTable : public ::testing::TestWithParam<int> {};

// A fresh table has 2^n + 2 entries; each data code after the first adds one, up to 4096. The clear
// comes right after the code that made the decoder's table full.
TEST_P(EncoderFullTable, ClearsAfterTheCodeThatFillsTheDecodersTable) {
    const int minCodeSize = GetParam();
    const std::size_t codesPerTable = 4096 - ((std::size_t{1} << minCodeSize) + 2) + 1;
    const Bytes indices = makeIndices(Pattern::random, 400, 250, 1U << minCodeSize);

    const auto stretches = clearPositionsIn(giflibLzwCodes(singleFrameGif(indices, 400, 250, minCodeSize)), minCodeSize)
                               .dataCodesBetweenClears;

    ASSERT_GE(stretches.size(), 3U) << "the image should fill the table at least twice";
    for (std::size_t i = 0; i + 1 < stretches.size(); ++i) {
        EXPECT_EQ(stretches[i], codesPerTable) << "stretch " << i;
    }
    EXPECT_LE(stretches.back(), codesPerTable);
}

TEST_P(EncoderFullTable, KeepsCodingWithoutAClearWhenToldTo) {
    const int minCodeSize = GetParam();
    const std::size_t codesPerTable = 4096 - ((std::size_t{1} << minCodeSize) + 2) + 1;
    const Bytes indices = makeIndices(Pattern::random, 400, 250, 1U << minCodeSize);

    const auto codes =
        giflibLzwCodes(singleFrameGif(indices, 400, 250, minCodeSize, {.onFullTable = FullTable::keepCoding}));
    const auto positions = clearPositionsIn(codes, minCodeSize);

    EXPECT_TRUE(positions.startsWithClear);
    ASSERT_EQ(positions.dataCodesBetweenClears.size(), 1U);
    EXPECT_GT(positions.dataCodesBetweenClears.front(), 2 * codesPerTable);
    EXPECT_EQ(*std::max_element(codes.begin(), codes.end()), 4095) << "the last entry should be in use";
}

INSTANTIATE_TEST_SUITE_P(CodeSizes, EncoderFullTable, ::testing::Values(2, 5, 8));

class EncoderClearEvery : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EncoderClearEvery, ClearsAfterEveryNDataCodes) {
    const std::size_t every = GetParam();
    const Bytes indices = makeIndices(Pattern::runs, 60, 50, 256);

    const auto stretches =
        clearPositionsIn(giflibLzwCodes(singleFrameGif(indices, 60, 50, 8, {.clearEvery = every})), 8)
            .dataCodesBetweenClears;

    ASSERT_GE(stretches.size(), 2U);
    for (std::size_t i = 0; i + 1 < stretches.size(); ++i) {
        EXPECT_EQ(stretches[i], every) << "stretch " << i;
    }
    EXPECT_GE(stretches.back(), 1U);
    EXPECT_LE(stretches.back(), every);
}

INSTANTIATE_TEST_SUITE_P(Counts, EncoderClearEvery, ::testing::Values(1, 3, 100));

}  // namespace
}  // namespace tarvo::testing
