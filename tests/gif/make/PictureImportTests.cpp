// Other pictures becoming frames: indexed bitmaps as they are, full-colour ones reduced as the image's
// settings ask, and animations made of several pictures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/AnimationMaker.h"
#include "gif/make/PictureImport.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The importer is process-wide; these tests install it once for the whole program.
class ImporterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installGIFPictureImporter(); }
};
// The pointer is there so that registration runs during static initialisation, before the tests
// start. googletest takes ownership of the environment and deletes it, so nothing here may.
const auto* const importerEnvironment = ::testing::AddGlobalTestEnvironment(new ImporterEnvironment);

// A full-colour bitmap of the given size whose pixel (x, y) is colours[y * width + x] (0x00RRGGBB); with
// alpha, the fourth bytes hold alphas instead of 0.
std::unique_ptr<TBitmap> picture(int width, int height, const std::vector<std::uint32_t>& colors,
                                 TPixelFormat format = TPixelFormat::pf24bit,
                                 const std::vector<std::uint8_t>& alphas = {}) {
    // Format and size are set before scanLine is called, because the layout of a row depends on
    // both. A non-empty alpha list also marks the bitmap as having an alpha channel; with an empty
    // one the fourth bytes carry no meaning.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(format);
    bitmap->setAlphaChannel(!alphas.empty());
    bitmap->setSize(width, height);
    // Any format but pf24bit is filled as four bytes a pixel, so pass only pf24bit or pf32bit.
    // Alphas given with pf24bit are not written.
    const int bytes = format == TPixelFormat::pf24bit ? 3 : 4;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Both lists are read without a bounds check: colors needs width * height entries, and
            // so does alphas unless it is empty.
            const std::size_t i = static_cast<std::size_t>(y * width + x);
            const std::uint32_t color = colors[i];
            // Bytes lie in the order blue, green, red, so 0xFF3366 is stored as 66 33 FF.
            row[x * bytes] = static_cast<std::uint8_t>(color);
            row[x * bytes + 1] = static_cast<std::uint8_t>(color >> 8);
            row[x * bytes + 2] = static_cast<std::uint8_t>(color >> 16);
            if (bytes == 4) row[x * bytes + 3] = alphas.empty() ? 0 : alphas[i];
        }
    }
    return bitmap;
}

// Looks up the colour of each pixel in the form 0x00RRGGBB that picture() takes, so what went in
// and what came out compare directly. A transparent pixel gives the colour of its table entry, not
// a mark of its own.
std::vector<std::uint32_t> colorsOf(const TGIFSubImage& frame) {
    // A count of 0 means the frame has no table of its own and draws with the global one in the
    // header.
    const TGIFColorMap& map = frame.colorMap().count() > 0 ? static_cast<const TGIFColorMap&>(frame.colorMap())
                                                           : frame.gifImage()->header().colorMap();
    std::vector<std::uint32_t> colors;
    for (std::int64_t i = 0; i < frame.pixelCount(); ++i) {
        // An entry takes three bytes, so index 2 begins at byte 6. The index is not checked
        // against the table's count.
        const std::uint8_t* entry = map.entries() + 3 * frame.pixels()[i];
        colors.push_back(std::uint32_t(entry[0]) << 16 | std::uint32_t(entry[1]) << 8 | entry[2]);
    }
    return colors;
}

TEST(PictureImport, AnIndexedBitmapKeepsItsColorTableAndIndices) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf8bit);
    bitmap->setSize(3, 2);
    // Entries other than 7 and 200 stay black, so index 0 reads back as colour 0.
    std::vector<TPaletteEntry> table(256);
    table[7] = {10, 20, 30, 0};
    table[200] = {40, 50, 60, 0};
    bitmap->setColorTable(table);
    const std::uint8_t rows[2][3] = {{7, 200, 0}, {200, 7, 7}};
    // Copied row by row, as rows of three bytes may be padded in the bitmap.
    for (int y = 0; y < 2; ++y) std::memcpy(bitmap->scanLine(y), rows[y], 3);

    TGIFImage image;
    image.assign(bitmap.get());
    ASSERT_EQ(image.frames().count(), 1);
    const TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    // All 256 entries come along although the pixels use three: importing neither drops unused
    // colours nor renumbers indices.
    EXPECT_EQ(frame.colorMap().count(), 256);
    EXPECT_THAT(pixelsOf(frame), ElementsAre(7, 200, 0, 200, 7, 7));
    EXPECT_THAT(colorsOf(frame), ElementsAre(0x0A141E, 0x28323C, 0, 0x28323C, 0x0A141E, 0x0A141E));
}

TEST(PictureImport, AOneBitBitmapKeepsItsTwoColors) {
    // The leftmost pixel is the highest bit: 101 gives 1, 0, 1 and 010 gives 0, 1, 0. The five low
    // bits of each byte lie beyond the width of 3 and must be ignored.
    const std::uint8_t rows[2] = {0b10100000, 0b01000000};
    const auto bitmap = TBitmap::monochrome(3, 2, rows, 1);
    TGIFImage image;
    image.addFrame(*bitmap);
    const TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(frame.colorMap().count(), 2);
    EXPECT_THAT(pixelsOf(frame), ElementsAre(1, 0, 1, 0, 1, 0));
    EXPECT_THAT(colorsOf(frame), ElementsAre(0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0));
}

// By default a full-colour picture goes onto the web cube: colours of the cube stay exactly.
TEST(PictureImport, AFullColorPictureIsReducedAsTheSettingsAsk) {
    const std::vector<std::uint32_t> colors = {0x000000, 0xFF3366, 0x99CCFF, 0xFFFFFF};
    TGIFImage image;
    ProgressRecorder progress;
    // Attached before the picture is added, because the conversion reports its progress from
    // within addFrame.
    progress.attachTo(image);
    image.addFrame(*picture(2, 2, colors));
    const TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(frame.colorMap().count(), 216);
    EXPECT_EQ(colorsOf(frame), colors);
    // The cube's index is 36 * red + 6 * green + blue, with levels 0 to 5 in steps of 0x33.
    // 0xFF3366 has levels 5, 1, 2 and becomes 188; 0x99CCFF has 3, 4, 5 and becomes 137; white is
    // the last entry, 215.
    EXPECT_THAT(pixelsOf(frame), ElementsAre(0, 36 * 5 + 6 * 1 + 2, 36 * 3 + 6 * 4 + 5, 215));
    ASSERT_FALSE(progress.events.empty());
    EXPECT_EQ(progress.events.front().message, msg::Converting);
    EXPECT_EQ(progress.events.front().stage, TProgressStage::psStarting);
    EXPECT_EQ(progress.events.back().stage, TProgressStage::psEnding);
    EXPECT_EQ(progress.events.back().percent, 100);

    // An optimised palette of 2^reductionBits colours keeps a picture of at most that many exactly.
    TGIFImage optimized;
    optimized.reductionMethod = 7;
    optimized.reductionBits = 2;
    // Three distinct colours fit into the 2^2 = 4 allowed, so none has to be approximated. None of
    // them lies on the web cube, so the default reduction would have changed them.
    optimized.addFrame(*picture(2, 2, {0x123456, 0x654321, 0x123456, 0xABCDEF}));
    EXPECT_THAT(colorsOf(*optimized.frames().frame(0)), ElementsAre(0x123456, 0x654321, 0x123456, 0xABCDEF));
    EXPECT_LE(optimized.frames().frame(0)->colorMap().count(), 4);
}

TEST(PictureImport, TransparentPixelsOfA32BitPictureGetTheTransparentIndex) {
    TGIFImage image;
    image.reductionMethod = 8;
    image.addFrame(*picture(3, 1, {0xFF0000, 0x00FF00, 0x0000FF}, TPixelFormat::pf32bit, {255, 0, 255}));
    const TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_TRUE(frame.transparent);
    ASSERT_NE(frame.graphicControl, nullptr);
    // The importer chooses the index, so the test reads it back instead of fixing a number.
    // Visible pixels must not share it, or they would vanish with the hidden one.
    const int clear = frame.graphicControl->transparentIndex();
    EXPECT_EQ(frame.pixels()[1], clear);
    EXPECT_NE(frame.pixels()[0], clear);
    EXPECT_NE(frame.pixels()[2], clear);
    // Only the visible pixels are compared; the colour stored for the transparent entry never
    // shows.
    const std::vector<std::uint32_t> colors = colorsOf(frame);
    EXPECT_EQ(colors[0], 0xFF0000u);
    EXPECT_EQ(colors[2], 0x0000FFu);
}

TEST(PictureImport, TheImagesSettingsChooseThePaletteAndKernel) {
    struct Case {
        std::uint8_t method;
        std::int32_t bits;
        std::uint8_t dither;
        TPaletteChoice palette;
        int colors;
        TDitherKernel kernel;
        bool systemColors;
    };
    // Methods 7 and 5 take 2^bits colours: 3 bits give 8 and 4 bits give 16. Method 8 gives 256
    // even when the bits say 3. The dither values 0 to 6 each occur, so every kernel number is
    // tied to its kernel.
    const Case cases[] = {
        {0, 8, 0, TPaletteChoice::Octree, 256, TDitherKernel::None, false},
        {8, 3, 1, TPaletteChoice::Octree, 256, TDitherKernel::FloydSteinberg, false},
        {7, 3, 2, TPaletteChoice::Octree, 8, TDitherKernel::Stucki, false},
        {5, 4, 3, TPaletteChoice::Grey, 16, TDitherKernel::Sierra, false},
        {3, 1, 4, TPaletteChoice::Grey, 2, TDitherKernel::JarvisJudiceNinke, false},
        {4, 8, 5, TPaletteChoice::BlackWhite, 256, TDitherKernel::StevensonArce, false},
        {6, 8, 6, TPaletteChoice::Web, 256, TDitherKernel::Burkes, false},
        {1, 8, 0, TPaletteChoice::Octree, 256, TDitherKernel::None, true},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        image.reductionMethod = c.method;
        image.reductionBits = c.bits;
        image.ditherMethod = c.dither;
        const TImportReduction reduction = importReductionOf(image);
        // The method is converted to int for the message because a uint8_t would print as a
        // character.
        EXPECT_EQ(reduction.systemColors, c.systemColors) << int(c.method);
        // With system colours the palette and colour count are not compared; the dither kernel
        // still is.
        if (!c.systemColors) {
            EXPECT_EQ(reduction.options.palette, c.palette) << int(c.method);
        }
        // The web and black and white palettes have fixed sizes, so a colour count says something
        // only for the octree and grey ones.
        if (c.palette != TPaletteChoice::Web && c.palette != TPaletteChoice::BlackWhite && !c.systemColors) {
            EXPECT_EQ(reduction.options.colors, c.colors) << int(c.method);
        }
        EXPECT_EQ(reduction.options.dither, c.kernel) << int(c.method);
    }
}

TEST(PictureImport, SettingsWithoutACounterpartFailAndAddNothing) {
    struct Case {
        std::uint8_t method;
        std::int32_t bits;
        std::uint8_t dither;
    };
    // Methods 2, 9 and 10 fail whatever the other settings; method 7 fails with 0 or 9 bits;
    // method 6, accepted above, fails here for dither 7, one past the last kernel. All of them
    // give the same message.
    const Case cases[] = {{2, 8, 0}, {9, 8, 0}, {10, 8, 0}, {7, 0, 0}, {7, 9, 0}, {6, 8, 7}};
    const auto bitmap = picture(1, 1, {0x808080});
    for (const Case& c : cases) {
        TGIFImage image;
        image.reductionMethod = c.method;
        image.reductionBits = c.bits;
        image.ditherMethod = c.dither;
        EXPECT_THAT([&] { image.addFrame(*bitmap); }, ThrowsMessage<GIFException>(StrEq(msg::InvalidReductionMethod)))
            << int(c.method) << " " << c.bits << " " << int(c.dither);
        // The failure must leave no half-made frame behind.
        EXPECT_TRUE(image.empty());
    }
}

TEST(PictureImport, AnEmptyPictureFails) {
    TGIFImage image;
    // A bitmap that was never given a size has no pixels to convert.
    const TBitmap empty;
    EXPECT_THAT([&] { image.addFrame(empty); }, ThrowsMessage<GIFException>(StrEq(msg::ImageIsEmpty)));
    EXPECT_TRUE(image.empty());
}

// Assigning a picture replaces whatever the image held by that one frame.
TEST(PictureImport, AssigningAPictureReplacesTheFrames) {
    TGIFImage image;
    image.addFrame(*picture(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFF)));
    image.addFrame(*picture(4, 4, std::vector<std::uint32_t>(16, 0x000000)));
    // The bitmap is a temporary that dies at the end of this statement, so the colours checked
    // below must come from data the image holds itself. The sizes differ as well, 4 x 4 before and
    // 2 x 1 now.
    image.assign(picture(2, 1, {0x000000, 0xFFFFFF}).get());
    EXPECT_EQ(image.frames().count(), 1);
    EXPECT_THAT(colorsOf(*image.frames().frame(0)), ElementsAre(0x000000, 0xFFFFFF));
}

// --- animations of several pictures

TEST(AnimationMaker, PicturesShareOneGlobalTableWithDelaysAndLooping) {
    TAnimationSettings settings;
    // Delays count hundredths of a second, so 25 shows each picture for a quarter of a second.
    settings.delay = 25;
    settings.loops = 3;
    settings.reduction.dither = TDitherKernel::None;
    const auto red = picture(2, 2, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF});
    const auto green = picture(2, 2, {0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF});
    TGIFImage image;
    makeAnimation(image, {red.get(), green.get()}, settings);

    ASSERT_EQ(image.frames().count(), 2);
    // Red, blue and green: the blue that both pictures use is stored once, so the table has to be
    // built with both pictures in view.
    EXPECT_EQ(image.header().colorMap().count(), 3);
    EXPECT_EQ(image.width(), 2);
    EXPECT_EQ(image.height(), 2);
    for (int i = 0; i < 2; ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        EXPECT_EQ(frame.colorMap().count(), 0);
        ASSERT_NE(frame.graphicControl, nullptr);
        EXPECT_EQ(frame.graphicControl->delay(), 25);
        // Disposal 1 leaves the frame on the screen. The second frame relies on that, since it
        // leaves out the blue row it shares with the first.
        EXPECT_EQ(frame.graphicControl->disposal(), 1);
    }
    EXPECT_THAT(colorsOf(*image.frames().frame(0)), ElementsAre(0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF));
    // The second draws only the row that changed, and keeps the rest.
    EXPECT_EQ(image.frames().frame(1)->boundsRect(), (TRect{0, 0, 2, 1}));
    // The rectangle ends before its right and bottom edges, so the frame is 2 wide and 1 high and
    // holds just the two green pixels.
    EXPECT_THAT(colorsOf(*image.frames().frame(1)), ElementsAre(0x00FF00, 0x00FF00));
    // Looping belongs to the whole animation, yet it is stored as the first extension of frame 0.
    // With another extension in that place the cast gives null, and the assertion stops the test
    // before loops is read.
    const auto* looping = dynamic_cast<const TGIFAppExtNSLoop*>(image.frames().frame(0)->extensions().extension(0));
    ASSERT_NE(looping, nullptr);
    EXPECT_EQ(looping->loops, 3);
}

TEST(AnimationMaker, AFrameWithTransparentPixelsRestoresToBackground) {
    TAnimationSettings settings;
    const auto opaque = picture(2, 1, {0xFF0000, 0x00FF00}, TPixelFormat::pf32bit, {255, 255});
    const auto holed = picture(2, 1, {0xFF0000, 0x00FF00}, TPixelFormat::pf32bit, {255, 0});
    TGIFImage image;
    makeAnimation(image, {opaque.get(), holed.get()}, settings);
    EXPECT_EQ(image.frames().frame(0)->graphicControl->disposal(), 1);
    const TGIFSubImage& frame = *image.frames().frame(1);
    EXPECT_TRUE(frame.transparent);
    // Disposal 2 clears the frame's area once it has been shown, so its visible pixels cannot show
    // through holes in a frame drawn after it. The opaque frame keeps disposal 1.
    EXPECT_EQ(frame.graphicControl->disposal(), 2);
    EXPECT_EQ(frame.pixels()[1], frame.graphicControl->transparentIndex());
    // The frame draws with the shared global table, so its transparent index needs a real entry
    // there.
    EXPECT_LT(frame.graphicControl->transparentIndex(), image.header().colorMap().count());
}

// The indices go straight into the frame, whose new pixels are all 0: a picture with nothing visible must
// still have every one of them made transparent, and the transparent entry comes after the shared colours.
TEST(AnimationMaker, APictureWithNothingVisibleIsTransparentThroughout) {
    const auto opaque = picture(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00, 0x0000FF},
                                TPixelFormat::pf32bit, std::vector<std::uint8_t>(6, 255));
    // The hidden pixels carry the same red as visible ones in the first picture. Only their alpha
    // of 0 sets them apart, and matching them by colour would give them red's index.
    const auto hidden =
        picture(3, 2, std::vector<std::uint32_t>(6, 0xFF0000), TPixelFormat::pf32bit, std::vector<std::uint8_t>(6, 0));
    TGIFImage image;
    makeAnimation(image, {opaque.get(), hidden.get()}, {});
    const TGIFSubImage& frame = *image.frames().frame(1);
    ASSERT_TRUE(frame.transparent);
    // Red, green and blue take entries 0 to 2, so the transparent entry is 3.
    EXPECT_EQ(frame.graphicControl->transparentIndex(), 3);
    // Six pixels are expected, so the frame must keep its full 3 x 2 size. One left at its initial
    // 0 would draw in a shared colour.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.pixels(), frame.pixels() + frame.pixelCount()),
              std::vector<std::uint8_t>(6, 3));
    EXPECT_EQ(colorsOf(*image.frames().frame(0)),
              (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000, 0x00FF00, 0x0000FF}));
}

TEST(AnimationMaker, PicturesOfOtherSizesOrNoneFail) {
    const auto small = picture(2, 2, std::vector<std::uint32_t>(4, 0));
    // Only the width differs; equal heights are not enough.
    const auto wide = picture(3, 2, std::vector<std::uint32_t>(6, 0));
    TGIFImage image;
    EXPECT_THAT(
        [&] {
            makeAnimation(image, {small.get(), wide.get()}, {});
        },
        ThrowsMessage<GIFException>(StrEq(msg::PictureSizesDiffer)));
    // An empty list of pictures gives the same message as a bitmap without pixels.
    EXPECT_THAT([&] { makeAnimation(image, {}, {}); }, ThrowsMessage<GIFException>(StrEq(msg::ImageIsEmpty)));
}

}  // namespace
}  // namespace tarvo::testing
