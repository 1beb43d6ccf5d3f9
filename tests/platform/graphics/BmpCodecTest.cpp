// TBitmap's BMP reading and writing. The files are built here byte by byte, field by field, so that the
// reader is checked against the format rather than against the writer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

// Rows of the tables are printed by their names.
using tarvo::testing::PrintTo;

using Bytes = std::vector<std::uint8_t>;

// These are the values the header's compression field can take in the files built below. BiRle8
// belongs with 8 bits per pixel and BiRle4 with 4; other pairings appear only among the files that
// must be refused.
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitfields = 3;

// Stores the low 16 bits, low byte first; the casts drop whatever is above them, which put32
// relies on. 0x0428 becomes the bytes 0x28, 0x04. Both bytes must already exist, because the
// vector is written in place and does not grow.
void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value);
    put16(bytes, at + 2, value >> 16);
}
// The top byte is widened to unsigned before its shift. As a plain promoted int, a byte of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}
std::uint32_t get16(const Bytes& bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

// The fields of a BMP file; bytes() lays them out.
struct BmpFile {
    char magic[2] = {'B', 'M'};
    // 12 selects the short core layout in bytes(); any other value gets the field positions of the
    // 40-byte header, so that false sizes can be written too. With a size under 40 the colour
    // table must be long enough to make room for the fields, the last of which ends at byte 50.
    std::uint32_t headerSize = 40;
    std::int32_t width = 0;
    // A negative height says that the first stored row is the top one.
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = BiRgb;
    std::uint32_t imageSize = 0;
    // Not derived from the table's length: a test sets the two separately and can make them
    // disagree. 0 stands for the full 2^bits entries.
    std::uint32_t colorsUsed = 0;
    std::vector<TPaletteEntry> table;
    std::vector<std::uint32_t> masks;  // after a 40-byte header, inside the longer ones
    Bytes pixels;
    std::optional<std::uint32_t> offset;  // where the pixels are said to start, when not where they do

    // Computes where each part begins, allocates everything up to the pixels as zeros, fills in
    // the fields by absolute position and then appends the pixels. With a 40-byte header and 256
    // colours the pixels begin at 14 + 40 + 1024 = 1078. Nothing is checked for consistency, since
    // many tests need files that contradict themselves.
    Bytes bytes() const {
        const bool core = headerSize == 12;
        const std::size_t entrySize = core ? 3 : 4;
        // Masks take up room of their own only behind a 40-byte header. In the longer headers they
        // lie inside the header, at the same byte 54, so one loop below serves both.
        const std::size_t masksAfter = headerSize == 40 ? masks.size() * 4 : 0;
        const std::size_t dataOffset = 14 + headerSize + masksAfter + table.size() * entrySize;
        // Whatever is not written below stays 0: the reserved words, the rest of a long header and
        // the fourth byte of each 4-byte table entry.
        Bytes out(dataOffset, 0);
        out[0] = static_cast<std::uint8_t>(magic[0]);
        out[1] = static_cast<std::uint8_t>(magic[1]);
        // The file size is computed from the real layout even when the offset below is overridden,
        // so a false offset is the only wrong thing in such a file.
        put32(out, 2, static_cast<std::uint32_t>(dataOffset + pixels.size()));
        put32(out, 10, offset.value_or(static_cast<std::uint32_t>(dataOffset)));
        put32(out, 14, headerSize);
        if (core) {
            // The core header holds width and height in 16 bits each. The sign of a negative
            // height does not fit the format, which is why core files are built bottom-up only.
            put16(out, 18, static_cast<std::uint32_t>(width));
            put16(out, 20, static_cast<std::uint32_t>(height));
            put16(out, 22, planes);
            put16(out, 24, bits);
        } else {
            put32(out, 18, static_cast<std::uint32_t>(width));
            put32(out, 22, static_cast<std::uint32_t>(height));
            put16(out, 26, planes);
            put16(out, 28, bits);
            put32(out, 30, compression);
            put32(out, 34, imageSize);
            put32(out, 46, colorsUsed);
            for (std::size_t index = 0; index < masks.size(); ++index) {
                put32(out, 54 + index * 4, masks[index]);
            }
        }
        // The table follows the header and any masks behind it. Entries are stored blue, green,
        // red and advance by 3 bytes in a core file, by 4 otherwise.
        std::size_t at = 14 + headerSize + masksAfter;
        for (const TPaletteEntry& entry : table) {
            out[at] = entry.blue;
            out[at + 1] = entry.green;
            out[at + 2] = entry.red;
            at += entrySize;
        }
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Rows given top first, each padded to 4 bytes, in the file's order.
Bytes layRows(const std::vector<Bytes>& rowsTopFirst, bool topDown) {
    Bytes out;
    for (std::size_t index = 0; index < rowsTopFirst.size(); ++index) {
        // Takes a copy, so that the padding does not touch the caller's rows. Bottom-up files
        // start with the last row: of three rows, index 0 picks row 2.
        Bytes row = rowsTopFirst[topDown ? index : rowsTopFirst.size() - 1 - index];
        // Rounds up to a multiple of 4 bytes: a row of 5 bytes becomes 8, a row of 8 stays 8.
        row.resize((row.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Loads from the start of the bytes into a new bitmap owned by the caller. Exceptions from the
// reader pass through, and the tests for broken files depend on that.
std::unique_ptr<TBitmap> load(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->loadFromStream(stream);
    return bitmap;
}

// --- the pixel encodings a file may use ---

struct Encoding {
    std::string name;
    int bits;
    std::uint32_t compression;
    // Empty when the layout follows from the bit count alone; sampleAt then fills in the usual
    // masks.
    std::vector<std::uint32_t> masks;  // red, green, blue
    // The format the loaded bitmap must have, which can be wider than the file's: 4-bit pixels
    // become pf8bit and 16-bit pixels become pf24bit.
    TPixelFormat format;
};

// Called separately for the file, for the expected colours and for the palette check, so it has to
// give the same table for the same bits each time. Above 8 bits there is no table.
std::vector<TPaletteEntry> tableFor(int bits) {
    if (bits > 8) {
        return {};
    }
    if (bits == 1) {
        return {{10, 20, 30, 0}, {200, 150, 100, 0}};
    }
    std::vector<TPaletteEntry> table = distinctColors(3);
    // Sized to 2^bits: 16 entries for 4 bits, 256 for 8. The odd depths among the refused files
    // get a matching table as well, for example 128 entries for 7 bits.
    table.resize(std::size_t{1} << bits);
    return table;
}

// The top bits of a wide channel, a narrow one scaled so that all ones is 255.
std::uint8_t levelOf(std::uint32_t value, int bits) {
    // A channel of 10 bits loses its lowest two: 0x3FF >> 2 is 255.
    if (bits >= 8) {
        return static_cast<std::uint8_t>(value >> (bits - 8));
    }
    // Adding half the divisor rounds to the nearest level. For 5 bits top is 31, so 16 gives (16 *
    // 255 + 15) / 31 = 132, and 31 gives exactly 255.
    const std::uint32_t top = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

struct Channel {
    int shift;
    int bits;
};
// Finds the lowest set bit, then counts the unbroken run of ones from there: 0xF800 gives shift 11
// and 5 bits. The mask must not be 0, or the first loop would find no bit to stop at.
Channel channelOf(std::uint32_t mask) {
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    int bits = 0;
    // The bound of 32 is tested first, so that a run reaching the top bit ends without shifting by
    // the full width of the type.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) {
        ++bits;
    }
    return {shift, bits};
}

struct Sample {
    std::uint32_t raw;  // the index or the packed pixel
    TColor color;
};

// Gives the stored value and the expected colour of one pixel, computed from nothing but the
// encoding and the position. rowOf uses the first to build the file and the tests compare with the
// second, so no expected picture has to be kept.
Sample sampleAt(const Encoding& encoding, int x, int y) {
    // The products are unsigned and may wrap, which is well defined. The shift leaves 25 bits,
    // enough for the three channels taken from bit 0, 7 and 14 on, even when each is 10 bits wide.
    // Position 0, 0 always yields 0.
    const auto noise = static_cast<std::uint32_t>(x * 2654435761u + y * 40503u) >> 7;
    if (encoding.bits <= 8) {
        const std::uint32_t index = noise % (1u << encoding.bits);
        return {index, colorOf(tableFor(encoding.bits)[index])};
    }
    std::vector<std::uint32_t> masks = encoding.masks;
    if (masks.empty()) {
        // Without masks 16 bits mean 5-5-5 and the wider depths 8-8-8, red highest in both. The
        // order red, green, blue matches Encoding::masks, so the loop below treats both sources
        // alike.
        masks = encoding.bits == 16 ? std::vector<std::uint32_t>{0x7C00, 0x03E0, 0x001F}
                                    : std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};
    }
    std::uint32_t raw = 0;
    std::uint8_t levels[3] = {};
    for (int channel = 0; channel < 3; ++channel) {
        const Channel place = channelOf(masks[static_cast<std::size_t>(channel)]);
        const std::uint32_t value = (noise >> (channel * 7)) & ((1u << place.bits) - 1);
        // The raw pixel keeps the channel at its full width while the level is reduced or scaled
        // to 8 bits, as the reader is expected to do.
        raw |= value << place.shift;
        levels[channel] = levelOf(value, place.bits);
    }
    if (encoding.bits == 32 && encoding.compression == BiRgb) {
        raw |= 0xEE000000u;  // the unused byte, which the reader must not keep
    }
    return {raw, rgb(levels[0], levels[1], levels[2])};
}

// Packs one row without the padding to 4 bytes, which layRows adds later. The size is rounded up
// to whole bytes: 17 pixels of 1 bit take 3 bytes, 5 pixels of 4 bits take 3 as well.
Bytes rowOf(const Encoding& encoding, int width, int y) {
    Bytes row(static_cast<std::size_t>((width * encoding.bits + 7) / 8), 0);
    for (int x = 0; x < width; ++x) {
        const std::uint32_t raw = sampleAt(encoding, x, y).raw;
        const auto at = static_cast<std::size_t>(x * encoding.bits / 8);
        switch (encoding.bits) {
            // The leftmost pixel sits in the highest bit. Eight pixels share a byte, so each is
            // or-ed in on top of the ones before it.
            case 1: row[at] = static_cast<std::uint8_t>(row[at] | (raw << (7 - x % 8))); break;
            // The even pixel takes the high half of the byte, the odd one the low half.
            case 4: row[at] = static_cast<std::uint8_t>(row[at] | (x % 2 == 0 ? raw << 4 : raw)); break;
            default:
                // Whole-byte pixels are stored low byte first, so a 24-bit pixel with red highest
                // comes out as blue, green, red.
                for (int byte = 0; byte < encoding.bits / 8; ++byte) {
                    row[at + static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(raw >> (8 * byte));
                }
        }
    }
    return row;
}

// Builds a consistent file with sampleAt's pixels. Tests that need a damaged one change its fields
// before calling bytes().
BmpFile fileOf(const Encoding& encoding, int width, int height, bool topDown, std::uint32_t headerSize) {
    BmpFile file;
    file.headerSize = headerSize;
    file.width = width;
    file.height = topDown ? -height : height;
    file.bits = static_cast<std::uint16_t>(encoding.bits);
    file.compression = encoding.compression;
    file.masks = encoding.masks;
    // The filler lands at byte 54, inside the header. 0xDEADBEEF has gaps between its ones, so it
    // would not pass as a channel mask if the reader looked at it.
    if (headerSize > 40 && encoding.compression != BiBitfields) {
        file.masks = {0xDEADBEEF, 0, 0};  // longer headers always have mask fields; BI_RGB ignores them
    }
    file.table = tableFor(encoding.bits);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(rowOf(encoding, width, y));
    }
    file.pixels = layRows(rows, topDown);
    return file;
}

// Tests below pick rows by position (0, 2, 4, 6, 8 and 9), so new encodings belong at the end.
const Encoding Encodings[] = {
    {"bit1", 1, BiRgb, {}, TPixelFormat::pf1bit},
    {"bit4", 4, BiRgb, {}, TPixelFormat::pf8bit},
    {"bit8", 8, BiRgb, {}, TPixelFormat::pf8bit},
    {"bit16_555", 16, BiRgb, {}, TPixelFormat::pf24bit},
    {"bit16_565", 16, BiBitfields, {0xF800, 0x07E0, 0x001F}, TPixelFormat::pf24bit},
    {"bit16_444_blue_high", 16, BiBitfields, {0x00F0, 0x0F00, 0xF000}, TPixelFormat::pf24bit},
    {"bit24", 24, BiRgb, {}, TPixelFormat::pf24bit},
    {"bit32", 32, BiRgb, {}, TPixelFormat::pf32bit},
    {"bit32_red_low", 32, BiBitfields, {0x000000FF, 0x0000FF00, 0x00FF0000}, TPixelFormat::pf32bit},
    {"bit32_ten_bits", 32, BiBitfields, {0x3FF00000, 0x000FFC00, 0x000003FF}, TPixelFormat::pf32bit},
};

struct LayoutCase {
    std::string name;
    Encoding encoding;
    int width;
    bool topDown;
    std::uint32_t headerSize;
};

// Combines the ten encodings with widths, row orders and header sizes. That makes 120 cases with
// the 40-byte header, 40 with longer headers and 12 with the core header, 172 in all.
std::vector<LayoutCase> layoutCases() {
    std::vector<LayoutCase> cases;
    for (const Encoding& encoding : Encodings) {
        // Widths 1 to 4 give 24-bit rows of 3, 6, 9 and 12 bytes, and so each possible padding
        // from 0 to 3. Width 17 takes a 1-bit row into its third byte.
        for (const int width : {1, 2, 3, 4, 5, 17}) {
            for (const bool topDown : {false, true}) {
                cases.push_back({encoding.name + "_w" + std::to_string(width) + (topDown ? "_top_down" : "_bottom_up"),
                                 encoding, width, topDown, 40});
            }
        }
        for (const std::uint32_t headerSize : {52u, 56u, 108u, 124u}) {
            cases.push_back({encoding.name + "_header" + std::to_string(headerSize), encoding, 5, true, headerSize});
        }
        // A core header has no compression field and no masks, so only plain BI_RGB encodings fit
        // it; 16 and 32 bits are left out too.
        if (encoding.compression == BiRgb && encoding.bits != 16 && encoding.bits != 32) {
            for (const int width : {1, 5, 17}) {
                cases.push_back({encoding.name + "_core_header_w" + std::to_string(width), encoding, width, false, 12});
            }
        }
    }
    return cases;
}

class BmpLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayouts, GiveThePictureTheFileDescribes) {
    const LayoutCase& row = GetParam();
    constexpr int Height = 3;
    const auto bitmap = load(fileOf(row.encoding, row.width, Height, row.topDown, row.headerSize).bytes());

    // Size and format are asserted, not merely expected, because the loops below index the pixels
    // by them.
    ASSERT_EQ(bitmap->width(), row.width);
    ASSERT_EQ(bitmap->height(), Height);
    ASSERT_EQ(bitmap->pixelFormat(), row.encoding.format);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < row.width; ++x) {
            const Sample sample = sampleAt(row.encoding, x, y);
            ASSERT_EQ(bitmap->pixelColor(x, y), sample.color) << "x " << x << " y " << y;
            // The index itself must survive, not just its colour. This also covers 4-bit files,
            // whose pixels are spread to one byte each.
            if (row.encoding.format == TPixelFormat::pf8bit) {
                ASSERT_EQ(bitmap->scanLine(y)[x], sample.raw) << "x " << x << " y " << y;
            }
            // In the plain 32-bit encoding the file holds 0xEE in this byte, so copying pixels
            // over unchanged would fail here.
            if (row.encoding.format == TPixelFormat::pf32bit) {
                ASSERT_EQ(bitmap->scanLine(y)[x * 4 + 3], 0) << "the fourth byte of a pixel is 0";
            }
        }
    }
    if (row.encoding.bits <= 8) {
        const std::vector<TPaletteEntry> table = tableFor(row.encoding.bits);
        ASSERT_NE(bitmap->palette(), nullptr);
        EXPECT_EQ(bitmap->palette()->entries(), table);
        // The palette keeps the file's own entry count while the colour table is filled up to what
        // the bitmap's format can index: a 4-bit file gives 16 and 256 entries.
        std::vector<TPaletteEntry> padded = table;
        padded.resize(row.encoding.format == TPixelFormat::pf1bit ? 2 : 256);
        EXPECT_EQ(bitmap->colorTable(), padded);
    } else {
        EXPECT_EQ(bitmap->palette(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(, BmpLayouts, ::testing::ValuesIn(layoutCases()), caseName<LayoutCase>);

TEST(BmpLoad, NarrowChannelsAreScaledSoThatAllOnesIsWhite) {
    // Five-bit levels 0, 1, 16 and 31 in the red channel of a 5-5-5 file.
    BmpFile file;
    file.width = 4;
    file.height = 1;
    file.bits = 16;
    // Read low byte first these are 0x0000, 0x0400, 0x4000 and 0x7C00, with red starting at bit
    // 10. Level 1 becomes (255 + 15) / 31 = 8. Four pixels of 2 bytes fill the row without
    // padding.
    file.pixels = {0x00, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x7C};
    const auto bitmap = load(file.bytes());
    EXPECT_EQ(redOf(bitmap->pixelColor(0, 0)), 0);
    EXPECT_EQ(redOf(bitmap->pixelColor(1, 0)), 8);
    EXPECT_EQ(redOf(bitmap->pixelColor(2, 0)), 132);
    EXPECT_EQ(redOf(bitmap->pixelColor(3, 0)), 255);
}

TEST(BmpLoad, ChannelWithoutMaskIsZero) {
    BmpFile file = fileOf(Encodings[8], 2, 1, false, 40);
    // The masks are changed after the pixels were made, so the green bits are still in the file
    // but belong to no channel. Pixel 1 shows it: its green byte holds 221. Pixel 0 is all zero
    // anyway.
    file.masks = {0x000000FF, 0, 0x00FF0000};
    const auto bitmap = load(file.bytes());
    EXPECT_EQ(greenOf(bitmap->pixelColor(0, 0)), 0);
    EXPECT_EQ(greenOf(bitmap->pixelColor(1, 0)), 0);
}

struct ColorsUsedCase {
    std::string name;
    int bits;
    std::uint32_t colorsUsed;
    // How many entries the file's table has and the loaded palette must have.
    std::size_t paletteSize;
};

class BmpColorsUsed : public ::testing::TestWithParam<ColorsUsedCase> {};

// The file's table has as many entries as "colours used" says, or 2^bits when it says 0; the bitmap's
// table is padded with black, and indices past the file's table show black.
TEST_P(BmpColorsUsed, SizeTheTableAndThePalette) {
    const ColorsUsedCase& row = GetParam();
    BmpFile file;
    file.width = 2;
    file.height = 1;
    file.bits = static_cast<std::uint16_t>(row.bits);
    file.colorsUsed = row.colorsUsed;
    file.table = distinctColors(9);
    file.table.resize(row.paletteSize);
    // The highest index the depth can express: 255, 15 or 1.
    const std::uint8_t last = static_cast<std::uint8_t>((1u << row.bits) - 1);
    // Pixel 0 gets index 0 and pixel 1 the highest index: bits 01 in 0x40, halves 0 and 15 in
    // 0x0F, or the bytes 0 and 255. At 1 and 4 bits both pixels fit in the first byte, and the
    // other three are row padding.
    file.pixels = {row.bits == 1   ? std::uint8_t{0x40}
                   : row.bits == 4 ? std::uint8_t(last)
                                   : std::uint8_t{0},
                   last, 0, 0};
    const auto bitmap = load(file.bytes());

    ASSERT_NE(bitmap->palette(), nullptr);
    EXPECT_EQ(bitmap->palette()->entries(), file.table);
    std::vector<TPaletteEntry> padded = file.table;
    padded.resize(row.bits == 1 ? 2 : 256);
    EXPECT_EQ(bitmap->colorTable(), padded);
    // In "bit4_five" pixel 1 has index 15 but the file's table ends at 4, so the pixel shows the
    // black padding instead of making the load fail.
    const TColor lastColor = last < row.paletteSize ? colorOf(file.table[last]) : rgb(0, 0, 0);
    EXPECT_EQ(bitmap->pixelColor(1, 0), lastColor);
}

INSTANTIATE_TEST_SUITE_P(, BmpColorsUsed,
                         ::testing::Values(ColorsUsedCase{"bit8_all", 8, 0, 256},
                                           ColorsUsedCase{"bit8_twenty", 8, 20, 20},
                                           ColorsUsedCase{"bit8_one", 8, 1, 1}, ColorsUsedCase{"bit4_all", 4, 0, 16},
                                           ColorsUsedCase{"bit4_five", 4, 5, 5}, ColorsUsedCase{"bit1_all", 1, 0, 2},
                                           ColorsUsedCase{"bit1_one", 1, 1, 1}),
                         caseName<ColorsUsedCase>);

TEST(BmpLoad, ReadsFromTheStreamsPositionOn) {
    // The pixel offset stored in the file counts from the file's own start. Here it says 1078
    // while the pixels lie at 1083 in the stream, so a reader seeking from the stream's start
    // would return wrong colours.
    Bytes bytes{1, 2, 3, 4, 5};
    const Bytes file = fileOf(Encodings[2], 3, 2, false, 40).bytes();
    bytes.insert(bytes.end(), file.begin(), file.end());
    TMemoryStream stream(bytes);
    stream.setPosition(5);
    TBitmap bitmap;
    bitmap.loadFromStream(stream);
    EXPECT_EQ(bitmap.width(), 3);
    EXPECT_EQ(bitmap.pixelColor(2, 1), sampleAt(Encodings[2], 2, 1).color);
}

TEST(BmpLoad, SuccessIsToldOnceAndATrueColorPictureHasNoPalette) {
    TBitmap bitmap;
    // The palette is set before onChange is attached, so this change is not counted. The load must
    // then drop the palette and still notify just once.
    bitmap.setPalette(std::make_unique<TPalette>(distinctColors(1)));
    int changes = 0;
    bitmap.onChange = [&](TObject& sender) {
        EXPECT_EQ(&sender, &bitmap);
        ++changes;
    };
    TMemoryStream stream(fileOf(Encodings[6], 3, 2, false, 40).bytes());
    bitmap.loadFromStream(stream);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bitmap.palette(), nullptr);
    EXPECT_EQ(bitmap.pixelFormat(), TPixelFormat::pf24bit);
}

// --- run-length encoded files ---

struct RleCase {
    std::string name;
    std::uint32_t compression;
    int width;
    std::vector<Bytes> expectedTopFirst;  // indices
    Bytes data;
};

class BmpRle : public ::testing::TestWithParam<RleCase> {};

// The image size is left at 0 and the height positive; callers set the size themselves where they
// need it.
BmpFile rleFile(std::uint32_t compression, int width, int height, const Bytes& data) {
    BmpFile file;
    file.width = width;
    file.height = height;
    file.bits = compression == BiRle8 ? 8 : 4;
    file.compression = compression;
    file.table = tableFor(file.bits);
    file.pixels = data;
    return file;
}

TEST_P(BmpRle, DecodesRunsLiteralsMovesAndLineEnds) {
    const RleCase& row = GetParam();
    const int height = static_cast<int>(row.expectedTopFirst.size());
    // With size 0 the end-of-bitmap code has to end the image. With the size given, two stray
    // bytes follow the data, and they must neither be decoded nor make the load fail.
    for (const bool sizeGiven : {false, true}) {
        SCOPED_TRACE(sizeGiven ? "image size given" : "image size 0");
        BmpFile file = rleFile(row.compression, row.width, height, row.data);
        if (sizeGiven) {
            file.imageSize = static_cast<std::uint32_t>(row.data.size());
            file.pixels.insert(file.pixels.end(), {0xAA, 0xBB});  // not part of the image
        }
        const auto bitmap = load(file.bytes());
        ASSERT_EQ(bitmap->pixelFormat(), TPixelFormat::pf8bit);
        ASSERT_EQ(bitmap->width(), row.width);
        ASSERT_EQ(bitmap->height(), height);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* line = bitmap->scanLine(y);
            EXPECT_EQ(Bytes(line, line + row.width), row.expectedTopFirst[static_cast<std::size_t>(y)]) << "row " << y;
        }
    }
}

// Data starts with the bottom row while the expected rows are listed top first. A pair with a
// non-zero count is a run; after a 0 come 0 for a line end, 1 for the end of the bitmap, 2 for a
// move, or a literal count of 3 or more. Literals are padded to an even number of bytes: three
// 4-bit pixels, 0x9A 0xB0, need no pad, five do. Pixels that no code reaches stay at index 0.
INSTANTIATE_TEST_SUITE_P(
    , BmpRle,
    ::testing::Values(
        RleCase{"rle8",
                BiRle8,
                6,
                {{1, 2, 3, 4, 0, 0}, {0, 0, 4, 4, 0, 0}, {0, 0, 0, 0, 0, 0}, {5, 5, 5, 7, 8, 9}},
                {3, 5, 0, 3, 7, 8, 9, 0, 0, 0,  // bottom row: run, odd literal with its pad byte, line end
                 0, 2, 2, 1,                    // two right and one up: the second row stays 0
                 2, 4, 0, 0,                    // run in the third row, line end
                 0, 4, 1, 2, 3, 4, 0, 1}},      // even literal in the top row, end of bitmap
        RleCase{"rle8_ends_early", BiRle8, 3, {{0, 0, 0}, {0, 0, 0}, {6, 6, 0}}, {2, 6, 0, 1}},
        RleCase{"rle4",
                BiRle4,
                5,
                {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}},
                {5, 0x12, 0, 0,                      // bottom row: alternating run of both nibbles
                 0, 5, 0x34, 0x56, 0x70, 0, 0, 1}},  // five literal nibbles in three bytes and a pad
        RleCase{"rle4_literal_three", BiRle4, 4, {{0, 0, 0, 0}, {9, 10, 11, 15}}, {0, 3, 0x9A, 0xB0, 1, 0xF0, 0, 1}}),
    caseName<RleCase>);

struct BrokenRleCase {
    std::string name;
    std::uint32_t compression;
    Bytes data;  // for a 4 x 2 picture
};

class BmpBrokenRle : public ::testing::TestWithParam<BrokenRleCase> {};

TEST_P(BmpBrokenRle, IsNotValid) {
    const BrokenRleCase& row = GetParam();
    try {
        // Reaching the next line means the file was accepted. An exception of another type is not
        // caught here and fails the test as well.
        load(rleFile(row.compression, 4, 2, row.data).bytes());
        ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.message(), "Bitmap image is not valid");
    }
}

// A row does not run over into the next one: in "run_after_the_row_is_full" four pixels fill the
// row and a fifth is refused. In "pixels_above_the_picture" two line ends leave both rows behind,
// so the run has no row to go to. "no_end_of_bitmap" fills the whole picture and is refused only
// because the closing 0, 1 is absent.
INSTANTIATE_TEST_SUITE_P(
    , BmpBrokenRle,
    ::testing::Values(BrokenRleCase{"run_past_the_row", BiRle8, {5, 1, 0, 1}},
                      BrokenRleCase{"run_after_the_row_is_full", BiRle8, {4, 1, 1, 1, 0, 1}},
                      BrokenRleCase{"literal_past_the_row", BiRle8, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}},
                      BrokenRleCase{"rle4_run_past_the_row", BiRle4, {5, 0x11, 0, 1}},
                      BrokenRleCase{"rle4_literal_past_the_row", BiRle4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 1}},
                      BrokenRleCase{"pixels_above_the_picture", BiRle8, {0, 0, 0, 0, 1, 1, 0, 1}},
                      BrokenRleCase{"no_end_of_bitmap", BiRle8, {4, 1, 0, 0, 4, 2}},
                      BrokenRleCase{"nothing", BiRle8, {}}, BrokenRleCase{"half_a_code", BiRle8, {4}},
                      BrokenRleCase{"literal_cut_short", BiRle8, {0, 4, 1, 2}},
                      BrokenRleCase{"literal_without_its_pad", BiRle8, {0, 3, 1, 2, 3}},
                      BrokenRleCase{"move_cut_short", BiRle8, {0, 2, 1}},
                      BrokenRleCase{"move_right_out_of_the_picture", BiRle8, {0, 2, 5, 0, 0, 1}},
                      BrokenRleCase{"move_up_out_of_the_picture", BiRle8, {0, 2, 0, 3, 0, 1}}),
    caseName<BrokenRleCase>);

// --- damaged and lying files ---

// A bitmap with content and a palette, to show that a failed load leaves all of it alone.
class BmpDamaged : public ::testing::Test {
protected:
    // The order matters: the snapshot is taken once content and palette are in place, and the
    // change counter is attached last so that the set-up itself is not counted.
    void SetUp() override {
        bitmap_ = makeBitmap(TPixelFormat::pf8bit, 5, 4);
        fillNoise(*bitmap_, 17);
        bitmap_->setPalette(std::make_unique<TPalette>(distinctColors(4)));
        snapshot_.assign(bitmap_.get());
        palette_ = bitmap_->palette();
        bitmap_->onChange = [this](TObject&) { ++changes_; };
    }

    // Loads into the fixture's bitmap and checks that nothing about it changed. It may be called
    // many times in one test, because each call demands the original state; a stray notification
    // stays in the counter and fails the later calls too.
    void expectRefused(const Bytes& bytes) {
        TMemoryStream stream(bytes);
        try {
            bitmap_->loadFromStream(stream);
            ADD_FAILURE() << "loaded";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.message(), "Bitmap image is not valid");
        }
        EXPECT_TRUE(bitmap_->equals(snapshot_));
        // Compares the pointer, so replacing the palette with an equal copy also counts as a
        // change.
        EXPECT_EQ(bitmap_->palette(), palette_);
        EXPECT_EQ(changes_, 0);
    }

    std::unique_ptr<TBitmap> bitmap_;
    TBitmap snapshot_;
    // Not owned; it points to the palette held by bitmap_.
    const TPalette* palette_ = nullptr;
    int changes_ = 0;
};

struct CutCase {
    std::string name;
    Bytes file;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class BmpCut : public BmpDamaged, public ::testing::WithParamInterface<CutCase> {};

TEST_P(BmpCut, EveryShorterPrefixIsRefused) {
    const Bytes& file = GetParam().file;
    // Without this check a file that is invalid for some other reason would pass, since all its
    // prefixes would be refused as well.
    ASSERT_NO_THROW(load(file)) << "the whole file is valid";
    // Tries each length from 0 to one byte short. The 5 x 3 "bit8" file has 1078 + 3 * 8 = 1102
    // bytes and so makes 1102 attempts.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        expectRefused(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
    }
}

// The last byte of each file must be one the reader needs, or the longest prefix would load. That
// holds for the padding of the last row too: the 8-bit file ends in three pad bytes, and cutting
// one off is already an error.
INSTANTIATE_TEST_SUITE_P(
    , BmpCut,
    ::testing::Values(CutCase{"bit8", fileOf(Encodings[2], 5, 3, false, 40).bytes()},
                      CutCase{"bit1_core_header", fileOf(Encodings[0], 9, 2, false, 12).bytes()},
                      CutCase{"bit24_top_down", fileOf(Encodings[6], 3, 2, true, 40).bytes()},
                      CutCase{"bit16_masks_after_header", fileOf(Encodings[4], 3, 2, false, 40).bytes()},
                      CutCase{"bit32_v5_header", fileOf(Encodings[9], 2, 2, false, 124).bytes()},
                      CutCase{"rle8", rleFile(BiRle8, 4, 2, {4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}).bytes()},
                      CutCase{"rle4", rleFile(BiRle4, 4, 1, {0, 3, 0x12, 0x30, 0, 1}).bytes()}),
    caseName<CutCase>);

struct LieCase {
    std::string name;
    // Changes the fields before the file is laid out, so the file size and offset follow the
    // change unless they are overridden.
    std::function<void(BmpFile&)> lie;
    // Changes the finished bytes. An empty function tests as false and is skipped.
    std::function<void(Bytes&)> patch = nullptr;  // for lies the fields cannot tell
};

class BmpLies : public BmpDamaged, public ::testing::WithParamInterface<LieCase> {};

TEST_P(BmpLies, AreRefused) {
    // Each row is exactly 4 bytes, so there is no padding and the file holds 8 pixel bytes. Each
    // case starts from this valid file, so what it changes is what causes the refusal.
    BmpFile file = fileOf(Encodings[2], 4, 2, false, 40);  // 8 bits, all 256 colours
    GetParam().lie(file);
    Bytes bytes = file.bytes();
    if (GetParam().patch) {
        GetParam().patch(bytes);
    }
    expectRefused(bytes);
}

// Switches the depth together with the table and pixels, to keep those from being a second reason
// for refusal. 64 bytes are enough for 4 x 2 pixels at the largest depth tried: 4 * 8 * 2 = 64.
// Masks are left alone and have to be set afterwards.
void setEncoding(BmpFile& file, int bits, std::uint32_t compression) {
    file.bits = static_cast<std::uint16_t>(bits);
    file.compression = compression;
    file.table = tableFor(bits);
    file.pixels.assign(64, 0);
}

// The huge header size is patched into the finished bytes because bytes() would otherwise try to
// allocate a header that long.
INSTANTIATE_TEST_SUITE_P(
    , BmpLies,
    ::testing::Values(
        LieCase{"magic", [](BmpFile& f) { f.magic[1] = 'A'; }},
        LieCase{"header_size_0", [](BmpFile& f) { f.headerSize = 0; }},
        LieCase{"header_size_41", [](BmpFile& f) { f.headerSize = 41; }},
        LieCase{"header_size_64", [](BmpFile& f) { f.headerSize = 64; }},
        LieCase{"header_size_huge", [](BmpFile&) {}, [](Bytes& b) { put32(b, 14, 0xFFFFFFF0u); }},
        LieCase{"no_planes", [](BmpFile& f) { f.planes = 0; }},
        LieCase{"two_planes", [](BmpFile& f) { f.planes = 2; }},
        LieCase{"bits_0", [](BmpFile& f) { setEncoding(f, 0, BiRgb); }},
        LieCase{"bits_2", [](BmpFile& f) { setEncoding(f, 2, BiRgb); }},
        LieCase{"bits_7", [](BmpFile& f) { setEncoding(f, 7, BiRgb); }},
        LieCase{"bits_64", [](BmpFile& f) { setEncoding(f, 64, BiRgb); }},
        LieCase{"jpeg", [](BmpFile& f) { f.compression = 4; }},
        LieCase{"png", [](BmpFile& f) { f.compression = 5; }},
        LieCase{"rle8_with_4_bits", [](BmpFile& f) { setEncoding(f, 4, BiRle8); }},
        LieCase{"rle4_with_8_bits", [](BmpFile& f) { f.compression = BiRle4; }},
        LieCase{"rle8_with_24_bits", [](BmpFile& f) { setEncoding(f, 24, BiRle8); }},
        LieCase{"bitfields_with_8_bits", [](BmpFile& f) { f.compression = BiBitfields; }},
        LieCase{"bitfields_with_24_bits",
                [](BmpFile& f) {
                    setEncoding(f, 24, BiBitfields);
                    f.masks = {0xFF0000, 0xFF00, 0xFF};
                }},
        LieCase{"rle_top_down",
                [](BmpFile& f) {
                    f.compression = BiRle8;
                    f.height = -2;
                    // Just an end-of-bitmap code, which is valid data by itself, leaving the
                    // negative height as the fault.
                    f.pixels = {0, 1};
                }},
        LieCase{"core_header_offset_before_its_table",
                [](BmpFile& f) {
                    f.headerSize = 12;
                    // The core table takes 3 * 256 = 768 bytes and ends at 794. This offset is
                    // 791, one entry too early.
                    f.offset = 14 + 12 + 3 * 255;
                }},
        LieCase{"colours_used_257", [](BmpFile& f) { f.colorsUsed = 257; }},
        LieCase{"one_bit_with_three_colours",
                [](BmpFile& f) {
                    setEncoding(f, 1, BiRgb);
                    f.colorsUsed = 3;
                    // The third entry is really in the file, so the refusal has to come from the
                    // count being too large for 1 bit, not from lack of data.
                    f.table.push_back({1, 1, 1, 0});
                }},
        LieCase{"negative_width", [](BmpFile& f) { f.width = -4; }},
        LieCase{"height_int_min", [](BmpFile& f) { f.height = INT_MIN; }},
        LieCase{"offset_past_the_end", [](BmpFile& f) { f.offset = 14 + 40 + 1024 + 100; }},
        LieCase{"offset_into_the_headers", [](BmpFile& f) { f.offset = 20; }},
        LieCase{"offset_into_the_table", [](BmpFile& f) { f.offset = 14 + 40 + 512; }},
        LieCase{"offset_far_away", [](BmpFile& f) { f.offset = 0xFFFFFFFFu; }},
        LieCase{"pixels_one_byte_short", [](BmpFile& f) { f.pixels.pop_back(); }},
        LieCase{"width_a_billion", [](BmpFile& f) { f.width = 1 << 30; }},
        LieCase{"height_a_billion", [](BmpFile& f) { f.height = 1 << 30; }},
        LieCase{"top_down_height_a_billion", [](BmpFile& f) { f.height = -(1 << 30); }},
        LieCase{"rows_beyond_64_bits",
                [](BmpFile& f) {
                    setEncoding(f, 32, BiRgb);
                    // Together with the height this asks for nearly 2^64 bytes of pixels, more
                    // than a signed 64-bit number holds, so a size check that multiplies
                    // carelessly could wrap and accept the file.
                    f.width = INT_MAX;
                    f.height = INT_MAX;
                }},
        LieCase{"rle_a_terapixel_from_two_bytes",
                [](BmpFile& f) {
                    f.compression = BiRle8;
                    // 2^20 by 2^20 is 2^40 pixels. Run-length data may be far shorter than its
                    // picture, so comparing the data with the row size cannot catch this; the
                    // dimensions themselves must be refused.
                    f.width = 1 << 20;
                    f.height = 1 << 20;
                    f.pixels = {0, 1};
                }},
        LieCase{"rle_image_size_beyond_the_data",
                [](BmpFile& f) {
                    f.compression = BiRle8;
                    f.pixels = {0, 1};
                    // One more than the two bytes present.
                    f.imageSize = 3;
                }},
        LieCase{"mask_with_a_gap",
                [](BmpFile& f) {
                    setEncoding(f, 32, BiBitfields);
                    // Red has bits 12 to 15 and 20 to 23, with a hole at 16 to 19.
                    f.masks = {0xF0F000, 0xFF00, 0xFF};
                }},
        LieCase{"masks_overlapping",
                [](BmpFile& f) {
                    setEncoding(f, 32, BiBitfields);
                    // Green covers bits 8 to 16 and red starts at 16, so both claim bit 16.
                    f.masks = {0xFF0000, 0x1FF00, 0xFF};
                }},
        LieCase{"sixteen_bit_mask_beyond_16_bits",
                [](BmpFile& f) {
                    setEncoding(f, 16, BiBitfields);
                    // Red covers bits 16 to 20, which a 16-bit pixel does not have.
                    f.masks = {0x1F0000, 0x07E0, 0x001F};
                }},
        LieCase{"masks_cut_off",
                [](BmpFile& f) {
                    setEncoding(f, 32, BiBitfields);
                    f.masks = {0xFF0000};
                    // With the pixels gone the file ends after the first mask, at byte 14 + 40 + 4
                    // = 58. Otherwise pixel bytes would be read as the other two masks.
                    f.pixels.clear();
                }}),
    caseName<LieCase>);

// --- writing ---

struct SaveCase {
    std::string name;
    TPixelFormat format;
    int width;
};

class BmpSaveRoundTrip : public ::testing::TestWithParam<SaveCase> {};

TEST_P(BmpSaveRoundTrip, RoundTripsThroughLoad) {
    const SaveCase& row = GetParam();
    auto bitmap = makeBitmap(row.format, row.width, 3);
    if (row.format == TPixelFormat::pf1bit) {
        // Two colours other than black and white, so that a table lost on the way shows up in the
        // comparison.
        bitmap->setColorTable({{10, 20, 30, 0}, {40, 50, 60, 0}});
    }
    fillNoise(*bitmap, 31);
    TMemoryStream stream;
    bitmap->saveToStream(stream);
    // Saving leaves the position behind the written data, and loading starts at the current
    // position.
    stream.setPosition(0);
    TBitmap loaded;
    loaded.loadFromStream(stream);

    EXPECT_TRUE(loaded.equals(*bitmap));
    EXPECT_EQ(colorsOf(loaded), colorsOf(*bitmap));
    if (isIndexedFormat(row.format)) {
        ASSERT_NE(loaded.palette(), nullptr);
        // The bitmap was given no palette, yet the loaded one has one, made from the colour table
        // in the file.
        EXPECT_EQ(loaded.palette()->entries(), bitmap->colorTable()) << "the whole table is written";
    } else {
        EXPECT_EQ(loaded.palette(), nullptr);
    }
}

// The names become test names and must differ, hence the format and the width in each.
std::vector<SaveCase> saveCases() {
    std::vector<SaveCase> cases;
    for (const TPixelFormat format : AllFormats) {
        for (const int width : {1, 5, 17}) {
            cases.push_back({std::string(formatName(format)) + "_w" + std::to_string(width), format, width});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(, BmpSaveRoundTrip, ::testing::ValuesIn(saveCases()), caseName<SaveCase>);

struct SavedLayoutCase {
    std::string name;
    TPixelFormat format;
    std::uint32_t tableEntries;
    // Bytes per stored row, padding included: 3 pixels take 1, 3, 9 or 12 bytes at 1, 8, 24 or 32
    // bits, which round up to 4, 4, 12 and 12.
    std::uint32_t stride;  // for a width of 3
};

class BmpSavedLayout : public ::testing::TestWithParam<SavedLayoutCase> {};

TEST_P(BmpSavedLayout, IsABottomUpInfoHeaderFile) {
    const SavedLayoutCase& row = GetParam();
    auto bitmap = makeBitmap(row.format, 3, 2);
    // One white pixel in an otherwise black picture tells the two rows apart in the file.
    bitmap->setPixelColor(0, 1, rgb(255, 255, 255));  // bottom left, white in every table
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* line = bitmap->scanLine(y);
        for (int at = 0; at < bitmap->stride(); ++at) {
            // True for the bytes after the last one that holds pixel data. Formats whose rows have
            // no padding are left unchanged.
            if (at >= (3 * bitsPerPixelOf(row.format) + 7) / 8) {
                line[at] = 0xCD;  // padding the writer must not copy
            }
        }
    }
    TMemoryStream stream;
    bitmap->saveToStream(stream);
    const Bytes& bytes = stream.bytes();

    const std::uint32_t offset = 14 + 40 + 4 * row.tableEntries;
    // Asserted because the checks below index the bytes up to this size. For the 8-bit case it is
    // 1078 + 2 * 4 = 1086.
    ASSERT_EQ(bytes.size(), offset + 2 * row.stride);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(get32(bytes, 2), bytes.size());
    EXPECT_EQ(get32(bytes, 10), offset);
    EXPECT_EQ(get32(bytes, 14), 40u);
    EXPECT_EQ(get32(bytes, 18), 3u);
    EXPECT_EQ(get32(bytes, 22), 2u) << "positive height: bottom row first";
    EXPECT_EQ(get16(bytes, 26), 1u);
    EXPECT_EQ(get16(bytes, 28), static_cast<std::uint32_t>(bitsPerPixelOf(row.format)));
    EXPECT_EQ(get32(bytes, 30), BiRgb);
    EXPECT_EQ(get32(bytes, 34), 2 * row.stride);
    // The count is written out in full, 2 or 256, not as the 0 that would mean the same.
    EXPECT_EQ(get32(bytes, 46), row.tableEntries);
    if (row.tableEntries > 0) {
        const auto& last = bitmap->colorTable().back();
        // Checking the last entry shows both the byte order and that the table is written to its
        // end.
        const std::size_t at = 54 + 4 * (row.tableEntries - 1);
        EXPECT_EQ(
            Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)),
            (Bytes{last.blue, last.green, last.red, 0}));
    }
    // The first stored row is the bottom one, which starts with the white pixel.
    EXPECT_NE(bytes[offset], 0);
    EXPECT_EQ(bytes[offset + row.stride], 0) << "the top row's first pixel is black";
    const std::size_t used = (3 * bitsPerPixelOf(row.format) + 7) / 8;
    // The row checked is the bottom one, whose padding was filled with 0xCD above. At 32 bits the
    // loop has nothing to do.
    for (std::size_t at = used; at < row.stride; ++at) {
        EXPECT_EQ(bytes[offset + at], 0) << "padding byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(, BmpSavedLayout,
                         ::testing::Values(SavedLayoutCase{"bit1", TPixelFormat::pf1bit, 2, 4},
                                           SavedLayoutCase{"bit8", TPixelFormat::pf8bit, 256, 4},
                                           SavedLayoutCase{"bit24", TPixelFormat::pf24bit, 0, 12},
                                           SavedLayoutCase{"bit32", TPixelFormat::pf32bit, 0, 12}),
                         caseName<SavedLayoutCase>);

TEST(BmpSave, OneBitPaddingBitsAreWrittenAsZero) {
    auto bitmap = makeBitmap(TPixelFormat::pf1bit, 3, 1);
    bitmap->scanLine(0)[0] = 0xFF;  // pixels 0-2 white, bits 3-7 padding
    TMemoryStream stream;
    bitmap->saveToStream(stream);
    // The first pixel byte comes after the two headers and two 4-byte table entries, at 62. Three
    // pixels keep the top three bits, 0xE0; the other five bits of the 0xFF must be cleared.
    EXPECT_EQ(stream.bytes()[14 + 40 + 8], 0xE0);
}

TEST(BmpSave, EmptyBitmapRoundTrips) {
    TBitmap empty;
    TMemoryStream stream;
    empty.saveToStream(stream);
    // Just the two headers, 14 + 40 bytes, with neither table nor pixels.
    EXPECT_EQ(stream.bytes().size(), 54u);
    stream.setPosition(0);
    TBitmap loaded;
    // Gives the target a size first, so that being empty afterwards can only come from the load.
    loaded.setSize(2, 2);
    loaded.loadFromStream(stream);
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(loaded.equals(empty));
}

}  // namespace
}  // namespace tarvo::testing
