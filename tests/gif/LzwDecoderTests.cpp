// The LZW decoder on its own: image data built with the test encoder or code by code, decoded straight
// into a frame, and what it leaves behind checked: the pixels, the warnings and where the stream stands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/FrameDecoder.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/LzwDecoder.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/LzwEncoder.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A byte after the image data, so that "just after the terminator" differs from "at the end".
constexpr std::uint8_t Trailer = 0x3B;

struct FrameShape {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool interlaced = false;
    // When set: a graphic control extension with transparency and this index.
    std::optional<std::uint8_t> transparentIndex = std::nullopt;
};

struct Decoded {
    Bytes pixels;
    std::int64_t position = 0;
    std::vector<std::string> warnings;
};

// Decodes into rows of the given shape, the stream standing at its start, with a decoder of its own or
// the one given.
Decoded decode(const FrameShape& shape, TStream& stream, LzwDecoder& decoder) {
    Decoded decoded;
    decoded.pixels.assign(std::size_t(shape.width) * shape.height, 0xEE);
    const LzwWarningSink warn = [&](const std::string& message) { decoded.warnings.push_back(message); };
    decodeImageData(stream, decoder, {decoded.pixels.data(), shape.width, shape.height, shape.interlaced},
                    {shape.transparentIndex.value_or(0)}, warn);
    decoded.position = stream.position();
    return decoded;
}

Decoded decode(const FrameShape& shape, TStream& stream) {
    const auto decoder = std::make_unique<LzwDecoder>();
    return decode(shape, stream, *decoder);
}

Decoded decode(const FrameShape& shape, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    return decode(shape, stream);
}

// The message of the GIFException that decoding raises.
std::string decodeError(const FrameShape& shape, TStream& stream) {
    return errorOf<GIFException>([&] { decode(shape, stream); });
}

struct Code {
    unsigned value;
    int width;
};

Bytes pack(const std::vector<Code>& codes) {
    LzwCodeWriter writer;
    for (const Code& code : codes) writer.code(code.value, code.width);
    return writer.bytes();
}

// Code size byte, the codes in sub-blocks, terminator.
Bytes imageData(std::uint8_t codeSizeByte, const Bytes& codeBytes, std::vector<std::size_t> subBlockSizes = {255}) {
    return GifBuilder().imageData(codeSizeByte, codeBytes, {.subBlockSizes = std::move(subBlockSizes)}).bytes();
}

Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// Indices below 2^codeSize in runs of random length mixed with noise, so that strings come short and
// long, cross rows and meet codes that are not in the table yet.
Bytes randomImage(std::size_t count, int codeSize, std::mt19937& random) {
    std::uniform_int_distribution<int> index(0, (1 << codeSize) - 1);
    std::uniform_int_distribution<int> run(1, 40);
    std::bernoulli_distribution noisy(0.5);
    Bytes image;
    image.reserve(count);
    while (image.size() < count) {
        const auto length = std::min<std::size_t>(static_cast<std::size_t>(run(random)), count - image.size());
        if (noisy(random)) {
            for (std::size_t i = 0; i < length; ++i) {
                image.push_back(static_cast<std::uint8_t>(index(random)));
            }
        } else {
            image.insert(image.end(), length, static_cast<std::uint8_t>(index(random)));
        }
    }
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Round trips: what the encoder wrote comes back, and the stream stands just after the terminator.

struct RoundTripShape {
    std::uint16_t width;
    std::uint16_t height;
};

constexpr RoundTripShape roundTripShapes[] = {{1, 1},   {1, 9},   {9, 1},   {3, 5},    {16, 16},
                                              {17, 13}, {64, 64}, {255, 3}, {100, 37}, {301, 201}};

const std::vector<std::vector<std::size_t>> subBlockPatterns = {{1}, {2}, {3}, {7}, {254}, {255}, {5, 1, 255, 2}};

class LzwRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(LzwRoundTrip, DecodesWhatTheEncoderWrote) {
    const int codeSize = GetParam();
    std::mt19937 random(static_cast<unsigned>(codeSize));
    for (const RoundTripShape& shape : roundTripShapes) {
        const Bytes image = randomImage(std::size_t(shape.width) * shape.height, codeSize, random);
        const Bytes codes = lzwEncode(image, codeSize);
        for (const auto& sizes : subBlockPatterns) {
            SCOPED_TRACE(::testing::Message()
                         << shape.width << "x" << shape.height << ", first sub-block " << sizes.front());
            const Bytes data = imageData(static_cast<std::uint8_t>(codeSize), codes, sizes);
            const Decoded decoded = decode({shape.width, shape.height}, data + Bytes{Trailer});
            ASSERT_EQ(decoded.pixels, image);
            EXPECT_EQ(decoded.position, std::int64_t(data.size()));
            EXPECT_THAT(decoded.warnings, IsEmpty());
        }
    }
}

TEST_P(LzwRoundTrip, DecodesInterlacedRowsIntoPlace) {
    const int codeSize = GetParam();
    std::mt19937 random(static_cast<unsigned>(100 + codeSize));
    using Sizes = std::initializer_list<std::uint16_t>;
    for (const std::uint16_t height : Sizes{1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 120}) {
        for (const std::uint16_t width : Sizes{1, 6, 41}) {
            SCOPED_TRACE(::testing::Message() << width << "x" << height);
            const Bytes image = randomImage(std::size_t(width) * height, codeSize, random);
            const Bytes stored = interlaceRows(image, width, height);
            const Bytes data = imageData(static_cast<std::uint8_t>(codeSize), lzwEncode(stored, codeSize));
            const Decoded decoded = decode({width, height, true}, data);
            ASSERT_EQ(decoded.pixels, image);
            EXPECT_EQ(decoded.position, std::int64_t(data.size()));
        }
    }
}

TEST_P(LzwRoundTrip, FollowsTheEncodersTableChoices) {
    const int codeSize = GetParam();
    std::mt19937 random(static_cast<unsigned>(200 + codeSize));
    const Bytes image = randomImage(300 * 200, codeSize, random);
    const struct {
        const char* name;
        LzwOptions options;
    } choices[] = {
        {"no leading clear code", {.leadingClear = false}},
        {"full table kept until the end", {.onFullTable = LzwOptions::FullTable::keepCoding}},
        {"clear code every 100 codes", {.clearEvery = 100}},
        {"clear code after every code", {.clearEvery = 1}},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.name);
        const Bytes codes = lzwEncode(image, codeSize, choice.options);
        const Bytes data = imageData(static_cast<std::uint8_t>(codeSize), codes);
        const Decoded decoded = decode({300, 200}, data + Bytes{Trailer});
        ASSERT_EQ(decoded.pixels, image);
        EXPECT_EQ(decoded.position, std::int64_t(data.size()));
        EXPECT_THAT(decoded.warnings, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(, LzwRoundTrip, ::testing::Range(1, 9), [](const ::testing::TestParamInfo<int>& row) {
    return "codeSize" + std::to_string(row.param);
});

// The frames of a load share one decoder: nothing of an image may reach the next, whatever its code size
// or however it ended. Each image must decode as it does with a decoder of its own.
TEST(LzwDecoderReuse, EachImageDecodesAsWithAFreshDecoder) {
    std::mt19937 random(11);
    struct Step {
        int codeSize;
        FrameShape shape;
        Bytes data;
    };
    std::vector<Step> steps;
    for (const int codeSize : {8, 2, 5, 8, 1, 7}) {
        const FrameShape shape{60, 45, codeSize == 5};
        const Bytes image = randomImage(60 * 45, codeSize, random);
        const Bytes stored = shape.interlaced ? interlaceRows(image, 60, 45) : image;
        Bytes data = imageData(static_cast<std::uint8_t>(codeSize), lzwEncode(stored, codeSize), {7, 255});
        // Two images are cut short, inside their first sub-block and further on, so that they end on codes
        // completed from older bytes: those of the image itself, never of the one before.
        if (steps.size() == 1) data.resize(6);
        if (steps.size() == 3) data.resize(data.size() / 2);
        steps.push_back({codeSize, shape, data});
    }
    const auto shared = std::make_unique<LzwDecoder>();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.codeSize);
        TMemoryStream once(step.data);
        TMemoryStream again(step.data);
        const Decoded fresh = decode(step.shape, once);
        const Decoded reused = decode(step.shape, again, *shared);
        EXPECT_EQ(reused.pixels, fresh.pixels);
        EXPECT_EQ(reused.warnings, fresh.warnings);
        EXPECT_EQ(reused.position, fresh.position);
    }
}

// Single-byte sub-blocks cannot always complete a code of 9 bits or more; the decoder reads the next
// sub-block behind such a byte, so even 12-bit codes arrive whole.
TEST(LzwSubBlocks, SingleByteSubBlocksCarryTwelveBitCodes) {
    std::mt19937 random(7);
    for (const int codeSize : {2, 8}) {
        SCOPED_TRACE(codeSize);
        const Bytes image = randomImage(128 * 96, codeSize, random);
        for (const auto onFullTable : {LzwOptions::FullTable::clear, LzwOptions::FullTable::keepCoding}) {
            const Bytes data = imageData(static_cast<std::uint8_t>(codeSize),
                                         lzwEncode(image, codeSize, {.onFullTable = onFullTable}), {1});
            const Decoded decoded = decode({128, 96}, data + Bytes{Trailer});
            ASSERT_EQ(decoded.pixels, image);
            EXPECT_EQ(decoded.position, std::int64_t(data.size()));
            EXPECT_THAT(decoded.warnings, IsEmpty());
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Hand-made code streams: one row per rule.

struct CodeStreamCase {
    std::string name;
    std::uint8_t codeSizeByte;
    std::vector<Code> codes;
    FrameShape shape;
    Bytes expected;
    std::vector<std::string> warnings = {};
    // Where the stream is left, counted from the end of the image data: 0 just after the terminator,
    // 1 at the terminator.
    int positionBeforeEnd = 0;
};

const std::string underrun = msg::BitBufferUnderrun;

// Widths for code size 2: 3 bits until the table reaches 8 entries, then 4.
const std::vector<CodeStreamCase> codeStreamCases = {
    {.name = "starts_without_clear_code",
     .codeSizeByte = 2,
     .codes = {{1, 3}, {2, 3}, {6, 3}, {5, 4}},
     .shape = {4, 1},
     .expected = {1, 2, 1, 2}},
    {.name = "clear_then_end_code_leaves_the_fill",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {5, 3}},
     .shape = {3, 2, false, 9},
     .expected = repeated(6, 9)},
    {.name = "repeated_clear_codes",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {4, 3}, {4, 3}, {3, 3}, {0, 3}, {5, 3}},
     .shape = {2, 1},
     .expected = {3, 0}},
    {.name = "code_equal_to_next_slot",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {2, 3}, {6, 3}, {5, 3}},
     .shape = {3, 1},
     .expected = {2, 2, 2}},
    {.name = "code_beyond_next_slot",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {2, 3}, {7, 3}, {5, 3}},
     .shape = {3, 1},
     .expected = {2, 2, 2}},
    {.name = "code_far_beyond_next_slot",
     .codeSizeByte = 8,
     .codes = {{256, 9}, {65, 9}, {500, 9}, {257, 9}},
     .shape = {3, 1},
     .expected = {65, 65, 65}},
    // entries 6 and 7 are made, a clear code drops them, 7 comes first (unchecked) and 6, not in the
    // table, repeats 7's string: entry 7 reads as the clear code left it, the values 0 0
    {.name = "entries_dropped_by_a_clear_code_read_as_cleared",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {7, 3}, {6, 3}, {5, 3}},
     .shape = {7, 1},
     .expected = {1, 2, 3, 7, 0, 0, 7}},
    {.name = "next_slot_code_after_a_longer_string",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {8, 4}, {5, 4}},
     .shape = {7, 1},
     .expected = {1, 2, 1, 2, 1, 2, 1}},
    {.name = "first_code_after_clear_is_passed_on_unchecked",
     .codeSizeByte = 8,
     .codes = {{256, 9}, {300, 9}, {257, 9}},
     .shape = {2, 1},
     .expected = {300 & 0xFF, 0}},
    {.name = "code_size_9_acts_as_8",
     .codeSizeByte = 9,
     .codes = {{256, 9}, {200, 9}, {7, 9}, {258, 9}, {257, 9}},
     .shape = {4, 1},
     .expected = {200, 7, 200, 7}},
    {.name = "code_size_255_acts_as_8",
     .codeSizeByte = 255,
     .codes = {{256, 9}, {200, 9}, {257, 9}},
     .shape = {1, 1},
     .expected = {200}},
    // clear 1, end 2; the width grows as soon as the first entry arrives
    {.name = "code_size_0",
     .codeSizeByte = 0,
     .codes = {{0, 1}, {0, 1}, {3, 2}, {2, 3}},
     .shape = {6, 1, false, 9},
     .expected = {0, 0, 0, 0, 9, 9}},
    {.name = "end_code_before_the_frame_is_full",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {3, 3}, {3, 3}, {5, 3}},
     .shape = {2, 2, false, 7},
     .expected = {3, 3, 7, 7}},
    // 16 bits: the last code ends exactly at the end of the data, and the terminator follows
    {.name = "data_ends_on_a_byte_boundary_without_end_code",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 4}},
     .shape = {6, 1, false, 9},
     .expected = {1, 1, 1, 1, 9, 9},
     .warnings = {underrun, underrun}},
    // 9 bits: the 7 padding bits are decoded as two more codes of 3 and 4 bits before the under-run
    {.name = "padding_bits_are_decoded_as_codes",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {1, 3}},
     .shape = {6, 1, false, 9},
     .expected = {1, 1, 0, 0, 9, 9},
     .warnings = {underrun, underrun}},
    // the drain takes its code from the 7 bits left in the last byte and reads nothing more
    {.name = "frame_filled_without_end_code",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}},
     .shape = {2, 1},
     .expected = {1, 2},
     .positionBeforeEnd = 1},
    {.name = "more_codes_than_pixels",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {1, 4}, {5, 4}},
     .shape = {2, 1},
     .expected = {1, 2},
     .positionBeforeEnd = 1},
    // the drain's request still reads the first sub-block for the first value
    {.name = "frame_without_pixels_reads_one_value",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {5, 3}},
     .shape = {0, 0},
     .expected = {},
     .positionBeforeEnd = 1},
    {.name = "interlaced_height_1",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {5, 3}},
     .shape = {2, 1, true},
     .expected = {1, 2}},
    // rows arrive in the order 0, 2, 1
    {.name = "interlaced_height_3",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}},
     .shape = {1, 3, true},
     .expected = {1, 3, 2}},
    {.name = "interlaced_frame_cut_short",
     .codeSizeByte = 2,
     .codes = {{4, 3}, {1, 3}, {2, 3}, {5, 3}},
     .shape = {1, 5, true, 9},
     .expected = {1, 9, 9, 9, 2}},
};

class LzwCodeStreams : public ::testing::TestWithParam<CodeStreamCase> {};

TEST_P(LzwCodeStreams, DecodesAsTheRulesSay) {
    const CodeStreamCase& row = GetParam();
    const Bytes data = imageData(row.codeSizeByte, pack(row.codes));
    const Decoded decoded = decode(row.shape, data + Bytes{Trailer});
    EXPECT_THAT(decoded.pixels, ElementsAreArray(row.expected));
    EXPECT_EQ(decoded.warnings, row.warnings);
    EXPECT_EQ(decoded.position, std::int64_t(data.size()) - row.positionBeforeEnd);
}

INSTANTIATE_TEST_SUITE_P(, LzwCodeStreams, ::testing::ValuesIn(codeStreamCases), caseName<CodeStreamCase>);

// ---------------------------------------------------------------------------------------------------
// Code widths and the full table.

// With code size 8 the codes are 9 bits wide until the table reaches 512 entries, 10 until 1024, 11
// until 2048 and 12 from then on, also once the table is full. Every code here is a single value, so
// each adds one entry; the first after the clear code adds none.
int widthOfDataCode(int index) {
    if (index < 255) return 9;
    if (index < 767) return 10;
    if (index < 1791) return 11;
    return 12;
}

TEST(LzwCodeWidths, GrowFromNineToTwelveBitsAndStayThereOnceTheTableIsFull) {
    constexpr int codesFillingTheTable = 1 + (4096 - 258);
    std::vector<Code> codes{{256, 9}};
    Bytes expected;
    for (int index = 0; index < codesFillingTheTable + 10; ++index) {
        const auto value = static_cast<std::uint8_t>(index * 7);
        codes.push_back({value, widthOfDataCode(index)});
        expected.push_back(value);
    }
    // Entry 4095 was the last one made: the string of the code before the table filled up, plus the
    // first value of the code after it. The full table is still used...
    codes.push_back({4095, 12});
    expected.push_back(static_cast<std::uint8_t>((codesFillingTheTable - 2) * 7));
    expected.push_back(static_cast<std::uint8_t>((codesFillingTheTable - 1) * 7));
    // ...until a clear code brings back 9-bit codes and an empty table.
    codes.push_back({256, 12});
    codes.push_back({17, 9});
    codes.push_back({258, 9});  // not in the table yet: 17, 17
    codes.push_back({257, 9});
    expected.insert(expected.end(), {17, 17, 17});

    const Bytes data = imageData(8, pack(codes));
    const Decoded decoded = decode({static_cast<std::uint16_t>(expected.size()), 1}, data + Bytes{Trailer});
    EXPECT_EQ(decoded.pixels, expected);
    EXPECT_EQ(decoded.position, std::int64_t(data.size()));
    EXPECT_THAT(decoded.warnings, IsEmpty());
}

// ---------------------------------------------------------------------------------------------------
// The fill value and data that ends early.

struct FillCase {
    std::string name;
    bool transparentFlag;
    std::optional<std::uint8_t> controlIndex;  // a graphic control extension with this index
    std::uint8_t fill;
};

const std::vector<FillCase> fillCases = {
    {"transparent_frame_fills_with_its_transparent_index", true, 200, 200},
    {"transparent_index_0", true, 0, 0},
    {"opaque_frame_with_graphic_control_fills_with_0", false, 200, 0},
    {"transparent_flag_without_graphic_control_fills_with_0", true, std::nullopt, 0},
};

class LzwFillValue : public ::testing::TestWithParam<FillCase> {};

TEST_P(LzwFillValue, MissingPixelsKeepIt) {
    const FillCase& row = GetParam();
    // 30 values that the table turns into long strings, then the end code: strings written in pieces
    // must not leave anything past the last decoded pixel.
    Bytes decodedPart(30, 1);
    std::fill(decodedPart.begin() + 20, decodedPart.end(), std::uint8_t{2});
    const Bytes data = imageData(2, lzwEncode(decodedPart, 2));
    TMemoryStream stream(data);

    TGIFSubImage frame(nullptr);
    frame.descriptor.width = 10;
    frame.descriptor.height = 8;
    if (row.controlIndex) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control->controlBlock.transparentIndex = *row.controlIndex;
        frame.extensions().add(std::move(control));
    }
    frame.transparent = row.transparentFlag;
    const auto reader = std::make_unique<FrameReader>();
    reader->decodeFrame(frame, stream);

    const Bytes pixels(frame.pixels(), frame.pixels() + frame.pixelCount());
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 30), decodedPart);
    EXPECT_THAT(Bytes(pixels.begin() + 30, pixels.end()), Each(row.fill));
}

INSTANTIATE_TEST_SUITE_P(, LzwFillValue, ::testing::ValuesIn(fillCases), caseName<FillCase>);

TEST(LzwEarlyEnd, NoCodeSizeByteLeavesTheFrameFilledSilently) {
    const Decoded decoded = decode({4, 3, false, 5}, Bytes{});
    EXPECT_EQ(decoded.pixels, repeated(12, 5));
    EXPECT_THAT(decoded.warnings, IsEmpty());
    EXPECT_EQ(decoded.position, 0);
}

TEST(LzwEarlyEnd, EndCodeSkipsTheSubBlocksAfterIt) {
    const Bytes codes = pack({{4, 3}, {1, 3}, {5, 3}});
    const Bytes data = Bytes{2} + packSubBlocks(codes, {255}) + Bytes{3, 0xAA, 0xBB, 0xCC, 1, 0xDD, 0};
    const Decoded decoded = decode({3, 1, false, 9}, data + Bytes{Trailer});
    EXPECT_THAT(decoded.pixels, ElementsAre(1, 9, 9));
    EXPECT_THAT(decoded.warnings, IsEmpty());
    EXPECT_EQ(decoded.position, std::int64_t(data.size()));
}

// Interlaced data that ends after the first pass: its rows (0 and 8) are there, the rest of the row where
// it stopped and every row of the later passes take the fill value.
TEST(LzwEarlyEnd, InterlacedRowsNeverReachedTakeTheFillValue) {
    std::mt19937 random(8);
    const Bytes image = randomImage(9 * 12, 3, random);
    const Bytes stored = interlaceRows(image, 9, 12);
    const Bytes firstPass(stored.begin(), stored.begin() + 2 * 9 + 4);  // rows 0 and 8, and 4 values of row 4
    const Decoded decoded = decode({9, 12, true, 7}, imageData(3, lzwEncode(firstPass, 3)));
    for (int y = 0; y < 12; ++y) {
        SCOPED_TRACE(y);
        const auto row = decoded.pixels.begin() + y * 9;
        if (y == 0 || y == 8) {
            EXPECT_TRUE(std::equal(row, row + 9, image.begin() + y * 9));
        } else if (y == 4) {
            EXPECT_TRUE(std::equal(row, row + 4, image.begin() + y * 9));
            EXPECT_THAT(Bytes(row + 4, row + 9), Each(7));
        } else {
            EXPECT_THAT(Bytes(row, row + 9), Each(7));
        }
    }
}

TEST(LzwEarlyEnd, DataWithoutTerminatorEndsSilentlyWhenTheStreamEnds) {
    std::mt19937 random(3);
    const Bytes image = randomImage(40 * 40, 4, random);
    const Bytes data = GifBuilder().imageData(4, lzwEncode(image, 4), {.terminator = false}).bytes();
    const Decoded decoded = decode({40, 40}, data);
    EXPECT_EQ(decoded.pixels, image);
    EXPECT_THAT(decoded.warnings, IsEmpty());
    EXPECT_EQ(decoded.position, std::int64_t(data.size()));
}

TEST(LzwEarlyEnd, SubBlockLongerThanTheStreamIsShortenedWithAWarning) {
    std::mt19937 random(4);
    const Bytes image = randomImage(50 * 20, 3, random);
    const Bytes full = imageData(3, lzwEncode(image, 3), {255});
    // The first sub-block says 255 bytes, but the stream ends 100 bytes into it.
    const Bytes cut(full.begin(), full.begin() + 2 + 100);
    const Decoded decoded = decode({50, 20, false, 9}, cut);

    EXPECT_THAT(decoded.warnings, ElementsAre(msg::PrematureEndOfData));
    EXPECT_EQ(decoded.position, std::int64_t(cut.size()));
    const auto firstFill = std::find(decoded.pixels.begin(), decoded.pixels.end(), 9);
    EXPECT_GE(firstFill - decoded.pixels.begin(), 800 / 12);  // at least one value per code in 100 bytes
    EXPECT_TRUE(std::equal(decoded.pixels.begin(), firstFill, image.begin()));
    EXPECT_TRUE(std::all_of(firstFill, decoded.pixels.end(), [](std::uint8_t pixel) { return pixel == 9; }));
}

// ---------------------------------------------------------------------------------------------------
// Errors.

// A stream that claims more bytes than it has.
class OverstatedStream : public TStream {
public:
    OverstatedStream(Bytes bytes, std::int64_t extra) : bytes_(std::move(bytes)), extra_(extra) {}
    std::int64_t read(void* buffer, std::int64_t count) override { return bytes_.read(buffer, count); }
    std::int64_t write(const void* buffer, std::int64_t count) override { return bytes_.write(buffer, count); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override { return bytes_.seek(offset, origin); }
    std::int64_t size() override { return bytes_.size() + extra_; }

private:
    TMemoryStream bytes_;
    std::int64_t extra_;
};

// A stream that hands out at most `limit` bytes per read, however many are there.
class ShortReadStream : public TMemoryStream {
public:
    ShortReadStream(Bytes bytes, std::int64_t limit) : TMemoryStream(std::move(bytes)), limit_(limit) {}
    std::int64_t read(void* buffer, std::int64_t count) override {
        return TMemoryStream::read(buffer, std::min(count, limit_));
    }

private:
    std::int64_t limit_;
};

TEST(LzwErrors, StreamDeliveringLessThanItsSizeFails) {
    std::mt19937 random(5);
    const Bytes full = imageData(3, lzwEncode(randomImage(40 * 40, 3, random), 3));
    OverstatedStream stream(Bytes(full.begin(), full.begin() + 2 + 100), 1000);
    EXPECT_EQ(decodeError({40, 40}, stream), msg::PrematureEndOfData);
}

// Code 6 is the first code after the clear code: not in the table, passed on as it is. The next code
// then makes entry 6 with prefix 6, and code 6 refers to itself.
const std::vector<Code> selfReference = {{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}};

TEST(LzwErrors, SelfReferencingEntryFails) {
    TMemoryStream stream(imageData(2, pack(selfReference)));
    EXPECT_EQ(decodeError({10, 1}, stream), msg::CircularTableEntry);
}

// Entry 6 gets prefix 7 while 7 is undefined; entry 7 then gets prefix 6. Walking 6 goes round 6, 7,
// 6, ... which the self-reference test does not see; the decoder stops when its value stack is full.
TEST(LzwErrors, LongerCircularChainFailsWithoutOverrunningTheStack) {
    const Bytes codes = pack({{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}, {5, 4}});
    for (const bool interlaced : {false, true}) {
        TMemoryStream stream(imageData(2, codes));
        EXPECT_EQ(decodeError({100, 100, interlaced}, stream), msg::CircularTableEntry);
    }
}

// After an error the decoder still asks for one more value. Here the error is a sub-block that arrives
// short; the drain then reads on from where the stream stopped.
//
//   first sub-block:   clear 6 0 0 (3 bits each) 0 (4 bits)   entry 6 now refers to itself
//   second sub-block:  length 4: [0x00 second 0x00 0x00], of which one read hands out only 3 bytes
//   the drain:         reads the fourth byte, 0, as the terminator and takes its 4-bit code from the
//                      two bytes it carries over, the high half of `second`
Bytes dataForDrainAfterError(std::uint8_t second) {
    const Bytes codes = pack({{4, 3}, {6, 3}, {0, 3}, {0, 3}, {0, 4}});
    return Bytes{2} + packSubBlocks(codes, {255}) + Bytes{4, 0x00, second, 0x00, 0x00};
}

TEST(LzwErrors, ErrorWhilePlacingPassesOnAfterTheDrain) {
    ShortReadStream stream(dataForDrainAfterError(0x00), 3);
    EXPECT_EQ(decodeError({10, 1}, stream), msg::PrematureEndOfData);
    EXPECT_EQ(stream.position(), stream.size());  // the drain read the last byte
}

TEST(LzwErrors, ErrorOfTheDrainReplacesTheFirst) {
    ShortReadStream stream(dataForDrainAfterError(0x60), 3);  // code 6
    EXPECT_EQ(decodeError({10, 1}, stream), msg::CircularTableEntry);
}

}  // namespace
}  // namespace tarvo::testing
