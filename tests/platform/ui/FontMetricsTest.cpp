// A line's height read from the font file's tables, against what the font renderer measures, and the ways a
// font file can be wrong.

#include "platform/ui/FontMetrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/ui/Application.h"
#include "platform/ui/Display.h"
#include "platform/ui/FontRenderer.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::PrintTo;

// A font file from named pieces: the table directory, then each table's bytes in order.
class FontFileBuilder {
public:
    // The array of 5 admits only literals of four letters and their closing zero; the stored
    // string drops the zero, leaving the four bytes that a directory record has room for.
    FontFileBuilder& table(const char (&tag)[5], std::vector<std::uint8_t> bytes) {
        tables_.push_back({tag, std::move(bytes)});
        return *this;
    }
    // The tables of a font with these vertical metrics, 'head' cut to keepHead bytes when asked.
    static FontFileBuilder withMetrics(int unitsPerEm, int ascender, int descender, std::size_t keepHead = 54) {
        std::vector<std::uint8_t> head(54);
        // The em square takes bytes 18 and 19, so it is written while the table has its full
        // length; cutting first could put the write past the end. A keepHead of 19 then leaves
        // just the first of its two bytes.
        put16(head, 18, unitsPerEm);
        head.resize(keepHead);
        std::vector<std::uint8_t> hhea(36);
        put16(hhea, 4, ascender);
        put16(hhea, 6, descender);
        FontFileBuilder builder;
        builder.table("head", head).table("hhea", hhea);
        return builder;
    }

    // Lays out a 12-byte header, one 16-byte record for each table, then the contents without
    // padding. With the two tables of withMetrics, 'head' starts at 12 + 32 = 44 and 'hhea' at 44
    // + 54 = 98.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> bytes(12);
        put32(bytes, 0, 0x00010000);  // TrueType outlines
        put16(bytes, 4, static_cast<int>(tables_.size()));
        // Offsets count from the start of the file, so the first content lies behind the whole
        // directory, whose size must be known before any record is written.
        std::size_t offset = 12 + 16 * tables_.size();
        for (const auto& [tag, content] : tables_) {
            const std::size_t record = bytes.size();
            // Growing the vector fills the record with zeros, and its checksum, bytes 4 to 7, is
            // left that way. The record is kept as an index because growing may move the bytes and
            // invalidate iterators.
            bytes.resize(record + 16);
            std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(record));
            put32(bytes, record + 8, static_cast<std::uint32_t>(offset));
            put32(bytes, record + 12, static_cast<std::uint32_t>(content.size()));
            offset += content.size();
        }
        for (const auto& table : tables_) bytes.insert(bytes.end(), table.second.begin(), table.second.end());
        return bytes;
    }

private:
    // Font files store the most significant byte first. A negative value keeps its two's
    // complement bits: -483 becomes FE 1D.
    static void put16(std::vector<std::uint8_t>& bytes, std::size_t at, int value) {
        bytes[at] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    }
    static void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
        put16(bytes, at, static_cast<int>(value >> 16));
        put16(bytes, at + 2, static_cast<int>(value & 0xFFFF));
    }

    // A vector keeps the order of the table calls, which decides the order of both the records and
    // the contents.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables_;
};

// The descender lies below the baseline and is negative, so this also checks that the reader
// treats the field as signed.
TEST(FontMetrics, ReadsTheEmSquareAscenderAndDescender) {
    TMemoryStream font(FontFileBuilder::withMetrics(2048, 1901, -483).bytes());
    EXPECT_EQ(readFontVerticalMetrics(font), (TFontVerticalMetrics{2048, 1901, -483}));
}

TEST(FontMetrics, ALineIsAscenderToDescenderRoundedUpToWholePixels) {
    const TFontVerticalMetrics metrics{1000, 800, -200};
    // 1000 units at 10 pixels per em are exactly 10 pixels; rounding up must not add one to a
    // whole result.
    EXPECT_EQ(lineHeight(metrics, 10), 10);
    EXPECT_EQ(lineHeight(metrics, 11), 11);
    const TFontVerticalMetrics uneven{2048, 1901, -483};
    // The sum is rounded, not its parts: 1901 units come to 10.2 pixels and 483 to 2.6, which
    // rounded up separately would make 11 + 3 = 14.
    EXPECT_EQ(lineHeight(uneven, 11), 13) << "2384 units at 11/2048 are 12.8 pixels";
}

// The platform's own font at every size a form is likely to ask for: the height read from its tables is the
// one the font renderer measures for the scaling rule's "0", so leaving the renderer unloaded changes nothing.
TEST(FontMetrics, TheLineHeightIsWhatTheFontRendererMeasuresForTheDigitZero) {
    const std::string file = fontFileFor("MS Sans Serif");
    TFileStream stream(file);
    const TFontVerticalMetrics metrics = readFontVerticalMetrics(stream);
    const TFontRenderer& fonts = fontRenderer();
    for (int pixels = 4; pixels <= 96; ++pixels) {
        // The font belongs to one pass of the loop, so none is still open when the renderer is
        // unloaded below.
        sdl::FontPtr font(fonts.openFont(file.c_str(), pixels));
        ASSERT_NE(font, nullptr) << pixels;
        int width = 0;
        int height = 0;
        ASSERT_EQ(fonts.sizeUTF8(font.get(), "0", &width, &height), 0);
        EXPECT_EQ(lineHeight(metrics, pixels), height) << "at " << pixels << " pixels per em";
    }
    // There is no application here whose end would unload the renderer, and the next test expects
    // to find it unloaded.
    unloadFontRenderer();
}

TEST(FontMetrics, TheSystemDisplayMeasuresTheFormsTextWithoutTheFontRenderer) {
    TApplication application;
    EXPECT_EQ(display().textHeight({"MS Sans Serif", -11, clWindowText}, "0"), 13);
    // Checked after measuring, so that a renderer loaded on the way to the 13 pixels would be
    // noticed.
    EXPECT_FALSE(testing::fontRendererLoaded());
}

struct BrokenFont {
    const char* name;
    FontFileBuilder tables;
    // The first problem found is the one reported. The 'head' table in NoHhea is all zeros, so its
    // em square is 0 too, yet the missing 'hhea' is what gets named.
    const char* message;
};

class BrokenFonts : public ::testing::TestWithParam<BrokenFont> {};

TEST_P(BrokenFonts, RaiseWhatIsWrong) {
    TMemoryStream font(GetParam().tables.bytes());
    try {
        readFontVerticalMetrics(font);
        // FAIL leaves the test, so a reader that returns normally cannot pass; an exception of
        // another type is not caught here and fails the test as well.
        FAIL() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFonts,
    ::testing::Values(
        BrokenFont{"NoTables", FontFileBuilder(), "Invalid font file: no 'head' table"},
        BrokenFont{"NoHhea", FontFileBuilder().table("head", std::vector<std::uint8_t>(54)),
                   "Invalid font file: no 'hhea' table"},
        BrokenFont{"HeadCutShort", FontFileBuilder::withMetrics(2048, 1901, -483, 19),
                   "Invalid font file: the 'head' table is cut short"},
        BrokenFont{"EmptyEmSquare", FontFileBuilder::withMetrics(0, 1901, -483),
                   "Invalid font file: an em square of 0 units"}),
    testing::caseName<BrokenFont>);
// clang-format on

TEST(FontMetrics, AFileShorterThanItsDirectoryIsCutShort) {
    // The six bytes announce 3 tables but stop inside the 12-byte header, before the first record.
    TMemoryStream font(std::vector<std::uint8_t>{0, 1, 0, 0, 0, 3});
    try {
        readFontVerticalMetrics(font);
        FAIL() << "no error";
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(error.message(), "Invalid font file: the table directory is cut short");
    }
}

}  // namespace
}  // namespace tarvo
