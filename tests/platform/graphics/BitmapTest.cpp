/*
 * Checks TBitmap from construction through memory layout, resizing, colour tables, format
 * conversion, copying and comparison to its canvas and its change notifications. Many tests follow
 * one path: build a bitmap of a given format, fill it with seeded noise, record its colours, run
 * one operation, then compare colours, raw row bytes or the table with the record. Raw bytes are
 * read through scanLine() where layout or padding matters, and pixelColor() is used where only the
 * visible colour counts. Tests that must hold in several formats or sizes are parameterised from
 * case tables, and each test builds its own bitmaps, so they can run in any order.
 */
#include "platform/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

// Rows of the tables are printed by their names.
using tarvo::testing::PrintTo;

// GoogleTest accepts only letters, digits and underscores in a parameter name and requires names
// to be unique within a suite, so formatName() must keep returning such strings for the tested
// formats.
std::string formatParamName(const ::testing::TestParamInfo<TPixelFormat>& info) { return formatName(info.param); }

// Packs an entry as 0x00RRGGBB, so red 0x11, green 0x22, blue 0x33 gives 0x00112233. This is the
// word layout of a 32-bit pixel, not that of TColor, and the entry's flags are left out.
std::uint32_t wordOfEntry(const TPaletteEntry& entry) {
    return (std::uint32_t{entry.red} << 16) | (std::uint32_t{entry.green} << 8) | entry.blue;
}

// The bitmap offers its table in two forms, as entries and as packed words, and this checks that
// they agree after a change. The ASSERT leaves this helper only, so the calling test goes on after
// a mismatch. An empty table passes without a check.
void expectWordsMatchTable(const TBitmap& bitmap) {
    const auto& table = bitmap.colorTable();
    for (std::size_t index = 0; index < table.size(); ++index) {
        ASSERT_EQ(bitmap.colorWords()[index], wordOfEntry(table[index])) << "entry " << index;
    }
}

// Later tests rely on this starting state: a TBitmap whose format is never set is a 32-bit one
// without a table.
TEST(BitmapBasics, NewBitmapIsEmptyAndThirtyTwoBit) {
    const TBitmap bitmap;
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_TRUE(bitmap.empty());
    EXPECT_EQ(bitmap.pixelFormat(), TPixelFormat::pf32bit);
    EXPECT_TRUE(bitmap.colorTable().empty());
    EXPECT_EQ(bitmap.palette(), nullptr);
    EXPECT_STREQ(bitmap.className(), "TBitmap");
}

TEST(BitmapBasics, BitsPerPixelOfEachFormat) {
    EXPECT_EQ(bitsPerPixelOf(TPixelFormat::pf1bit), 1);
    EXPECT_EQ(bitsPerPixelOf(TPixelFormat::pf8bit), 8);
    EXPECT_EQ(bitsPerPixelOf(TPixelFormat::pf24bit), 24);
    EXPECT_EQ(bitsPerPixelOf(TPixelFormat::pf32bit), 32);
}

// Each dimension is clamped on its own: the valid one is kept, and one zero dimension is enough to
// make the bitmap empty. The single setters then have to leave the other dimension alone.
TEST(BitmapBasics, NegativeSizesCountAsZero) {
    TBitmap bitmap;
    bitmap.setSize(-5, 3);
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.height(), 3);
    EXPECT_TRUE(bitmap.empty());
    bitmap.setSize(4, -1);
    EXPECT_EQ(bitmap.width(), 4);
    EXPECT_EQ(bitmap.height(), 0);
    EXPECT_TRUE(bitmap.empty());
    bitmap.setWidth(2);
    bitmap.setHeight(6);
    EXPECT_EQ(bitmap.width(), 2);
    EXPECT_EQ(bitmap.height(), 6);
    EXPECT_FALSE(bitmap.empty());
}

struct StrideCase {
    std::string name;
    TPixelFormat format;
    int width;
    // Bytes from one row to the next: the bits of a row rounded up to whole 32-bit words. Five
    // 24-bit pixels take 15 bytes and give 16; 33 one-bit pixels need a second word and give 8.
    int stride;
};

class BitmapStride : public ::testing::TestWithParam<StrideCase> {};

// Three rows allow two distances to be measured. Both must equal the positive stride, so row 0
// comes first in memory and the rows follow without gaps.
TEST_P(BitmapStride, RowsArePaddedToFourBytes) {
    const StrideCase& row = GetParam();
    const auto bitmap = makeBitmap(row.format, row.width, 3);
    EXPECT_EQ(bitmap->stride(), row.stride);
    EXPECT_EQ(bitmap->scanLine(1) - bitmap->scanLine(0), row.stride);
    EXPECT_EQ(bitmap->scanLine(2) - bitmap->scanLine(1), row.stride);
}

// The widths sit on both sides of a word boundary: 32 and 33 pixels at 1 bit, 4 and 5 at 8 bits. A
// 24-bit row of 4 pixels fills its 12 bytes exactly and gets no padding. The empty first argument
// leaves the suite without an instance prefix.
INSTANTIATE_TEST_SUITE_P(
    , BitmapStride,
    ::testing::Values(
        StrideCase{"bit1_w1", TPixelFormat::pf1bit, 1, 4}, StrideCase{"bit1_w32", TPixelFormat::pf1bit, 32, 4},
        StrideCase{"bit1_w33", TPixelFormat::pf1bit, 33, 8}, StrideCase{"bit8_w1", TPixelFormat::pf8bit, 1, 4},
        StrideCase{"bit8_w4", TPixelFormat::pf8bit, 4, 4}, StrideCase{"bit8_w5", TPixelFormat::pf8bit, 5, 8},
        StrideCase{"bit8_w17", TPixelFormat::pf8bit, 17, 20}, StrideCase{"bit24_w1", TPixelFormat::pf24bit, 1, 4},
        StrideCase{"bit24_w2", TPixelFormat::pf24bit, 2, 8}, StrideCase{"bit24_w3", TPixelFormat::pf24bit, 3, 12},
        StrideCase{"bit24_w4", TPixelFormat::pf24bit, 4, 12}, StrideCase{"bit24_w5", TPixelFormat::pf24bit, 5, 16},
        StrideCase{"bit24_w17", TPixelFormat::pf24bit, 17, 52}, StrideCase{"bit32_w1", TPixelFormat::pf32bit, 1, 4},
        StrideCase{"bit32_w17", TPixelFormat::pf32bit, 17, 68}),
    caseName<StrideCase>);

struct PixelBytesCase {
    std::string name;
    TPixelFormat format;
    // The expected memory of one pixel; its length also serves as the number of bytes per pixel.
    std::vector<std::uint8_t> bytes;
};

class BitmapPixelBytes : public ::testing::TestWithParam<PixelBytesCase> {};

// Blue first in memory: a 32-bit pixel read as a word is 0x00RRGGBB, which TColor (0x00BBGGRR) is not.
TEST_P(BitmapPixelBytes, TrueColorPixelsAreBlueGreenRed) {
    TBitmap bitmap;
    bitmap.setPixelFormat(GetParam().format);
    bitmap.setSize(2, 1);
    // Pixel 1 is written instead of pixel 0, so that a wrong pixel width shows up as a wrong
    // offset.
    bitmap.setPixelColor(1, 0, rgb(0x11, 0x22, 0x33));
    const auto& expected = GetParam().bytes;
    // Steps over pixel 0: 3 bytes in the 24-bit case, 4 in the 32-bit case.
    const std::uint8_t* pixel = bitmap.scanLine(0) + expected.size();
    EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + expected.size()), expected);
    EXPECT_EQ(bitmap.pixelColor(1, 0), rgb(0x11, 0x22, 0x33));
    // The neighbour has to stay black, which shows that the write did not spill backwards.
    EXPECT_EQ(bitmap.pixelColor(0, 0), rgb(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(, BitmapPixelBytes,
                         ::testing::Values(PixelBytesCase{"bit24", TPixelFormat::pf24bit, {0x33, 0x22, 0x11}},
                                           PixelBytesCase{"bit32", TPixelFormat::pf32bit, {0x33, 0x22, 0x11, 0x00}}),
                         caseName<PixelBytesCase>);

TEST(BitmapPixelMemory, ThirtyTwoBitPixelReadAsWordIsRedGreenBlue) {
    TBitmap bitmap;
    bitmap.setSize(1, 1);
    bitmap.setPixelColor(0, 0, rgb(0x11, 0x22, 0x33));
    std::uint32_t word = 0;
    // Copying avoids reading a byte buffer through a word pointer. The bytes 33 22 11 00 give
    // 0x00112233 on a little-endian machine, which this expectation depends on.
    std::memcpy(&word, bitmap.scanLine(0), sizeof word);
    EXPECT_EQ(word, 0x00112233u);
}

// Ten pixels span two bytes. Pixel 9 is bit 9 % 8 = 1 of the second byte, counted from the top, so
// its mask is 0x80 >> 1 = 0x40. The colour 250,250,250 is not in the two-entry table and is stored
// as the nearest one, white.
TEST(BitmapPixelMemory, OneBitPixelZeroIsTheTopBitOfTheFirstByte) {
    TBitmap bitmap;
    bitmap.setPixelFormat(TPixelFormat::pf1bit);
    bitmap.setSize(10, 1);
    bitmap.setPixelColor(0, 0, rgb(255, 255, 255));
    bitmap.setPixelColor(9, 0, rgb(250, 250, 250));
    EXPECT_EQ(bitmap.scanLine(0)[0], 0x80);
    EXPECT_EQ(bitmap.scanLine(0)[1], 0x40);
    EXPECT_EQ(bitmap.pixelColor(9, 0), rgb(255, 255, 255));
}

class BitmapResize : public ::testing::TestWithParam<TPixelFormat> {};

// Shrinking and growing again keeps the pixels of the overlap; everything that comes back is zero, also
// the bits of a 1-bit row that were beyond the narrower width.
TEST_P(BitmapResize, KeepsTheOverlapAndZeroesTheRest) {
    auto bitmap = makeBitmap(GetParam(), 13, 5);
    fillNoise(*bitmap, 3);
    auto original = makeBitmap(GetParam(), 13, 5);
    // assign() makes an independent copy, so the picture from before the resize can still be read
    // once the bitmap has been cut.
    original->assign(bitmap.get());

    // Both dimensions shrink below the old size and then grow beyond it. At 1 bit, a width of 3
    // ends in the middle of a byte, so old bits 3 to 7 share that byte with kept pixels and must
    // be cleared explicitly.
    bitmap->setSize(3, 2);
    bitmap->setSize(21, 7);
    // Zeroed memory means index 0 in an indexed format, so the expected colour comes from the
    // table there; in true colour, zero bytes are black themselves.
    const TColor zero = isIndexedFormat(GetParam()) ? colorOf(bitmap->colorTable()[0]) : rgb(0, 0, 0);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 21; ++x) {
            const TColor expected = (x < 3 && y < 2) ? original->pixelColor(x, y) : zero;
            ASSERT_EQ(bitmap->pixelColor(x, y), expected) << "x " << x << " y " << y;
        }
    }
    // Rows from 2 on lie wholly outside the overlap. Reading their bytes up to the stride also
    // covers the padding, which pixelColor() cannot show.
    for (int y = 2; y < 7; ++y) {
        const std::uint8_t* row = bitmap->scanLine(y);
        for (int at = 0; at < bitmap->stride(); ++at) {
            ASSERT_EQ(row[at], 0) << "row " << y << " byte " << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, BitmapResize, ::testing::ValuesIn(AllFormats), formatParamName);

struct HugeSizeCase {
    std::string name;
    TPixelFormat format;
    int width;
    int height;
};

class BitmapHugeSize : public ::testing::TestWithParam<HugeSizeCase> {};

// A size that cannot be had must be refused before the old picture is given up: after the
// exception the size and every pixel are as they were.
TEST_P(BitmapHugeSize, RaisesOutOfMemoryAndKeepsThePicture) {
    const HugeSizeCase& row = GetParam();
    auto bitmap = makeBitmap(row.format, 3, 2);
    fillNoise(*bitmap, 11);
    // Taken before the failing call, since the picture has to be compared after it.
    const std::vector<TColor> before = colorsOf(*bitmap);

    EXPECT_THROW(bitmap->setSize(row.width, row.height), EOutOfMemory);

    EXPECT_EQ(bitmap->width(), 3);
    EXPECT_EQ(bitmap->height(), 2);
    EXPECT_EQ(colorsOf(*bitmap), before);
}

// The cases overflow at different steps. INT_MAX 32-bit pixels make a row of 8589934588 bytes, too
// many for an int even at height 1. The 8-bit case has a row of 2^30 bytes, which fits an int, but
// 2^20 such rows make 2^50 bytes. At 1 bit a row is only 2^28 bytes, and the height brings the
// total to about 2^59.
INSTANTIATE_TEST_SUITE_P(, BitmapHugeSize,
                         ::testing::Values(HugeSizeCase{"bytes_beyond_64_bits", TPixelFormat::pf32bit, INT_MAX,
                                                        INT_MAX},
                                           HugeSizeCase{"row_beyond_int", TPixelFormat::pf32bit, INT_MAX, 1},
                                           HugeSizeCase{"a_petabyte", TPixelFormat::pf8bit, 1 << 30, 1 << 20},
                                           HugeSizeCase{"one_bit_beyond_reach", TPixelFormat::pf1bit, INT_MAX, INT_MAX},
                                           HugeSizeCase{"tall_and_narrow", TPixelFormat::pf24bit, 1 << 20, INT_MAX}),
                         caseName<HugeSizeCase>);

// Row 3 is the first one past a height of 3, and the INT_MAX and INT_MIN rows would overflow a
// careless offset calculation. The const and non-const overloads are both called, as each has to
// do the check.
TEST(BitmapScanLine, OutsideTheBitmapRaisesTheScanLineError) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 4, 3);
    const TBitmap& constant = *bitmap;
    for (const int y : {-1, 3, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(y);
        // Caught by hand rather than with EXPECT_THROW because the message text is part of what is
        // checked.
        try {
            bitmap->scanLine(y);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.message(), "Scan line index out of range");
        }
        EXPECT_THROW(constant.scanLine(y), EInvalidGraphicOperation);
    }
    const TBitmap empty;
    // With a height of zero even row 0 is out of range.
    EXPECT_THROW(empty.scanLine(0), EInvalidGraphicOperation);
    EXPECT_NO_THROW(bitmap->scanLine(2));
}

// Without the check, x = 4 would not leave the memory block: a 24-bit row of 4 pixels has no
// padding, so byte 12 is already the first pixel of the next row. Such an access has to raise
// instead of hitting a neighbour.
TEST(BitmapScanLine, PixelOutsideTheRowRaises) {
    auto bitmap = makeBitmap(TPixelFormat::pf24bit, 4, 3);
    EXPECT_THROW(bitmap->pixelColor(4, 0), EInvalidGraphicOperation);
    EXPECT_THROW(bitmap->pixelColor(-1, 0), EInvalidGraphicOperation);
    EXPECT_THROW(bitmap->setPixelColor(0, 3, rgb(1, 2, 3)), EInvalidGraphicOperation);
}

// --- formats and colour tables ---

TEST(BitmapColorTable, IndexedFormatsStartWithTheirDefaultTables) {
    // Changing the format alone is enough to get a table: two entries at 1 bit, 256 at 8 bits.
    // Going on to a true colour format removes it again.
    TBitmap mono;
    mono.setPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(mono.colorTable(), (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
    expectWordsMatchTable(mono);

    TBitmap indexed;  // empty: there are no pixels that would need colours
    indexed.setPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(indexed.colorTable(), std::vector<TPaletteEntry>(256));
    expectWordsMatchTable(indexed);

    indexed.setPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(indexed.colorTable().empty());
}

// A table always has the full size of its format, whatever the length of the list passed in.
// Shorter lists are filled up and longer ones are cut.
TEST(BitmapColorTable, SetColorTablePadsWithBlackAndIgnoresSurplusEntries) {
    TBitmap bitmap;
    bitmap.setPixelFormat(TPixelFormat::pf8bit);
    // Fills all 256 entries with a visible colour first; otherwise entries left over from the old
    // table could not be told from black padding.
    bitmap.setColorTable(std::vector<TPaletteEntry>(256, {9, 9, 9, 0}));
    bitmap.setColorTable({{1, 2, 3, 0}, {4, 5, 6, 0}});
    std::vector<TPaletteEntry> expected(256);
    expected[0] = {1, 2, 3, 0};
    expected[1] = {4, 5, 6, 0};
    EXPECT_EQ(bitmap.colorTable(), expected);
    expectWordsMatchTable(bitmap);

    bitmap.setPixelFormat(TPixelFormat::pf1bit);
    // A 1-bit table holds two entries, so the third one is dropped.
    bitmap.setColorTable({{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}});
    EXPECT_EQ(bitmap.colorTable(), (std::vector<TPaletteEntry>{{1, 1, 1, 0}, {2, 2, 2, 0}}));
    expectWordsMatchTable(bitmap);
}

// Setting a table on a 24-bit or 32-bit bitmap is not an error; the call just has no effect on the
// table.
TEST(BitmapColorTable, TrueColorBitmapsHaveNone) {
    TBitmap bitmap;
    bitmap.setColorTable({{1, 2, 3, 0}});
    EXPECT_TRUE(bitmap.colorTable().empty());
    bitmap.setPixelFormat(TPixelFormat::pf24bit);
    bitmap.setColorTable({{1, 2, 3, 0}});
    EXPECT_TRUE(bitmap.colorTable().empty());
}

TEST(BitmapPalette, TakesOwnershipAndDeletesItWithTheBitmap) {
    // The count covers every live palette in the process, so the test compares with its value at
    // the start instead of with a fixed number.
    const long before = TPalette::liveCount();
    {
        TBitmap bitmap;
        auto palette = std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 2, 3, 0}});
        // The raw pointer is kept for comparison only. That the bitmap returns the same address
        // shows it stores the given object and not a copy.
        const TPalette* given = palette.get();
        bitmap.setPalette(std::move(palette));
        EXPECT_EQ(bitmap.palette(), given);
        EXPECT_EQ(TPalette::liveCount(), before + 1);
        bitmap.setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{4, 5, 6, 0}}));
        EXPECT_EQ(TPalette::liveCount(), before + 1) << "the replaced palette is deleted";
    }
    EXPECT_EQ(TPalette::liveCount(), before);
}

struct PaletteCopyCase {
    std::string name;
    TPixelFormat format;
    int paletteSize;
    // The smaller of the palette size and the table size: 300 entries into 256 give 256, and 5
    // entries into 2 give 2.
    std::size_t copied;  // entries that take the palette's colours; the rest keep theirs
};

class BitmapPaletteCopy : public ::testing::TestWithParam<PaletteCopyCase> {};

// Setting a palette on an indexed bitmap also writes its colours into the colour table. Entries
// past the end of the palette must keep what setColorTable() gave them, and the packed words have
// to follow.
TEST_P(BitmapPaletteCopy, IndexedBitmapsTakeTheFirstEntriesOfThePalette) {
    const PaletteCopyCase& row = GetParam();
    TBitmap bitmap;
    bitmap.setPixelFormat(row.format);
    // All 256 entries are passed for both formats; a 1-bit bitmap keeps the first two, so indexing
    // this list by table position works for either.
    const std::vector<TPaletteEntry> before = distinctColors(5);
    bitmap.setColorTable(before);
    std::vector<TPaletteEntry> entries;
    for (int index = 0; index < row.paletteSize; ++index) {
        // Red carries the index, so a shifted copy would be noticed. It wraps to 0 at index 256,
        // which does no harm because entries from there on do not fit the table.
        entries.push_back({static_cast<std::uint8_t>(index), 200, 100, PaletteEntryNoCollapse});
    }
    // Cleared just before the call, so that a true value afterwards can only come from
    // setPalette().
    bitmap.setPaletteModified(false);
    bitmap.setPalette(std::make_unique<TPalette>(entries));

    const auto& table = bitmap.colorTable();
    for (std::size_t index = 0; index < table.size(); ++index) {
        const TPaletteEntry color{static_cast<std::uint8_t>(index), 200, 100, 0};  // the flags stay with the palette
        EXPECT_EQ(table[index], index < row.copied ? color : before[index]) << "entry " << index;
    }
    expectWordsMatchTable(bitmap);
    EXPECT_TRUE(bitmap.paletteModified());
}

INSTANTIATE_TEST_SUITE_P(, BitmapPaletteCopy,
                         ::testing::Values(PaletteCopyCase{"bit8_three", TPixelFormat::pf8bit, 3, 3},
                                           PaletteCopyCase{"bit8_full", TPixelFormat::pf8bit, 256, 256},
                                           PaletteCopyCase{"bit8_more_than_fits", TPixelFormat::pf8bit, 300, 256},
                                           PaletteCopyCase{"bit1_one", TPixelFormat::pf1bit, 1, 1},
                                           PaletteCopyCase{"bit1_five", TPixelFormat::pf1bit, 5, 2}),
                         caseName<PaletteCopyCase>);

TEST(BitmapPalette, TrueColorBitmapKeepsThePaletteWithoutATable) {
    TBitmap bitmap;
    bitmap.setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 2, 3, 0}}));
    ASSERT_NE(bitmap.palette(), nullptr);
    EXPECT_TRUE(bitmap.colorTable().empty());
}

// Removing the palette does not undo the copy: the table keeps the colours it took when the
// palette was set.
TEST(BitmapPalette, NoPaletteLeavesTheTableAlone) {
    TBitmap bitmap;
    bitmap.setPixelFormat(TPixelFormat::pf8bit);
    bitmap.setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 2, 3, 0}}));
    bitmap.setPalette(nullptr);
    EXPECT_EQ(bitmap.palette(), nullptr);
    EXPECT_EQ(bitmap.colorTable()[0], (TPaletteEntry{1, 2, 3, 0}));
}

TEST(BitmapFormat, TrueColorRoundTripThroughTwentyFourBitsIsExact) {
    auto bitmap = makeBitmap(TPixelFormat::pf32bit, 7, 4);
    fillNoise(*bitmap, 21);
    const std::vector<TColor> before = colorsOf(*bitmap);
    bitmap->setPixelFormat(TPixelFormat::pf24bit);
    // Seven pixels of 3 bytes make 21, padded to 24; at 32 bits the row had 28 bytes, so the rows
    // have really been rebuilt.
    EXPECT_EQ(bitmap->stride(), 24);
    EXPECT_EQ(colorsOf(*bitmap), before);
    bitmap->setPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(colorsOf(*bitmap), before);
}

// Index values mean nothing after the conversion, so the colours seen through pixelColor() are
// compared instead of bytes. A width of 9 takes the 1-bit source into a second byte.
TEST(BitmapFormat, IndexedToTrueColorTakesTheTablesColors) {
    for (const TPixelFormat target : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        for (const TPixelFormat source : {TPixelFormat::pf1bit, TPixelFormat::pf8bit}) {
            SCOPED_TRACE(std::string(formatName(source)) + " to " + formatName(target));
            auto bitmap = makeBitmap(source, 9, 3);
            fillNoise(*bitmap, 5);
            const std::vector<TColor> before = colorsOf(*bitmap);
            bitmap->setPixelFormat(target);
            EXPECT_EQ(colorsOf(*bitmap), before);
            EXPECT_TRUE(bitmap->colorTable().empty());
        }
    }
}

// The two colours move to the front of the 256-entry table and the rest is black. The table is a
// custom one, so falling back to black and white would be noticed.
TEST(BitmapFormat, OneBitToEightBitKeepsBothColors) {
    auto bitmap = makeBitmap(TPixelFormat::pf1bit, 11, 2);
    bitmap->setColorTable({{10, 20, 30, 0}, {40, 50, 60, 0}});
    fillNoise(*bitmap, 8);
    const std::vector<TColor> before = colorsOf(*bitmap);
    bitmap->setPixelFormat(TPixelFormat::pf8bit);
    std::vector<TPaletteEntry> expected(256);
    expected[0] = {10, 20, 30, 0};
    expected[1] = {40, 50, 60, 0};
    EXPECT_EQ(bitmap->colorTable(), expected);
    EXPECT_EQ(colorsOf(*bitmap), before);
}

// Without a palette the fixed table takes over: the 16 system colours, a 6x6x6 cube and greys.
TEST(BitmapFormat, TrueColorToEightBitUsesTheFixedTable) {
    TBitmap bitmap;
    bitmap.setSize(4, 1);
    bitmap.setPixelColor(0, 0, rgb(255, 0, 0));
    bitmap.setPixelColor(1, 0, rgb(250, 5, 3));
    bitmap.setPixelColor(2, 0, rgb(51, 102, 153));
    bitmap.setPixelColor(3, 0, rgb(192, 192, 192));
    bitmap.setPixelFormat(TPixelFormat::pf8bit);

    const auto& table = bitmap.colorTable();
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(table[9], (TPaletteEntry{255, 0, 0, 0}));
    EXPECT_EQ(table[15], (TPaletteEntry{255, 255, 255, 0}));
    // The cube begins at entry 16 and has steps of 51, with red weighing 36, green 6 and blue 1.
    // The colour 51,102,153 is steps 1, 2 and 3, which gives 16 + 36 + 12 + 3 = 67.
    EXPECT_EQ(table[16 + 1 * 36 + 2 * 6 + 3], (TPaletteEntry{51, 102, 153, 0}));
    // Pure red also occurs in the cube, at 16 + 5 * 36 = 196, so a search that let later entries
    // win would store that index here.
    EXPECT_EQ(bitmap.scanLine(0)[0], 9) << "an exact match takes the first entry of that colour";
    EXPECT_EQ(bitmap.pixelColor(1, 0), rgb(255, 0, 0)) << "the nearest entry";
    EXPECT_EQ(bitmap.pixelColor(2, 0), rgb(51, 102, 153));
    EXPECT_EQ(bitmap.scanLine(0)[3], 7);
    expectWordsMatchTable(bitmap);
}

// The palette has to be set before the format, since the conversion takes its table from it. Red
// 200 is 55 away from entry 1 and 200 from black, so it gets index 1. Blue 90 is 10 away from
// entry 3 but 165 from entry 2, so the result is 3.
TEST(BitmapFormat, TrueColorToEightBitGoesByThePalette) {
    TBitmap bitmap;
    bitmap.setSize(3, 1);
    bitmap.setPixelColor(0, 0, rgb(10, 10, 10));
    bitmap.setPixelColor(1, 0, rgb(200, 0, 0));
    bitmap.setPixelColor(2, 0, rgb(0, 0, 90));
    bitmap.setPalette(std::make_unique<TPalette>(
        std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 100, 0}}));
    bitmap.setPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap.colorTable()[3], (TPaletteEntry{0, 0, 100, 0}));
    EXPECT_EQ(bitmap.colorTable()[4], (TPaletteEntry{0, 0, 0, 0})) << "beyond the palette the table is black";
    const std::uint8_t* row = bitmap.scanLine(0);
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2]}), (std::vector<int>{0, 1, 3}));
}

// The target table is plain black and white whatever the source table was. Grey 200 becomes white,
// 40 black, and 130 white because it is 125 away from white and 130 from black.
TEST(BitmapFormat, ToOneBitPicksBlackOrWhite) {
    for (const TPixelFormat source : {TPixelFormat::pf8bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(formatName(source));
        auto bitmap = makeBitmap(source, 3, 1);
        if (source == TPixelFormat::pf8bit) {
            // The lightest colour sits at index 0, so a conversion that carried index bits over
            // instead of looking up colours would get the first pixel wrong.
            bitmap->setColorTable({{200, 200, 200, 0}, {40, 40, 40, 0}, {130, 130, 130, 0}});
            bitmap->scanLine(0)[0] = 0;
            bitmap->scanLine(0)[1] = 1;
            bitmap->scanLine(0)[2] = 2;
        } else {
            bitmap->setPixelColor(0, 0, rgb(200, 200, 200));
            bitmap->setPixelColor(1, 0, rgb(40, 40, 40));
            bitmap->setPixelColor(2, 0, rgb(130, 130, 130));
        }
        bitmap->setPixelFormat(TPixelFormat::pf1bit);
        EXPECT_EQ(bitmap->colorTable(), (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
        // Only the top three bits are pixels. White, black, white is the pattern 101, which is
        // 0xA0 under the mask 0xE0.
        EXPECT_EQ(bitmap->scanLine(0)[0] & 0xE0, 0xA0);
        expectWordsMatchTable(*bitmap);
    }
}

// Writing a colour to an indexed bitmap stores an index and leaves the table as it is. The value
// 110,90,100 is equally near to entries 1 and 2, and the lower index has to win.
TEST(BitmapFormat, SetPixelColorOnIndexedTakesTheNearestEntry) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 2, 1);
    bitmap->setColorTable({{0, 0, 0, 0}, {100, 100, 100, 0}, {100, 100, 100, 0}, {250, 0, 0, 0}});
    bitmap->setPixelColor(0, 0, rgb(110, 90, 100));
    bitmap->setPixelColor(1, 0, rgb(255, 0, 0));
    EXPECT_EQ(bitmap->scanLine(0)[0], 1) << "of two equal entries the first";
    EXPECT_EQ(bitmap->scanLine(0)[1], 3);
}

// --- assignment and comparison ---

class TStranger : public TPersistent {
public:
    // The conversion error quotes this name, which is how the test can tell that the source's
    // class is reported.
    const char* className() const override { return "TStranger"; }
};

class BitmapAssignFormats : public ::testing::TestWithParam<TPixelFormat> {};

// A copy takes over pixels, format, table and palette, and shares no memory with its source
// afterwards. The assignment touches several properties but must reach onChange as one change.
TEST_P(BitmapAssignFormats, CopiesEverythingDeeply) {
    auto source = makeBitmap(GetParam(), 17, 5);
    fillNoise(*source, 13);
    // On indexed sources this also overwrites the first two table entries, so the copy has to
    // match a table that differs from the one makeBitmap() set.
    source->setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 2, 3, 0}, {4, 5, 6, 0}}));
    TBitmap copy;
    int changes = 0;
    copy.onChange = [&](TObject& sender) {
        EXPECT_EQ(&sender, &copy);
        ++changes;
    };

    copy.assign(source.get());

    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(copy.equals(*source));
    EXPECT_EQ(copy.pixelFormat(), GetParam());
    EXPECT_EQ(copy.colorTable(), source->colorTable());
    expectWordsMatchTable(copy);
    ASSERT_NE(copy.palette(), nullptr);
    EXPECT_NE(copy.palette(), source->palette()) << "a palette of its own";
    EXPECT_EQ(copy.palette()->entries(), source->palette()->entries());
    EXPECT_NE(copy.scanLine(0), source->scanLine(0));

    const std::vector<TColor> copied = colorsOf(copy);
    // New noise from another seed overwrites the source; shared pixel memory would show through in
    // the copy.
    fillNoise(*source, 14);
    EXPECT_EQ(colorsOf(copy), copied) << "the copy does not share the pixels";
}

INSTANTIATE_TEST_SUITE_P(, BitmapAssignFormats, ::testing::ValuesIn(AllFormats), formatParamName);

// Assigning null resets everything to the state of a new bitmap, including the 32-bit format, and
// is told as a single change.
TEST(BitmapAssign, NothingEmptiesTheBitmap) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 4, 4);
    bitmap->setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 2, 3, 0}}));
    int changes = 0;
    bitmap->onChange = [&](TObject&) { ++changes; };
    bitmap->assign(nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(bitmap->empty());
    EXPECT_EQ(bitmap->width(), 0);
    EXPECT_EQ(bitmap->height(), 0);
    EXPECT_EQ(bitmap->pixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(bitmap->palette(), nullptr);
}

// A source of an unsupported class is refused by an exception that names both classes, and the
// target keeps its size.
TEST(BitmapAssign, OtherSourcesRaiseTheConversionError) {
    auto bitmap = makeBitmap(TPixelFormat::pf24bit, 2, 2);
    const TStranger stranger;
    try {
        bitmap->assign(&stranger);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), "Cannot assign a TStranger to a TBitmap");
    }
    EXPECT_EQ(bitmap->width(), 2);
}

// Assigning in the usual order, dropping the old picture and then copying the source, would
// destroy the pixels here because both are the same object.
TEST(BitmapAssign, ItselfChangesNothing) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 3, 3);
    fillNoise(*bitmap, 4);
    const std::vector<TColor> before = colorsOf(*bitmap);
    bitmap->assign(bitmap.get());
    EXPECT_EQ(colorsOf(*bitmap), before);
}

struct EqualsCase {
    std::string name;
    TPixelFormat format;
    // Applied to an exact copy, so the result of the comparison depends on this one change.
    std::function<void(TBitmap&)> change;
    bool equal;
};

class BitmapEqualsCases : public ::testing::TestWithParam<EqualsCase> {};

// The comparison is made in both directions, since equals() has to be symmetric.
TEST_P(BitmapEqualsCases, ComparesSizeFormatPixelsAndTableOnly) {
    const EqualsCase& row = GetParam();
    auto first = makeBitmap(row.format, 13, 3);
    fillNoise(*first, 2);
    TBitmap second;
    second.assign(first.get());
    row.change(second);
    EXPECT_EQ(first->equals(second), row.equal);
    EXPECT_EQ(second.equals(*first), row.equal);
}

// The changed pixel, index and bit lie at column 12, the last of 13, where a comparison that stops
// early would miss them. At 1 bit that pixel is mask 0x08 of byte 1. XOR with 0x010000 flips the
// lowest bit of blue in a TColor.
INSTANTIATE_TEST_SUITE_P(
    , BitmapEqualsCases,
    ::testing::Values(
        EqualsCase{"same", TPixelFormat::pf32bit, [](TBitmap&) {}, true},
        EqualsCase{"other_pixel", TPixelFormat::pf32bit,
                   [](TBitmap& b) { b.setPixelColor(12, 2, b.pixelColor(12, 2) ^ 0x010000u); }, false},
        EqualsCase{"other_index", TPixelFormat::pf8bit,
                   [](TBitmap& b) { b.scanLine(1)[12] = static_cast<std::uint8_t>(b.scanLine(1)[12] + 1); }, false},
        EqualsCase{"other_bit", TPixelFormat::pf1bit, [](TBitmap& b) { b.scanLine(2)[1] ^= 0x08; }, false},
        EqualsCase{"other_table_entry", TPixelFormat::pf8bit,
                   [](TBitmap& b) {
                       auto table = b.colorTable();
                       // The cast lets red 255 wrap to 0, which still differs. A differing entry
                       // makes the bitmaps unequal whether or not a pixel uses it.
                       table[255].red = static_cast<std::uint8_t>(table[255].red + 1);
                       b.setColorTable(table);
                   },
                   false},
        EqualsCase{"other_size", TPixelFormat::pf24bit, [](TBitmap& b) { b.setSize(13, 4); }, false},
        EqualsCase{"other_format", TPixelFormat::pf24bit, [](TBitmap& b) { b.setPixelFormat(TPixelFormat::pf32bit); },
                   false},
        EqualsCase{"padding_bytes", TPixelFormat::pf24bit,
                   [](TBitmap& b) {
                       for (int y = 0; y < b.height(); ++y) {
                           // Thirteen 24-bit pixels take bytes 0 to 38 of a 40-byte row, so byte
                           // 39 is the only padding byte.
                           b.scanLine(y)[39] = 0xAB;
                       }
                   },
                   true},
        EqualsCase{"padding_bits", TPixelFormat::pf1bit,
                   [](TBitmap& b) {
                       for (int y = 0; y < b.height(); ++y) {
                           // Pixels 8 to 12 use the upper five bits of byte 1, and the mask 0x07
                           // sets the three unused ones. Byte 3 below is padding altogether.
                           b.scanLine(y)[1] |= 0x07;
                           b.scanLine(y)[3] = 0xFF;
                       }
                   },
                   true},
        EqualsCase{"palette_only", TPixelFormat::pf32bit,
                   [](TBitmap& b) {
                       // On a true colour bitmap the palette does not touch any pixel or table, so
                       // it must not affect equality.
                       b.setPalette(std::make_unique<TPalette>(std::vector<TPaletteEntry>{{1, 1, 1, 0}}));
                   },
                   true}),
    caseName<EqualsCase>);

class TOtherGraphic : public TGraphic {
public:
    // The graphic reports zero size and emptiness, just like a new TBitmap, so only its class can
    // make the two unequal.
    int width() const override { return 0; }
    int height() const override { return 0; }
    void setWidth(int /*value*/) override {}
    void setHeight(int /*value*/) override {}
    bool empty() const override { return true; }
    void draw(TCanvas& /*canvas*/, const TRect& /*rect*/) override {}
    void loadFromStream(TStream& /*stream*/) override {}
    void saveToStream(TStream& /*stream*/) override {}
};

TEST(BitmapEquals, OtherGraphicsAreNeverEqual) {
    const TBitmap bitmap;
    const TOtherGraphic other;
    EXPECT_FALSE(bitmap.equals(other));
    EXPECT_TRUE(bitmap.equals(bitmap));
}

// --- monochrome masks ---

struct MonochromeCase {
    std::string name;
    // The widths lie at and just past byte and 16-bit limits, where the row length of the source
    // and that of the bitmap differ most easily.
    int width;
};

class BitmapMonochromeWidths : public ::testing::TestWithParam<MonochromeCase> {};

// Rows padded to 16 bits, as transparency masks come; the padding bits are set to prove they are not read.
TEST_P(BitmapMonochromeWidths, TakesPackedRowsBitSevenFirst) {
    const int width = GetParam().width;
    const int height = 3;
    // Rounds up to 16-bit units: width 17 gives 32 / 16 * 2 = 4 bytes, width 33 gives 6. A bitmap
    // row of 33 pixels has 8 bytes, so the rows cannot be copied as one block.
    const int rowBytes = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes * height), 0);
    // In row 0 this sets pixels 0 and 3 and clears 1 and 2. The y term shifts the pattern from row
    // to row, so mixed-up rows are noticed.
    auto expectedBit = [](int x, int y) { return (x * 5 + y * 3) % 7 < 3; };
    for (int y = 0; y < height; ++y) {
        // Runs over the padding as well, where the condition below sets each bit.
        for (int x = 0; x < rowBytes * 8; ++x) {
            if (x >= width || expectedBit(x, y)) {
                rows[static_cast<std::size_t>(y * rowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }

    const auto mask = TBitmap::monochrome(width, height, rows.data(), rowBytes);

    ASSERT_EQ(mask->width(), width);
    ASSERT_EQ(mask->height(), height);
    EXPECT_EQ(mask->pixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(mask->colorTable(), (std::vector<TPaletteEntry>{{0, 0, 0, 0}, {255, 255, 255, 0}}));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(mask->pixelColor(x, y), expectedBit(x, y) ? rgb(255, 255, 255) : rgb(0, 0, 0))
                << "x " << x << " y " << y;
        }
    }
    // The caller's padding does not become pixels when the mask grows.
    mask->setSize(rowBytes * 8, height);
    // The source had these bits set, so they are black only if monochrome() or the resize cleared
    // them. At width 16 there is no padding and the loop does nothing.
    for (int x = width; x < rowBytes * 8; ++x) {
        EXPECT_EQ(mask->pixelColor(x, 0), rgb(0, 0, 0)) << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(, BitmapMonochromeWidths,
                         ::testing::Values(MonochromeCase{"w1", 1}, MonochromeCase{"w8", 8}, MonochromeCase{"w9", 9},
                                           MonochromeCase{"w16", 16}, MonochromeCase{"w17", 17},
                                           MonochromeCase{"w33", 33}),
                         caseName<MonochromeCase>);

// Seventeen pixels need 3 bytes, so rows of 2 are too short. A null pointer is refused when there
// are pixels to read and accepted for an empty mask.
TEST(BitmapMonochrome, RowsShorterThanTheWidthAreRefused) {
    const std::array<std::uint8_t, 4> rows{};
    EXPECT_THROW(TBitmap::monochrome(17, 2, rows.data(), 2), EInvalidGraphicOperation);
    EXPECT_THROW(TBitmap::monochrome(1, 1, nullptr, 2), EInvalidGraphicOperation);
    EXPECT_TRUE(TBitmap::monochrome(0, 0, nullptr, 0)->empty());
}

// --- canvas and notifications ---

TEST(BitmapCanvas, IsOneMemoryCanvasMadeOnFirstUse) {
    // Declared outside the block so that the handle's type can be queried after the bitmap, and
    // with it the canvas, has been destroyed.
    TDeviceContext handle = 0;
    {
        TBitmap bitmap;
        TCanvas& canvas = bitmap.canvas();
        EXPECT_EQ(&bitmap.canvas(), &canvas);
        EXPECT_EQ(&canvas.target(), &bitmap);
        EXPECT_EQ(canvas.kind(), TCanvasKind::ckMemory);
        handle = canvas.handle();
        EXPECT_EQ(objectTypeOf(handle), TObjectType::otMemDC);
    }
    EXPECT_EQ(objectTypeOf(handle), TObjectType::otNone) << "the bitmap's canvas goes with it";
}

// Drawing on the canvas is reported by the bitmap, not by the canvas, and one fill gives one
// notification. Resetting the modified flag while the handler is attached must not notify, or the
// list would hold a second sender.
TEST(BitmapCanvas, DrawingOnItIsTheBitmapsChange) {
    auto bitmap = makeBitmap(TPixelFormat::pf32bit, 4, 4);
    std::vector<TObject*> senders;
    bitmap->onChange = [&](TObject& sender) { senders.push_back(&sender); };
    bitmap->setModified(false);
    bitmap->canvas().fillRect(TRect{0, 0, 2, 2});
    EXPECT_EQ(senders, std::vector<TObject*>{bitmap.get()});
    EXPECT_TRUE(bitmap->modified());
}

TEST(BitmapCanvas, DrawStretchesTheWholeBitmapIntoTheRectangle) {
    auto picture = makeBitmap(TPixelFormat::pf8bit, 2, 2);
    fillNoise(*picture, 9);
    auto target = makeBitmap(TPixelFormat::pf32bit, 6, 6);
    // The right and bottom edges are exclusive, so the rectangle is 4x4 and each pixel of the 2x2
    // picture covers a 2x2 block. Columns 1 and 2 show source column 0, columns 3 and 4 show
    // column 1, and the border stays black.
    picture->draw(target->canvas(), TRect{1, 1, 5, 5});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            const TColor expected = inside ? picture->pixelColor((x - 1) / 2, (y - 1) / 2) : rgb(0, 0, 0);
            ASSERT_EQ(target->pixelColor(x, y), expected) << "x " << x << " y " << y;
        }
    }
}

struct NotifyCase {
    std::string name;
    std::function<void(TBitmap&)> action;
    // How many times onChange has to be called for the action; 0 for one that should stay silent.
    int changes;
};

class BitmapNotifies : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(BitmapNotifies, ChangesOfThePictureAreToldOnce) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 3, 3);
    int changes = 0;
    // Attached after makeBitmap(), so the changes made while setting up are not counted.
    bitmap->onChange = [&](TObject& sender) {
        EXPECT_EQ(&sender, bitmap.get());
        ++changes;
    };
    GetParam().action(*bitmap);
    EXPECT_EQ(changes, GetParam().changes);
}

// Setting the size or format a bitmap already has is silent. So is setPixelColor(), which means a
// caller who needs a notification after writing single pixels cannot rely on it.
INSTANTIATE_TEST_SUITE_P(
    , BitmapNotifies,
    ::testing::Values(NotifyCase{"new_size", [](TBitmap& b) { b.setSize(4, 3); }, 1},
                      NotifyCase{"same_size", [](TBitmap& b) { b.setSize(3, 3); }, 0},
                      NotifyCase{"new_format", [](TBitmap& b) { b.setPixelFormat(TPixelFormat::pf24bit); }, 1},
                      NotifyCase{"same_format", [](TBitmap& b) { b.setPixelFormat(TPixelFormat::pf8bit); }, 0},
                      NotifyCase{"palette",
                                 [](TBitmap& b) { b.setPalette(std::make_unique<TPalette>(distinctColors(1))); }, 1},
                      NotifyCase{"table", [](TBitmap& b) { b.setColorTable(distinctColors(2)); }, 1},
                      NotifyCase{"pixel_for_small_jobs", [](TBitmap& b) { b.setPixelColor(0, 0, rgb(1, 2, 3)); }, 0}),
    caseName<NotifyCase>);

}  // namespace
}  // namespace tarvo::testing

namespace tarvo::testing {
namespace {

// Only a 32-bit bitmap has an alpha channel; a copy keeps it, a new format drops it.
TEST(BitmapAlphaChannel, TravelsWithCopiesAndGoesWithTheFormat) {
    TBitmap bitmap;
    bitmap.setPixelFormat(TPixelFormat::pf24bit);
    // The request has no effect on a 24-bit bitmap and is not remembered for the 32-bit format
    // that follows.
    bitmap.setAlphaChannel(true);
    EXPECT_FALSE(bitmap.hasAlphaChannel());

    bitmap.setPixelFormat(TPixelFormat::pf32bit);
    bitmap.setSize(2, 2);
    bitmap.setAlphaChannel(true);
    TBitmap copy;
    copy.assign(&bitmap);
    EXPECT_TRUE(copy.hasAlphaChannel());

    // Going to 24 bits and back ends in the same format, but the alpha flag does not return.
    bitmap.setPixelFormat(TPixelFormat::pf24bit);
    bitmap.setPixelFormat(TPixelFormat::pf32bit);
    EXPECT_FALSE(bitmap.hasAlphaChannel());
    // An emptied bitmap is 32-bit again, so the format alone would allow an alpha channel; the
    // flag has to be cleared separately.
    copy.assign(nullptr);
    EXPECT_FALSE(copy.hasAlphaChannel());
}

}  // namespace
}  // namespace tarvo::testing
