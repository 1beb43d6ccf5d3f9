/*
 * Checks GifBuilder and its helpers against byte sequences written out by hand, then lets giflib
 * decode whole files built with it. In the tables of cases, a case carries a small build function
 * that runs on a fresh builder, and the outcome is compared with the expected bytes or with a
 * refusal. The packing and interlacing helpers have tables of their own. In the giflib tests,
 * rasterOf, colorsOf and extensionsOf turn giflib's structures back into the values that went in.
 * Builder calls append in the order they are made, so the order of a chain is the order in the
 * file.
 */
#include "tests/support/GifBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/GiflibReference.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using tarvo::testing::PrintTo;  // so that gtest finds it for the case rows declared in here

using namespace std::string_literals;

// Copies the characters without a terminating zero. A plain literal ends at its first zero byte
// here, so text with a zero inside has to be spelled out, as in {'a', 0, 'b'}.
Bytes ascii(std::string_view text) { return {text.begin(), text.end()}; }

// Joins the parts in order; an empty part adds nothing. A braced part lists byte values, so {0x80}
// is one byte. Parentheses mean count and value: Bytes(9, 0) is nine zero bytes, where braces
// would give the two bytes 9 and 0.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// --- A whole file, byte by byte ---------------------------------------------------------------------

TEST(GifBuilder, WritesASmallFileByteForByte) {
    const Bytes gif = GifBuilder()
                          .header("GIF89a")
                          .screen(2, 2)
                          .globalColors({{0, 0, 0}, {255, 255, 255}})
                          .image(0, 0, 2, 2)
                          .pixels(Bytes{0, 1, 1, 1}, {.minCodeSize = 2})
                          .trailer()
                          .bytes();

    // The codes are packed from the low bit up: 4 + (0 << 3) + (1 << 6) + (7 << 9) + (5 << 12) =
    // 0x5E44, stored low byte first. After the clear code the first free entry is 6, which becomes
    // "01"; entry 7 is "11", completed while code 7 itself is read. That fills the 3-bit range, so
    // the end code takes 4 bits.
    const Bytes expected = concat({
        ascii("GIF89a"),
        {0x02, 0x00, 0x02, 0x00},  // logical screen 2 x 2
        {0x80},                    // global table, colour resolution 0, 2^(0+1) entries
        {0x00, 0x00},              // background index, aspect ratio
        {0, 0, 0, 255, 255, 255},  // black, white
        {0x2C},                    // image separator
        {0x00, 0x00, 0x00, 0x00},  // left 0, top 0
        {0x02, 0x00, 0x02, 0x00},  // width 2, height 2
        {0x00},                    // no local table, not interlaced
        {0x02},                    // LZW minimum code size
        {0x02, 0x44, 0x5E},        // one sub-block: clear 4, 0, 1, 7 in 3 bits, end 5 in 4 bits
        {0x00},                    // block terminator
        {0x3B},                    // trailer
    });
    EXPECT_EQ(gif, expected);
}

// --- Each piece on its own --------------------------------------------------------------------------

struct PieceCase {
    std::string name;
    std::function<void(GifBuilder&)> build;
    // The complete output of the build function, so an extra byte fails the case as well as a
    // wrong one. Values such as 0x0102 have two different bytes and so reveal a swapped byte
    // order.
    Bytes expected;
};

// The flags expected in a descriptor depend on the call after it. Three colours directly after
// screen are rounded up to 4 = 2^(1+1) entries, so the flags are 0x80 + (1 << 4) + 1 = 0x91 and a
// zero entry pads the table. A raw byte in between, or a table of the other kind, leaves the flags
// alone. Flags given by the caller win over derived ones, and a declared size exponent switches
// the padding off: exponent 7 gives 0xF7 with a single entry written.
class GifBuilderPiece : public ::testing::TestWithParam<PieceCase> {};

TEST_P(GifBuilderPiece, WritesTheBytesOfThePiece) {
    GifBuilder builder;
    GetParam().build(builder);
    EXPECT_EQ(builder.bytes(), GetParam().expected);
}

// Eleven bytes, hence the block size 0x0B where it is taken from the identifier. The case that
// passes 9 still expects all eleven bytes after 0x09: a given size changes the length byte, not
// the text.
const Bytes netscape = ascii("NETSCAPE2.0");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Header, GifBuilderPiece,
    ::testing::Values(PieceCase{"Default", [](GifBuilder& b) { b.header(); }, ascii("GIF89a")},
                      PieceCase{"AnySignatureAfterAPrefix",
                                [](GifBuilder& b) { b.header("gif87z", Bytes{1, 2, 3, 4}); },
                                concat({{1, 2, 3, 4}, ascii("gif87z")})}),
    caseName<PieceCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screen, GifBuilderPiece,
    ::testing::Values(
        PieceCase{"FieldsWithoutTable",
                  [](GifBuilder& b) { b.screen(0x0102, 0x0304, {.backgroundIndex = 5, .aspectRatio = 49}); },
                  {0x02, 0x01, 0x04, 0x03, 0x00, 0x05, 49}},
        PieceCase{"SortFlag", [](GifBuilder& b) { b.screen(1, 1, {.sorted = true}); },
                  {0x01, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00}},
        // Three entries need a table of four: exponent 1 in the size and the resolution bits.
        PieceCase{"FlagsFromTheTableThatFollows",
                  [](GifBuilder& b) { b.screen(1, 1).globalColors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}); },
                  {0x01, 0x00, 0x01, 0x00, 0x91, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
        PieceCase{"SortFlagKeptBesideTheTable",
                  [](GifBuilder& b) { b.screen(1, 1, {.sorted = true}).globalColors({{1, 2, 3}}); },
                  {0x01, 0x00, 0x01, 0x00, 0x88, 0x00, 0x00, 1, 2, 3, 0, 0, 0}},
        PieceCase{"GivenFlagsAreKept",
                  [](GifBuilder& b) { b.screen(1, 1, {.flags = 0x07}).globalColors({{1, 2, 3}}); },
                  {0x01, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 1, 2, 3, 0, 0, 0}},
        PieceCase{"TableNotDirectlyAfterLeavesFlags",
                  [](GifBuilder& b) { b.screen(1, 1).raw({0xEE}).globalColors({{1, 2, 3}}); },
                  {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xEE, 1, 2, 3, 0, 0, 0}},
        PieceCase{"LocalTableDoesNotSetScreenFlags",
                  [](GifBuilder& b) { b.screen(1, 1).localColors({{1, 2, 3}}); },
                  {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 1, 2, 3, 0, 0, 0}},
        // Declares 256 entries but holds one: for files cut off inside the table.
        PieceCase{"DeclaredSizeDisagreesWithTheEntries",
                  [](GifBuilder& b) { b.screen(1, 1).globalColors({{1, 2, 3}}, {.declaredSizeExponent = 7}); },
                  {0x01, 0x00, 0x01, 0x00, 0xF7, 0x00, 0x00, 1, 2, 3}}),
    caseName<PieceCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ImageDescriptor, GifBuilderPiece,
    ::testing::Values(
        PieceCase{"Fields", [](GifBuilder& b) { b.image(0x0102, 0x0304, 0x0506, 0x0708); },
                  {0x2C, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x00}},
        PieceCase{"InterlacedSortedWithLocalTable",
                  [](GifBuilder& b) {
                      // The flags add up to 0x80 for the local table, 0x40 for interlacing and
                      // 0x20 for sorting: 0xE0. The size bits stay 0 because one entry is padded
                      // to the smallest table, 2^(0+1) = 2 entries.
                      b.image(0, 0, 1, 1, {.interlaced = true, .sorted = true}).localColors({{9, 9, 9}});
                  },
                  {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0xE0, 9, 9, 9, 0, 0, 0}},
        // Five entries: a table of eight, exponent 2; no colour resolution bits in an image's flags.
        PieceCase{"LocalTableSizeExponent",
                  [](GifBuilder& b) { b.image(0, 0, 1, 1).localColors(std::vector<Rgb>(5, Rgb{1, 1, 1})); },
                  concat({{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x82},
                          {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                          Bytes(9, 0)})},
        PieceCase{"GivenFlagsAreKept",
                  [](GifBuilder& b) { b.image(0, 0, 1, 1, {.flags = 0x87}).localColors({{9, 9, 9}}); },
                  {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 9, 9, 9, 0, 0, 0}},
        PieceCase{"GlobalTableDoesNotSetImageFlags",
                  [](GifBuilder& b) { b.image(0, 0, 1, 1).globalColors({{9, 9, 9}}); },
                  {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 9, 9, 9, 0, 0, 0}}),
    caseName<PieceCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Extensions, GifBuilderPiece,
    ::testing::Values(
        PieceCase{"GraphicControlDefaults", [](GifBuilder& b) { b.graphicControl(); },
                  {0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // Flags: disposal 2 in bits 4-2, user input bit 1, transparency bit 0.
        PieceCase{"GraphicControlFields",
                  [](GifBuilder& b) {
                      // The flags are (2 << 2) + 2 + 1 = 0x0B. The transparency bit has no option
                      // of its own here: giving an index sets it, unless the flags are given too,
                      // as the case with 0xE0 shows.
                      b.graphicControl(
                          {.disposal = 2, .userInput = true, .delay = 0x0102, .transparentIndex = 7});
                  },
                  {0x21, 0xF9, 0x04, 0x0B, 0x02, 0x01, 0x07, 0x00}},
        PieceCase{"GraphicControlOddBlockSizeAndTerminator",
                  [](GifBuilder& b) { b.graphicControl({.blockSize = 5, .terminator = 0x55}); },
                  {0x21, 0xF9, 0x05, 0x00, 0x00, 0x00, 0x00, 0x55}},
        PieceCase{"GraphicControlGivenFlags",
                  [](GifBuilder& b) { b.graphicControl({.transparentIndex = 3, .flags = 0xE0}); },
                  {0x21, 0xF9, 0x04, 0xE0, 0x00, 0x00, 0x03, 0x00}},
        PieceCase{"CommentSubBlocksWithAZeroByte",
                  [](GifBuilder& b) { b.comment({"ab", "c\0d"s}); },
                  {0x21, 0xFE, 0x02, 'a', 'b', 0x03, 'c', 0x00, 'd', 0x00}},
        PieceCase{"EmptyComment", [](GifBuilder& b) { b.comment({}); }, {0x21, 0xFE, 0x00}},
        PieceCase{"PlainText",
                  [](GifBuilder& b) {
                      // The fixed block has 0x0C = 12 bytes: four 16-bit grid fields, low byte
                      // first, so 0x0140 becomes 0x40, 0x01, then four single bytes. The text
                      // follows in sub-blocks of its own.
                      b.plainText({.gridLeft = 1,
                                   .gridTop = 2,
                                   .gridWidth = 0x0140,
                                   .gridHeight = 8,
                                   .cellWidth = 8,
                                   .cellHeight = 16,
                                   .foregroundIndex = 1,
                                   .backgroundIndex = 4},
                                  {"Hi"});
                  },
                  {0x21, 0x01, 0x0C, 0x01, 0x00, 0x02, 0x00, 0x40, 0x01, 0x08, 0x00, 0x08, 0x10, 0x01, 0x04,
                   0x02, 'H', 'i', 0x00}},
        PieceCase{"ApplicationBlockSizeFromIdentifier",
                  [](GifBuilder& b) { b.application("ABCDEFGHIJ", {{1, 2}, {3}}); },
                  concat({{0x21, 0xFF, 0x0A}, ascii("ABCDEFGHIJ"), {0x02, 1, 2, 0x01, 3, 0x00}})},
        PieceCase{"ApplicationGivenBlockSize",
                  [](GifBuilder& b) { b.application("NETSCAPE2.0", {}, 9); },
                  concat({{0x21, 0xFF, 0x09}, netscape, {0x00}})},
        PieceCase{"NetscapeLoop", [](GifBuilder& b) { b.netscapeLoop(0x0102); },
                  concat({{0x21, 0xFF, 0x0B}, netscape, {0x03, 0x01, 0x02, 0x01, 0x00}})},
        PieceCase{"NetscapeLoopWithBuffering", [](GifBuilder& b) { b.netscapeLoop(0, 0x01020304); },
                  concat({{0x21, 0xFF, 0x0B},
                          netscape,
                          {0x03, 0x01, 0x00, 0x00, 0x05, 0x02, 0x04, 0x03, 0x02, 0x01, 0x00}})},
        PieceCase{"LoopSubBlockOfAnotherSize",
                  [](GifBuilder& b) { b.application("ANIMEXTS1.0", {concat({loopSubBlock(5), {0xAA, 0xBB}})}); },
                  concat({{0x21, 0xFF, 0x0B}, ascii("ANIMEXTS1.0"), {0x05, 0x01, 0x05, 0x00, 0xAA, 0xBB, 0x00}})},
        PieceCase{"AnyLabel", [](GifBuilder& b) { b.extension(0x02, {{0xAA}}); },
                  {0x21, 0x02, 0x01, 0xAA, 0x00}}),
    caseName<PieceCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ImageData, GifBuilderPiece,
    ::testing::Values(
        PieceCase{"RawCodesWithoutTerminator",
                  [](GifBuilder& b) {
                      // Five bytes with the size 2 repeating split into 2, 2 and 1, and no closing
                      // zero follows. Code size 9 is accepted here, as imageData writes the size
                      // it is given, while pixels refuses 9.
                      b.imageData(9, Bytes{1, 2, 3, 4, 5}, {.subBlockSizes = {2}, .terminator = false});
                  },
                  {0x09, 0x02, 1, 2, 0x02, 3, 4, 0x01, 5}},
        PieceCase{"NoCodesAtAll", [](GifBuilder& b) { b.imageData(2, Bytes{}); }, {0x02, 0x00}},
        PieceCase{"CodeWriterOutput",
                  [](GifBuilder& b) { b.imageData(2, LzwCodeWriter().code(4, 3).code(6, 3).bytes()); },
                  {0x02, 0x01, 0x34, 0x00}},
        PieceCase{"PixelsWithDefaultCodeSize", [](GifBuilder& b) { b.pixels(Bytes{0, 1, 1, 1}); },
                  {0x02, 0x02, 0x44, 0x5E, 0x00}},
        // Index 5 needs 3 bits: clear 8, 5 and end 9, each 4 bits wide.
        PieceCase{"DefaultCodeSizeFollowsTheLargestIndex", [](GifBuilder& b) { b.pixels(Bytes{5}); },
                  {0x03, 0x02, 0x58, 0x09, 0x00}},
        PieceCase{"PixelsInOneByteSubBlocks",
                  [](GifBuilder& b) { b.pixels(Bytes{0, 1, 1, 1}, {.subBlockSizes = {1}}); },
                  {0x02, 0x01, 0x44, 0x01, 0x5E, 0x00}},
        PieceCase{"PixelsWithEncoderOptions",
                  [](GifBuilder& b) {
                      // Without the end code the bits stop after 7: 4 + (1 << 6) + (7 << 9) =
                      // 0x0E44. The high nibble of the last byte, 5 in the case with an end code,
                      // is left as zero padding.
                      b.pixels(Bytes{0, 1, 1, 1}, {.lzw = {.endCode = false}, .terminator = false});
                  },
                  {0x02, 0x02, 0x44, 0x0E}}),
    caseName<PieceCase>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Framing, GifBuilderPiece,
    ::testing::Values(PieceCase{"RawBytes", [](GifBuilder& b) { b.raw({0x00, 0x00, 0x55}); }, {0x00, 0x00, 0x55}},
                      PieceCase{"RawSpan", [](GifBuilder& b) { b.raw(Bytes{0x21}); }, {0x21}},
                      PieceCase{"Trailer", [](GifBuilder& b) { b.trailer(); }, {0x3B}}),
    caseName<PieceCase>);
// clang-format on

// --- What cannot be written ------------------------------------------------------------------------

struct RefusalCase {
    std::string name;
    std::function<void(GifBuilder&)> build;
};

// Several cases sit just past a limit of the format. A sub-block length is one byte and 0 ends the
// list, so 1 to 255 bytes fit. The size exponent has 3 bits, so 7, or 2^(7+1) = 256 entries, is
// the largest. Code size 2 covers the indices 0 to 3, so 4 is refused. SubBlockSizeZero has one
// data byte and sizes {4, 0}: the zero would not be reached, yet the list is refused.
class GifBuilderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(GifBuilderRefusal, ThrowsAndWritesNothing) {
    GifBuilder builder;
    EXPECT_THROW(GetParam().build(builder), std::invalid_argument);
    // This holds only if the arguments are checked before the first byte is appended; a bad index
    // in pixels, for example, must not leave the code size byte behind.
    EXPECT_TRUE(builder.bytes().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, GifBuilderRefusal,
    ::testing::Values(
        RefusalCase{"ShortSignature", [](GifBuilder& b) { b.header("GIF89"); }},
        RefusalCase{"TableWithoutEntries", [](GifBuilder& b) { b.globalColors({}); }},
        RefusalCase{"TableOver256Entries", [](GifBuilder& b) { b.localColors(std::vector<Rgb>(257)); }},
        RefusalCase{"SizeExponentOver7",
                    [](GifBuilder& b) { b.globalColors({{0, 0, 0}}, {.declaredSizeExponent = 8}); }},
        RefusalCase{"DisposalOver7", [](GifBuilder& b) { b.graphicControl({.disposal = 8}); }},
        RefusalCase{"EmptySubBlock", [](GifBuilder& b) { b.comment({""}); }},
        RefusalCase{"SubBlockOver255Bytes", [](GifBuilder& b) { b.comment({std::string(256, 'x')}); }},
        RefusalCase{"EmptyApplicationSubBlock", [](GifBuilder& b) { b.application("X", {{}}); }},
        RefusalCase{"SubBlockSizeZero",
                    [](GifBuilder& b) { b.imageData(2, Bytes{1}, {.subBlockSizes = {4, 0}}); }},
        RefusalCase{"SubBlockSizeOver255", [](GifBuilder& b) { b.imageData(2, Bytes{1}, {.subBlockSizes = {256}}); }},
        RefusalCase{"NoSubBlockSizes", [](GifBuilder& b) { b.imageData(2, Bytes{1}, {.subBlockSizes = {}}); }},
        RefusalCase{"IndexBeyondCodeSize", [](GifBuilder& b) { b.pixels(Bytes{0, 4}, {.minCodeSize = 2}); }},
        RefusalCase{"CodeSizeOver8", [](GifBuilder& b) { b.pixels(Bytes{0}, {.minCodeSize = 9}); }}),
    caseName<RefusalCase>);
// clang-format on

// --- Helpers -----------------------------------------------------------------------------------------

struct PackingCase {
    std::string name;
    std::size_t dataLength;
    // Used in turn, with the last size repeating until the data runs out: 10 bytes with {1, 4}
    // give blocks of 1, 4, 4 and 1. Sizes left over when the data ends are ignored, as {7, 1} with
    // 3 bytes shows.
    std::vector<std::size_t> sizes;
    // The lengths that come out, the last one cut to what remains: 600 bytes give 255, 255 and 90.
    // No zero length follows an exact fit such as 510, since a zero would read as the terminator.
    std::vector<std::size_t> expectedSizes;
};

class SubBlockPacking : public ::testing::TestWithParam<PackingCase> {};

// No terminator is expected from packSubBlocks: without data the result is empty, not a single
// zero.
TEST_P(SubBlockPacking, SplitsTheDataIntoSubBlocksOfTheGivenSizes) {
    const PackingCase& c = GetParam();
    Bytes data(c.dataLength);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 13 is odd, so the values repeat only after 256 bytes (i = 20 gives 261, stored as 5).
        // Data shifted by a whole block of 255 bytes therefore differs from the right data.
        data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    }

    const Bytes packed = packSubBlocks(data, c.sizes);

    Bytes expected;
    std::size_t next = 0;
    for (std::size_t size : c.expectedSizes) {
        expected.push_back(static_cast<std::uint8_t>(size));
        expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(next),
                        data.begin() + static_cast<std::ptrdiff_t>(next + size));
        next += size;
    }
    // Checks the table row itself: 255 + 255 + 90 must reach 600. A row whose sizes stop short
    // would otherwise look like a fault in the packing.
    ASSERT_EQ(next, data.size()) << "the expected sizes must cover the data";
    EXPECT_EQ(packed, expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SubBlockPacking,
                         ::testing::Values(PackingCase{"NoData", 0, {255}, {}},
                                           PackingCase{"ShortData", 5, {255}, {5}},
                                           PackingCase{"FullBlocksThenTheRest", 600, {255}, {255, 255, 90}},
                                           PackingCase{"EndsExactlyOnABlock", 510, {255}, {255, 255}},
                                           PackingCase{"SmallRepeatedSize", 10, {3}, {3, 3, 3, 1}},
                                           PackingCase{"LastSizeRepeats", 10, {1, 4}, {1, 4, 4, 1}},
                                           PackingCase{"ExactList", 7, {2, 5}, {2, 5}},
                                           PackingCase{"DataShorterThanTheList", 3, {7, 1}, {3}}),
                         caseName<PackingCase>);
// clang-format on

struct InterlaceCase {
    std::string name;
    std::size_t height;
    // Row numbers in the order of the four GIF passes: every 8th row from 0, every 8th from 4,
    // every 4th from 2, then every 2nd from 1. For height 17 that is 0 8 16, then 4 12, then 2 6
    // 10 14, then the odd rows. A pass that starts below the image adds nothing, so height 3 has
    // no second pass and gives 0, 2, 1.
    std::vector<std::uint8_t> storedRowOrder;
};

class InterlacedRows : public ::testing::TestWithParam<InterlaceCase> {};

TEST_P(InterlacedRows, StoresRowsPassByPass) {
    // More than one pixel wide, so that rows must move as whole runs: height 3 has to give 0 0 0 2
    // 2 2 1 1 1.
    const std::size_t width = 3;
    const InterlaceCase& c = GetParam();
    Bytes rowNumbers;  // every pixel holds its row number
    for (std::size_t row = 0; row < c.height; ++row) {
        rowNumbers.insert(rowNumbers.end(), width, static_cast<std::uint8_t>(row));
    }
    Bytes expected;
    for (std::uint8_t row : c.storedRowOrder) {
        expected.insert(expected.end(), width, row);
    }
    EXPECT_EQ(interlaceRows(rowNumbers, width, c.height), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Heights, InterlacedRows,
    ::testing::Values(InterlaceCase{"One", 1, {0}},
                      InterlaceCase{"Two", 2, {0, 1}},
                      InterlaceCase{"Three", 3, {0, 2, 1}},
                      InterlaceCase{"Five", 5, {0, 4, 2, 1, 3}},
                      InterlaceCase{"Eight", 8, {0, 4, 2, 6, 1, 3, 5, 7}},
                      InterlaceCase{"Nine", 9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
                      InterlaceCase{"Seventeen", 17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}}),
    caseName<InterlaceCase>);
// clang-format on

TEST(InterlacedRows, RefusesIndicesThatAreNotWidthTimesHeight) {
    // Ten indices for 3 x 3 = 9 pixels: the surplus one is refused, not dropped.
    EXPECT_THROW(interlaceRows(Bytes(10), 3, 3), std::invalid_argument);
}

// --- giflib reads what the builder writes ----------------------------------------------------------

TEST(GifBuilder, GiflibReadsAnAnimationWithEveryKindOfPiece) {
    // Four colours here and eight below are powers of two, so the builder adds no padding entries
    // and the tables read back by giflib can be compared as they are.
    const std::vector<Rgb> globalColors{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const std::vector<Rgb> localColors{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4},
                                       {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}};
    const Bytes firstFrame{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 1, 1};  // 4 x 3
    Bytes secondFrame(8 * 6);                                    // 8 x 6, interlaced
    for (std::size_t i = 0; i < secondFrame.size(); ++i) {
        // A pixel holds its row number, 0 to 5, so a row put in the wrong place shows up in the
        // raster. Index 5 also makes the default code size 3, where the first frame, with 3 as its
        // largest index, gets 2.
        secondFrame[i] = static_cast<std::uint8_t>(i / 8);
    }

    // Order matters in this chain. giflib attaches extensions to the image that follows them, so
    // each frame's blocks stand before its image call. localColors comes directly after image,
    // which lets it set the table flag. The interlaced option only marks the image; the rows must
    // be reordered by interlaceRows first, here to 0, 4, 2, 1, 3, 5.
    const Bytes gif = GifBuilder()
                          .header("GIF89a")
                          .screen(8, 6, {.backgroundIndex = 1, .aspectRatio = 17})
                          .globalColors(globalColors)
                          .netscapeLoop(7)
                          .graphicControl({.disposal = 2, .userInput = true, .delay = 25, .transparentIndex = 3})
                          .comment({"made here", "a\0b"s})
                          .image(1, 2, 4, 3)
                          .pixels(firstFrame)
                          .graphicControl({.disposal = 1, .delay = 0x1234})
                          .application("XYZWABCD1.0", {{1, 2, 3}, {4}})
                          .plainText({.gridWidth = 40, .gridHeight = 8, .cellWidth = 8, .cellHeight = 8}, {"Tarvo"})
                          .image(0, 0, 8, 6, {.interlaced = true})
                          .localColors(localColors)
                          .pixels(interlaceRows(secondFrame, 8, 6), {.subBlockSizes = {3}})
                          .comment({"the end"})
                          .trailer()
                          .bytes();

    const GiflibFile file = giflibSlurp(gif);
    EXPECT_EQ(file->SWidth, 8);
    EXPECT_EQ(file->SHeight, 6);
    EXPECT_EQ(file->SBackGroundColor, 1);
    EXPECT_EQ(file->AspectByte, 17);
    EXPECT_EQ(colorsOf(file->SColorMap), globalColors);
    ASSERT_EQ(file->ImageCount, 2);

    const SavedImage& first = file->SavedImages[0];
    EXPECT_EQ(first.ImageDesc.Left, 1);
    EXPECT_EQ(first.ImageDesc.Top, 2);
    EXPECT_EQ(first.ImageDesc.Width, 4);
    EXPECT_EQ(first.ImageDesc.Height, 3);
    EXPECT_FALSE(first.ImageDesc.Interlace);
    EXPECT_EQ(first.ImageDesc.ColorMap, nullptr);
    EXPECT_EQ(rasterOf(first), firstFrame);

    const auto firstExtensions = extensionsOf(first.ExtensionBlockCount, first.ExtensionBlocks);
    // An assertion that stops the test, because the elements are indexed below.
    ASSERT_EQ(firstExtensions.size(), 3U);
    EXPECT_EQ(firstExtensions[0].label, APPLICATION_EXT_FUNC_CODE);
    // The loop sub-block is the byte 1 followed by the count 7 as 16 bits, low byte first.
    EXPECT_EQ(firstExtensions[0].blocks, (std::vector<Bytes>{ascii("NETSCAPE2.0"), {0x01, 7, 0}}));
    ASSERT_EQ(firstExtensions[1].label, GRAPHICS_EXT_FUNC_CODE);
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifExtensionToGCB(firstExtensions[1].blocks[0].size(), firstExtensions[1].blocks[0].data(), &control),
              GIF_OK);
    EXPECT_EQ(control.DisposalMode, 2);
    EXPECT_TRUE(control.UserInputFlag);
    EXPECT_EQ(control.DelayTime, 25);
    EXPECT_EQ(control.TransparentColor, 3);
    EXPECT_EQ(firstExtensions[2].label, COMMENT_EXT_FUNC_CODE);
    EXPECT_EQ(firstExtensions[2].blocks, (std::vector<Bytes>{ascii("made here"), {'a', 0, 'b'}}));

    const SavedImage& second = file->SavedImages[1];
    EXPECT_EQ(second.ImageDesc.Left, 0);
    EXPECT_EQ(second.ImageDesc.Top, 0);
    EXPECT_EQ(second.ImageDesc.Width, 8);
    EXPECT_EQ(second.ImageDesc.Height, 6);
    EXPECT_TRUE(second.ImageDesc.Interlace);
    EXPECT_EQ(colorsOf(second.ImageDesc.ColorMap), localColors);
    // giflib puts interlaced rows back in display order while slurping, so the raster equals the
    // frame as it was before interlaceRows.
    EXPECT_EQ(rasterOf(second), secondFrame);

    const auto secondExtensions = extensionsOf(second.ExtensionBlockCount, second.ExtensionBlocks);
    ASSERT_EQ(secondExtensions.size(), 3U);
    ASSERT_EQ(secondExtensions[0].label, GRAPHICS_EXT_FUNC_CODE);
    // Refills the control block used for the first frame; giflib sets its four fields anew, so
    // nothing carries over. No transparent index was given for this frame, so the flag bit is
    // clear and NO_TRANSPARENT_COLOR comes back.
    ASSERT_EQ(DGifExtensionToGCB(secondExtensions[0].blocks[0].size(), secondExtensions[0].blocks[0].data(), &control),
              GIF_OK);
    EXPECT_EQ(control.DisposalMode, 1);
    EXPECT_FALSE(control.UserInputFlag);
    EXPECT_EQ(control.DelayTime, 0x1234);
    EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    EXPECT_EQ(secondExtensions[1].label, APPLICATION_EXT_FUNC_CODE);
    EXPECT_EQ(secondExtensions[1].blocks, (std::vector<Bytes>{ascii("XYZWABCD1.0"), {1, 2, 3}, {4}}));
    EXPECT_EQ(secondExtensions[2].label, PLAINTEXT_EXT_FUNC_CODE);
    // The twelve fixed bytes: left 0 and top 0, width 40 and height 8 as 16-bit values, the 8 x 8
    // cell, and the two colour indices left at 0.
    EXPECT_EQ(secondExtensions[2].blocks, (std::vector<Bytes>{{0, 0, 0, 0, 40, 0, 8, 0, 8, 8, 0, 0}, ascii("Tarvo")}));

    // An extension after the last image belongs to the file, not to an image.
    const auto trailing = extensionsOf(file->ExtensionBlockCount, file->ExtensionBlocks);
    ASSERT_EQ(trailing.size(), 1U);
    EXPECT_EQ(trailing[0].label, COMMENT_EXT_FUNC_CODE);
    EXPECT_EQ(trailing[0].blocks, std::vector<Bytes>{ascii("the end")});
}

// Feeds imageData with codes chosen by hand, so the pixel encoder takes no part and giflib alone
// decides what the codes mean.
TEST(GifBuilder, GiflibReadsAFrameBuiltFromHandWrittenCodes) {
    // Minimum code size 2, all codes 3 bits: clear 4, 3, then 6 (the entry "33", which the decoder
    // makes only while reading this very code), end 5; in sub-blocks of one byte.
    const Bytes codes = LzwCodeWriter().code(4, 3).code(3, 3).code(6, 3).code(5, 4).bytes();
    const Bytes gif = GifBuilder()
                          .header("GIF87a")
                          .screen(3, 1)
                          .globalColors(std::vector<Rgb>(4))
                          .image(0, 0, 3, 1)
                          .imageData(2, codes, {.subBlockSizes = {1}})
                          .trailer()
                          .bytes();

    const GiflibFile file = giflibSlurp(gif);
    ASSERT_EQ(file->ImageCount, 1);
    // Code 3 yields one pixel. Code 6 is not in the table yet, so it stands for the previous
    // string plus its own first index, "33", and yields two more, which fills the 3 x 1 image.
    EXPECT_EQ(rasterOf(file->SavedImages[0]), (Bytes{3, 3, 3}));
}

}  // namespace
}  // namespace tarvo::testing
