// The device-independent bitmap that carries a frame's pixels into a bitmap: its exact bytes, its rows
// and its errors.

#include <gtest/gtest.h>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/render/DIBWriter.h"
#include "platform/core/Streams.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// Keeps the BMP it is loaded from, then loads it as any bitmap would.
class CapturingBitmap : public TBitmap {
public:
    // The writer's handOver reaches this override through the TBitmap it was given. It copies
    // everything from the current position to the end, then rewinds, because the base class would
    // otherwise start reading at the end of the stream.
    void loadFromStream(TStream& stream) override {
        // The BMP is taken to begin at the current position, not at 0, so offsets into captured
        // count from its own first byte.
        const std::int64_t start = stream.position();
        captured.resize(static_cast<std::size_t>(stream.size() - start));
        stream.read(captured.data(), static_cast<std::int64_t>(captured.size()));
        stream.setPosition(start);
        TBitmap::loadFromStream(stream);
    }
    // Puts four bytes together lowest first, whatever the byte order of the machine: 0x72, 0x04,
    // 0, 0 give 1138. The top byte is made unsigned before its shift, since a byte is promoted to
    // int and a value of 128 or more shifted by 24 would not fit. The caller keeps offset + 3
    // inside captured.
    std::uint32_t longAt(std::size_t offset) const {
        return captured[offset] | (captured[offset + 1] << 8) | (captured[offset + 2] << 16) |
               (std::uint32_t(captured[offset + 3]) << 24);
    }
    std::uint16_t wordAt(std::size_t offset) const {
        return static_cast<std::uint16_t>(captured[offset] | (captured[offset + 1] << 8));
    }

    // Empty until a load takes place, so the layout tests read it only after handOver.
    Bytes captured;
};

// Entries are red, green, blue and a fourth byte. That byte is deliberately not zero here: the
// colour table is expected to hold 0 in its place, which shows that it is not copied along.
PalettePtr twoColors() {
    return std::make_unique<TPalette>(std::vector<TPaletteEntry>{{10, 20, 30, 4}, {40, 50, 60, 4}});
}

// Writes rows 0..height-1 filled with 1, 2, 3, ... and hands the DIB over.
void writeNumberedRows(TDIBWriter& writer, int width, int height, int bytesPerPixel) {
    // Numbering from 1 keeps written rows apart from zero bytes. Only width * bytesPerPixel bytes
    // are filled, so the padding at the end of a row is left as the writer made it.
    for (int y = 0; y < height; ++y)
        std::fill_n(writer.rowAddress(y), width * bytesPerPixel, static_cast<std::uint8_t>(y + 1));
    // The rows must be complete by now, as this is the step that loads the DIB into the target.
    writer.handOver();
}

TEST(DIBWriter, EightBitLayoutHasTheFileHeaderInfoHeaderFullColorTableAndBottomUpRows) {
    CapturingBitmap bitmap;
    const PalettePtr palette = twoColors();
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 17, 3, palette.get());
    writeNumberedRows(writer, 17, 3, 1);
    const Bytes& dib = bitmap.captured;

    const std::size_t stride = 20;  // 17 bytes rounded up to 32 bits
    // 1064 is the 40-byte info header plus 256 table entries of 4 bytes, written in full although
    // the palette has two. With the 14-byte file header and 60 bytes of rows the total is 1138.
    ASSERT_EQ(dib.size(), 14 + 1064 + stride * 3);
    EXPECT_EQ(dib[0], 'B');
    EXPECT_EQ(dib[1], 'M');
    EXPECT_EQ(bitmap.longAt(2), dib.size()) << "file size";
    EXPECT_EQ(bitmap.longAt(6), 0u) << "reserved words";
    EXPECT_EQ(bitmap.longAt(10), 14u + 1064u) << "offset of the pixels";

    // The size selects the reader below: 4 for longAt, 2 for wordAt.
    struct Field {
        const char* name;
        std::size_t offset;
        int size;
        std::uint32_t expected;
    };
    // clang-format off
    const Field fields[] = {
        {"header size", 14, 4, 40},     {"width", 18, 4, 17},           {"height (bottom-up)", 22, 4, 3},
        {"planes", 26, 2, 1},           {"bits per pixel", 28, 2, 8},   {"compression", 30, 4, 0},
        {"image size", 34, 4, 0},       {"x resolution", 38, 4, 0},     {"y resolution", 42, 4, 0},
        {"colours used", 46, 4, 256},   {"important colours", 50, 4, 2},
    };
    // clang-format on
    for (const Field& field : fields)
        EXPECT_EQ(field.size == 4 ? bitmap.longAt(field.offset) : bitmap.wordAt(field.offset), field.expected)
            << field.name;

    // Blue, green, red, 0 for the palette's two entries; the other 254 entries are zero.
    const Bytes table(dib.begin() + 54, dib.begin() + 54 + 1024);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 8), (Bytes{30, 20, 10, 0, 60, 50, 40, 0}));
    EXPECT_TRUE(std::all_of(table.begin() + 8, table.end(), [](std::uint8_t byte) { return byte == 0; }));

    // Row 0 (top) lies last; each row is padded to the stride.
    const std::size_t pixels = 14 + 1064;
    for (int stored = 0; stored < 3; ++stored) {
        // The first stored row is the bottom one, y = 2, which was filled with 3; the last stored
        // is the top one, filled with 1.
        const std::uint8_t expectedRow = static_cast<std::uint8_t>(3 - stored);
        EXPECT_EQ(dib[pixels + stride * std::size_t(stored)], expectedRow) << "stored row " << stored;
        // Byte 16 is the last pixel of a 17-pixel row. Bytes 17 to 19 are padding and are not
        // compared.
        EXPECT_EQ(dib[pixels + stride * std::size_t(stored) + 16], expectedRow) << "stored row " << stored;
    }
}

TEST(DIBWriter, TwentyFourBitLayoutHasNoColorTable) {
    CapturingBitmap bitmap;
    TDIBWriter writer(bitmap, TPixelFormat::pf24bit, 5, 2, nullptr);
    writeNumberedRows(writer, 5, 2, 3);
    ASSERT_EQ(bitmap.captured.size(), 14u + 40u + 16u * 2u);  // 15 bytes a row, padded to 16
    // Without a table the pixels follow the two headers directly: 14 + 40.
    EXPECT_EQ(bitmap.longAt(10), 54u);
    EXPECT_EQ(bitmap.wordAt(28), 24u);
    EXPECT_EQ(bitmap.longAt(46), 0u) << "colours used";
    EXPECT_EQ(bitmap.longAt(50), 0u) << "important colours";
    EXPECT_EQ(bitmap.pixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(bitmap.pixelColor(0, 0), rgb(1, 1, 1));
    // The last pixel of the bottom row, so the padding byte after row 1 in the stream must have
    // been skipped correctly for row 0 to be read too.
    EXPECT_EQ(bitmap.pixelColor(4, 1), rgb(2, 2, 2));
}

struct StrideCase {
    const char* name;
    TPixelFormat format;
    int width;
    // In bytes, padding included: five 24-bit pixels take 15 bytes and a stride of 16.
    int stride;
};

class DIBWriterStride : public ::testing::TestWithParam<StrideCase> {};

TEST_P(DIBWriterStride, RowsArePaddedTo32Bits) {
    const StrideCase& row = GetParam();
    TBitmap bitmap;
    // Two rows are the fewest between which a distance can be measured. The layout is settled by
    // the constructor, so nothing needs to be handed over.
    TDIBWriter writer(bitmap, row.format, row.width, 2, nullptr);
    EXPECT_EQ(writer.stride(), row.stride);
    // The difference is positive because rows are stored bottom up: going down the picture means
    // going back in memory.
    EXPECT_EQ(writer.rowAddress(0) - writer.rowAddress(1), row.stride) << "row 0 lies one stride above row 1";
}

// The 8-bit widths 4 and 5 sit on either side of a boundary, 4 bytes needing no padding and 5
// growing to 8. At 24 bits, widths 1, 2, 3 and 5 need 1, 2, 3 and 1 bytes of padding.
INSTANTIATE_TEST_SUITE_P(Widths, DIBWriterStride,
                         ::testing::Values(StrideCase{"w1_8bit", TPixelFormat::pf8bit, 1, 4},
                                           StrideCase{"w4_8bit", TPixelFormat::pf8bit, 4, 4},
                                           StrideCase{"w5_8bit", TPixelFormat::pf8bit, 5, 8},
                                           StrideCase{"w17_8bit", TPixelFormat::pf8bit, 17, 20},
                                           StrideCase{"w1_24bit", TPixelFormat::pf24bit, 1, 4},
                                           StrideCase{"w2_24bit", TPixelFormat::pf24bit, 2, 8},
                                           StrideCase{"w3_24bit", TPixelFormat::pf24bit, 3, 12},
                                           StrideCase{"w5_24bit", TPixelFormat::pf24bit, 5, 16}),
                         caseName<StrideCase>);

TEST(DIBWriter, HandsOverAnEightBitBitmapWithThePalettesColorsThenBlack) {
    TBitmap bitmap;
    const PalettePtr palette = twoColors();
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 3, 2, palette.get());
    // Index 7 lies beyond the two palette entries on purpose.
    const Bytes top{0, 1, 7};
    std::copy(top.begin(), top.end(), writer.rowAddress(0));
    std::fill_n(writer.rowAddress(1), 3, std::uint8_t{1});
    writer.handOver();

    ASSERT_EQ(bitmap.pixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(bitmap.width(), 3);
    ASSERT_EQ(bitmap.height(), 2);
    // The index 7 arrives unchanged instead of being clamped to the palette, and the padding byte
    // of each 4-byte row does not show up among the pixels.
    EXPECT_EQ(indicesOf(bitmap), (Bytes{0, 1, 7, 1, 1, 1}));
    EXPECT_EQ(bitmap.pixelColor(0, 0), rgb(10, 20, 30));
    EXPECT_EQ(bitmap.pixelColor(1, 0), rgb(40, 50, 60));
    EXPECT_EQ(bitmap.pixelColor(2, 0), rgb(0, 0, 0)) << "an index beyond the palette shows black";
}

TEST(DIBWriter, ATargetIsLeftAloneUntilTheHandOver) {
    TBitmap bitmap;
    {
        // The inner block destroys the writer before the check, so the test also covers a
        // destructor that might hand over by itself.
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 4, 4, nullptr);
        std::fill_n(writer.rowAddress(0), 4, std::uint8_t{9});
    }
    EXPECT_TRUE(bitmap.empty()) << "a build that fails must not leave half a picture behind";
}

struct WriterErrorCase {
    const char* name;
    TPixelFormat format;
    int width;
    int height;
    const char* message;
};

class DIBWriterCreation : public ::testing::TestWithParam<WriterErrorCase> {};

TEST_P(DIBWriterCreation, RefusesWhatItCannotBuild) {
    const WriterErrorCase& row = GetParam();
    TBitmap bitmap;
    // The constructor itself must throw, before any row is asked for.
    EXPECT_EQ(errorOf<GIFException>([&] { TDIBWriter writer(bitmap, row.format, row.width, row.height, nullptr); }),
              row.message);
}

// Each row breaks a single rule: the refused formats come with a good size and the refused sizes
// with a supported format. The expected message therefore does not depend on which check runs
// first.
INSTANTIATE_TEST_SUITE_P(
    Errors, DIBWriterCreation,
    ::testing::Values(WriterErrorCase{"one_bit", TPixelFormat::pf1bit, 4, 4, msg::UnsupportedPixelFormat},
                      WriterErrorCase{"thirty_two_bits", TPixelFormat::pf32bit, 4, 4, msg::UnsupportedPixelFormat},
                      WriterErrorCase{"zero_width", TPixelFormat::pf8bit, 0, 4, msg::InvalidImageDimensions},
                      WriterErrorCase{"zero_height", TPixelFormat::pf24bit, 4, 0, msg::InvalidImageDimensions},
                      WriterErrorCase{"negative_width", TPixelFormat::pf8bit, -3, 4, msg::InvalidImageDimensions}),
    caseName<WriterErrorCase>);

TEST(DIBWriter, ARowOutsideTheDIBIsAnInvalidGraphicOperation) {
    TBitmap bitmap;
    TDIBWriter writer(bitmap, TPixelFormat::pf8bit, 4, 3, nullptr);
    // With height 3 the valid rows are 0 to 2, so -1 and 3 are the nearest misses on either side.
    // The error is EInvalidGraphicOperation, not the GIFException that the constructor throws.
    for (int row : {-1, 3, 1000})
        EXPECT_EQ(errorOf<EInvalidGraphicOperation>([&] { writer.rowAddress(row); }), msg::ScanLineOutOfRange)
            << "row " << row;
    // The last valid row is still available after the refusals.
    EXPECT_NE(writer.rowAddress(2), nullptr);
}

}  // namespace
}  // namespace tarvo::testing
