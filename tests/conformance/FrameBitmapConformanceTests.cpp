// Every frame of every corpus GIF built into its 8-bit frame bitmap and compared with giflib: each pixel
// shows the colour giflib's index has in the frame's colour table, and the mask marks exactly the pixels
// that giflib reads as the transparent index.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>

#include "gif/Extensions.h"
#include "gif/render/FrameBitmap.h"
#include "gif/session/EngineSession.h"
#include "tests/conformance/Corpus.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

// Holds one engine session open from before the first test of the program until after the last.
// The optional delays its construction to SetUp, so nothing of the engine starts during static
// initialisation.
class RendererEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session_.emplace(); }
    void TearDown() override { session_.reset(); }

private:
    std::optional<TGIFEngineSession> session_;
};

// gtest takes ownership of the environment and deletes it, so the pointer must not be deleted
// here. The variable exists to make the registration run before main.
[[maybe_unused]] ::testing::Environment* const rendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new RendererEnvironment);

// Packs the channels as 0xRRGGBB, so that colours compare as one number: (1, 2, 3) gives 0x010203.
// Red and green are widened before the shift.
constexpr std::uint32_t packed(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
}

// The colour of every possible index as giflib's file gives it: black beyond the table.
std::array<std::uint32_t, 256> expectedColors(const std::vector<Rgb>& table) {
    std::array<std::uint32_t, 256> colors{};
    for (std::size_t i = 0; i < table.size() && i < colors.size(); ++i)
        colors[i] = packed(table[i].red, table[i].green, table[i].blue);
    return colors;
}

// Pads to six digits, so 0xFF prints as #0000ff. The width applies to the next output alone, which
// is why it follows the #.
std::string hexColor(std::uint32_t color) {
    std::ostringstream text;
    text << "#" << std::hex << std::setfill('0') << std::setw(6) << color;
    return text.str();
}

// Counts the pixels that differ and describes the first, so that a big frame gives one readable failure.
struct Mismatches {
    std::int64_t count = 0;
    std::string first;

    void note(int x, int y, const std::string& what) {
        if (count++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
    }
};

// Compares the colours shown, not the indices: two indices with the same colour count as equal.
// The raster must hold width times height bytes for the bitmap's size, which the caller checks
// first. A failed ASSERT here leaves this helper, not the test that called it.
void expectColorsMatch(const TBitmap& bitmap, const Bytes& raster, const std::vector<Rgb>& table) {
    ASSERT_EQ(bitmap.colorTable().size(), 256u);
    std::array<std::uint32_t, 256> ours{};
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const TPaletteEntry& entry = bitmap.colorTable()[i];
        ours[i] = packed(entry.red, entry.green, entry.blue);
    }
    const std::array<std::uint32_t, 256> theirs = expectedColors(table);

    Mismatches mismatches;
    const int width = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.scanLine(y);
        // The raster's rows follow one another without padding, so row y starts at y * width; the
        // bitmap's rows are asked for through scanLine instead.
        const std::uint8_t* expected = raster.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            if (ours[row[x]] != theirs[expected[x]])
                mismatches.note(x, y,
                                "index " + std::to_string(row[x]) + " shows " + hexColor(ours[row[x]]) +
                                    ", giflib's index " + std::to_string(expected[x]) + " is " +
                                    hexColor(theirs[expected[x]]));
    }
    EXPECT_EQ(mismatches.count, 0) << "first at " << mismatches.first;
}

// A set bit in the mask stands for a transparent pixel. The size is checked before the loop
// because both the mask and the raster are walked with the given width and height.
void expectMaskMatches(const TBitmap& mask, const Bytes& raster, int width, int height, int transparentIndex) {
    ASSERT_EQ(mask.pixelFormat(), TPixelFormat::pf1bit);
    ASSERT_EQ(mask.width(), width);
    ASSERT_EQ(mask.height(), height);
    Mismatches mismatches;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* bits = mask.scanLine(y);
        const std::uint8_t* expected = raster.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with 0x80 >>
            // 2, which is 0x20.
            const bool set = (bits[x / 8] & (0x80 >> (x % 8))) != 0;
            if (set != (expected[x] == transparentIndex))
                mismatches.note(
                    x, y, std::string(set ? "set" : "clear") + " for giflib's index " + std::to_string(expected[x]));
        }
    }
    EXPECT_EQ(mismatches.count, 0) << "first at " << mismatches.first;
}

class FrameBitmapConformance : public ::testing::TestWithParam<std::string> {};

TEST_P(FrameBitmapConformance, ColorsAndMaskMatchGiflib) {
    const std::vector<std::uint8_t> bytes = readCorpusFile(GetParam());
    TGIFImage image;
    // The plain build: indices as they are, whatever the screen.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfDither);
    loadBytes(image, bytes);
    const GiflibFile reference = giflibSlurp(bytes);
    const std::vector<Rgb> globalColors = colorsOf(reference->SColorMap);

    // Both libraries are indexed by the same frame number below, so different counts must end the
    // test here.
    ASSERT_EQ(image.frames().count(), reference->ImageCount);
    for (int i = 0; i < reference->ImageCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SavedImage& expected = reference->SavedImages[i];
        TGIFSubImage& frame = *image.frames().frame(i);
        const int width = expected.ImageDesc.Width;
        const int height = expected.ImageDesc.Height;
        ASSERT_EQ(frame.width(), width);
        ASSERT_EQ(frame.height(), height);

        // The frame keeps ownership of the bitmap. The pointer is used until the end of this pass,
        // which is one more reason why asking for the mask must leave the same bitmap in place.
        const TBitmap* bitmap = frameBitmapOf(frame);
        ASSERT_NE(bitmap, nullptr);
        const bool masked = hasFrameMask(frame);
        // The mask is made together with the bitmap; asking for it afterwards must not build again.
        EXPECT_EQ(frame.drawing.bitmap.get(), bitmap);
        ASSERT_EQ(bitmap->pixelFormat(), TPixelFormat::pf8bit);
        ASSERT_EQ(bitmap->width(), width);
        ASSERT_EQ(bitmap->height(), height);

        const Bytes raster = rasterOf(expected);
        const std::vector<Rgb> localColors = colorsOf(expected.ImageDesc.ColorMap);
        // A local table replaces the global one entirely; the global one counts where the frame
        // has no local colours.
        const std::vector<Rgb>& table = localColors.empty() ? globalColors : localColors;
        ASSERT_FALSE(table.empty()) << "a frame without local or global colours is not what this test compares";
        expectColorsMatch(*bitmap, raster, table);

        GraphicsControlBlock control{};
        // giflib answers GIF_ERROR for a frame without a graphics control block. The block's
        // transparent colour is then not consulted, and the frame counts as having no transparent
        // index.
        const bool hasControl = DGifSavedExtensionToGCB(reference.get(), i, &control) == GIF_OK;
        const int transparentIndex = hasControl ? control.TransparentColor : NO_TRANSPARENT_COLOR;
        if (transparentIndex == NO_TRANSPARENT_COLOR) {
            EXPECT_FALSE(masked) << "a frame without a transparent index has a mask";
            continue;
        }
        // A transparent index that no pixel has gives no mask: with index 5 and a raster without a
        // 5, hasFrameMask must answer false.
        const bool anyTransparent = std::find(raster.begin(), raster.end(), transparentIndex) != raster.end();
        ASSERT_EQ(masked, anyTransparent) << "transparent index " << transparentIndex;
        if (masked) expectMaskMatches(*frame.drawing.mask, raster, width, height, transparentIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FrameBitmapConformance, ::testing::ValuesIn(corpusGIFs()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

}  // namespace
}  // namespace tarvo::testing
