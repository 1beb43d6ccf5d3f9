// Files the reader takes but that cannot be written as the model holds them: saved, they must load back
// into the pictures the engine composed of them, and giflib, a decoder that is not ours, must read what
// was written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/render/PaintedFrames.h"
#include "platform/core/Streams.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

const std::vector<Rgb> twoColors{{200, 10, 10}, {10, 200, 10}};

// One composed picture: the frame painted, its delay and the picture over a background.
struct Composed {
    int frame = 0;
    int delay = 0;
    Bytes picture;
};

// A pass over the image over the background, every paint kept.
std::vector<Composed> composedOver(TGIFImage& image, TColor background) {
    std::vector<Composed> paints;
    image.releaseCompositeBitmap();
    ComposeOptions options;
    options.background = background;
    composeFrames(image, options, [&](const ComposedFrame& composed) {
        paints.push_back({composed.index, composed.played.delay, composed.rgb});
    });
    return paints;
}

Bytes savedBytesOf(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

// Loads, saves and loads back what was written, without a warning on the second load.
struct RoundTrip {
    TGIFImage original;
    TGIFImage reloaded;
    Bytes written;

    explicit RoundTrip(const Bytes& file) {
        loadGif(original, file);
        written = savedBytesOf(original);
        WarningRecorder warnings(reloaded);
        loadGif(reloaded, written);
        EXPECT_TRUE(warnings.messages().empty()) << warnings.messages().front();
    }
};

void expectSamePictures(const std::vector<Composed>& expected, const std::vector<Composed>& actual) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("paint " + std::to_string(i));
        EXPECT_EQ(actual[i].delay, expected[i].delay);
        EXPECT_EQ(actual[i].picture, expected[i].picture);
    }
}

// giflib's colour of every pixel of an image, as red, green, blue (a transparent pixel as none of them).
std::vector<int> giflibColors(const GifFileType& file, int image) {
    const SavedImage& saved = file.SavedImages[image];
    const ColorMapObject* map = saved.ImageDesc.ColorMap ? saved.ImageDesc.ColorMap : file.SColorMap;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&file), image, &control);
    std::vector<int> colors;
    for (const std::uint8_t index : rasterOf(saved)) {
        if (index == control.TransparentColor) {
            colors.push_back(-1);
            continue;
        }
        EXPECT_LT(index, map->ColorCount) << "giflib meets an index outside the table";
        const GifColorType& color = map->Colors[index % map->ColorCount];
        colors.push_back(color.Red << 16 | color.Green << 8 | color.Blue);
    }
    return colors;
}

struct SavedCase {
    const char* name;
    Bytes file;
};

std::vector<SavedCase> savedCases() {
    // The first frame covers the screen in both colours, so that what the second leaves transparent shows.
    const auto firstFrame = [](GifBuilder& gif) -> GifBuilder& {
        return gif.graphicControl({.delay = 10}).image(0, 0, 4, 4).pixels(pattern(16));
    };
    GifBuilder globalBeyond;
    globalBeyond.header().screen(4, 4).globalColors(twoColors);
    firstFrame(globalBeyond)
        .graphicControl({.delay = 20, .transparentIndex = 5})
        .image(1, 1, 2, 2)
        .pixels(Bytes{5, 0, 1, 5})
        .trailer();
    GifBuilder localBeyond;
    localBeyond.header().screen(4, 4).globalColors(fourColors);
    firstFrame(localBeyond)
        .graphicControl({.delay = 20, .transparentIndex = 3})
        .image(1, 1, 2, 2)
        .localColors(twoColors)
        .pixels(Bytes{3, 0, 1, 3})
        .trailer();
    // Pixels beyond the table, transparent or not: drawing shows the others black.
    GifBuilder beyondWithStrayPixels;
    beyondWithStrayPixels.header().screen(4, 4).globalColors(twoColors);
    firstFrame(beyondWithStrayPixels)
        .graphicControl({.delay = 20, .transparentIndex = 2})
        .image(0, 0, 2, 2)
        .pixels(Bytes{2, 3, 1, 2})
        .trailer();
    // No global table; the second frame has no table of its own and is drawn in the first frame's colours.
    GifBuilder borrowed;
    borrowed.header()
        .screen(4, 4)
        .graphicControl({.delay = 10})
        .image(0, 0, 4, 4)
        .localColors(fourColors)
        .pixels(pattern(16))
        .graphicControl({.delay = 20, .transparentIndex = 1})
        .image(1, 1, 2, 2)
        .pixels(Bytes{0, 1, 2, 3})
        .trailer();
    return {{"TransparentIndexBeyondTheGlobalTable", globalBeyond.bytes()},
            {"TransparentIndexBeyondTheLocalTable", localBeyond.bytes()},
            {"TransparentIndexAndPixelsBeyondTheTable", beyondWithStrayPixels.bytes()},
            {"FrameWithoutATableDrawnInFrameZerosColours", borrowed.bytes()}};
}

class SavedPictures : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedPictures, LoadBackIntoThePicturesTheEngineComposed) {
    RoundTrip trip(GetParam().file);
    for (const TColor background : {rgb(0x80, 0x80, 0x80), rgb(0x10, 0x90, 0x88)})
        expectSamePictures(composedOver(trip.original, background), composedOver(trip.reloaded, background));
}

TEST_P(SavedPictures, GiflibReadsTheSavedFileAsTheEngineDrawsIt) {
    RoundTrip trip(GetParam().file);
    const GiflibFile file = giflibSlurp(trip.written);
    ASSERT_EQ(file->ImageCount, trip.reloaded.frames().count());
    for (int i = 0; i < file->ImageCount; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        TGIFSubImage& frame = *trip.original.frames().frame(i);
        std::vector<int> drawn;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const std::uint8_t index = frame.pixel(x, y);
                const TGIFColorMap& colors = trip.reloaded.frames().frame(i)->activeColorMap();
                if (frame.transparent && index == frame.graphicControl->transparentIndex()) {
                    drawn.push_back(-1);
                } else if (index >= colors.count()) {
                    drawn.push_back(0);  // black, as drawing shows an index beyond the table
                } else {
                    const std::uint8_t* entry = colors.entries() + 3 * index;
                    drawn.push_back(entry[0] << 16 | entry[1] << 8 | entry[2]);
                }
            }
        }
        EXPECT_EQ(giflibColors(*file, i), drawn);
    }
}

INSTANTIATE_TEST_SUITE_P(, SavedPictures, ::testing::ValuesIn(savedCases()), caseName<SavedCase>);

// The model keeps its tables as they were: only what is written holds the transparent index.
TEST(SavedPicturesModel, SavingPadsTheWrittenTableNotTheModel) {
    RoundTrip trip(savedCases()[0].file);
    EXPECT_EQ(trip.original.header().colorMap().count(), 2);
    EXPECT_EQ(trip.reloaded.header().colorMap().count(), 8);
    EXPECT_EQ(Bytes(trip.written.begin() + 13, trip.written.begin() + 13 + 24),
              (Bytes{200, 10, 10, 10, 200, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SavedPicturesModel, FrameZerosTableIsWrittenAsTheGlobalOneAndTheLocalTablesStay) {
    RoundTrip trip(savedCases()[3].file);
    EXPECT_EQ(trip.original.header().colorMap().count(), 0);
    EXPECT_EQ(entriesOf(trip.reloaded.header().colorMap()), entriesOf(trip.original.frames().frame(0)->colorMap()));
    EXPECT_EQ(entriesOf(trip.reloaded.frames().frame(0)->colorMap()),
              entriesOf(trip.original.frames().frame(0)->colorMap()));
    EXPECT_EQ(trip.reloaded.frames().frame(1)->colorMap().count(), 0);
}

// A frame of width 0 on a screen of width 0 keeps no area, and drawing ends a pass at it. giflib refuses a
// descriptor without an area, and other decoders draw nothing for it and wait its delay; the frame is
// written as one transparent pixel with its delay, which every decoder reads as such. Played again, the
// engine shows what it showed, then waits the frame's delay on an unchanged picture, and goes on to the
// frames after it, as other decoders do with the original.
TEST(SavedPicturesModel, AFrameWithoutAnAreaBeforeAnImageBecomesOneTransparentPixelWithItsDelay) {
    GifBuilder gif;
    gif.header()
        .screen(0, 0)
        .globalColors(fourColors)
        .graphicControl({.delay = 10})
        .image(0, 0, 4, 4)
        .pixels(pattern(16))
        .graphicControl({.disposal = 2, .delay = 35})
        .image(2, 3, 0, 2)
        .pixels(Bytes{})
        .graphicControl({.delay = 10})
        .image(1, 1, 2, 2)
        .pixels(Bytes{3, 3, 3, 3})
        .trailer();
    TGIFImage original;
    loadGif(original, gif.bytes());
    ASSERT_EQ(original.frames().count(), 3);
    ASSERT_TRUE(original.frames().frame(1)->empty());
    const std::vector<Composed> before = composedOver(original, rgb(0x80, 0x80, 0x80));
    ASSERT_EQ(before.size(), 1u) << "drawing ends the pass at the frame without an area";

    TGIFImage reloaded;
    WarningRecorder warnings(reloaded);
    const Bytes written = savedBytesOf(original);
    loadGif(reloaded, written);
    EXPECT_TRUE(warnings.messages().empty());
    const std::vector<Composed> after = composedOver(reloaded, rgb(0x80, 0x80, 0x80));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].picture, before[0].picture);
    EXPECT_EQ(after[1].picture, before[0].picture) << "the pixel is transparent and stays: nothing changes";
    EXPECT_EQ(after[1].delay, 35);
    EXPECT_NE(after[2].picture, before[0].picture);

    const GiflibFile file = giflibSlurp(written);
    ASSERT_EQ(file->ImageCount, 3);
    const SavedImage& pause = file->SavedImages[1];
    EXPECT_EQ(pause.ImageDesc.Left, 2);
    EXPECT_EQ(pause.ImageDesc.Top, 3);
    EXPECT_EQ(pause.ImageDesc.Width, 1);
    EXPECT_EQ(pause.ImageDesc.Height, 1);
    EXPECT_EQ(giflibColors(*file, 1), std::vector<int>{-1});
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(file.get(), 1, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 35);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
}

// A reserved disposal (4 to 7) plays as keep and is written as the file had it, with the wait for user input.
TEST(SavedPicturesModel, AFrameWithoutAnAreaKeepsAReservedDisposalAsStored) {
    GifBuilder gif;
    gif.header()
        .screen(0, 0)
        .globalColors(fourColors)
        .graphicControl({.disposal = 4, .userInput = true, .delay = 35})
        .image(2, 3, 0, 2)
        .pixels(Bytes{})
        .graphicControl({.delay = 10})
        .image(1, 1, 2, 2)
        .pixels(Bytes{3, 3, 3, 3})
        .trailer();
    TGIFImage original;
    loadGif(original, gif.bytes());
    TGIFImage reloaded;
    loadGif(reloaded, savedBytesOf(original));
    ASSERT_EQ(reloaded.frames().count(), 2);
    const PlayedControl played = playedControl(*reloaded.frames().frame(0));
    EXPECT_EQ(played.storedDisposal, 4);
    EXPECT_EQ(played.disposal, Disposal::Keep);
    EXPECT_TRUE(played.userInput);
    EXPECT_EQ(played.delay, 35);
}

// After the last image nothing follows to draw: the frame stays extensions alone, and the pictures are the same.
TEST(SavedPicturesModel, AFrameWithoutAnAreaAfterTheLastImageKeepsThePictures) {
    GifBuilder gif;
    gif.header()
        .screen(0, 0)
        .globalColors(fourColors)
        .graphicControl({.delay = 10})
        .image(0, 0, 4, 4)
        .pixels(pattern(16))
        .graphicControl({.delay = 35})
        .image(0, 0, 0, 2)
        .pixels(Bytes{})
        .trailer();
    RoundTrip trip(gif.bytes());
    ASSERT_EQ(trip.reloaded.frames().count(), 2);
    EXPECT_TRUE(trip.reloaded.frames().frame(1)->empty());
    expectSamePictures(composedOver(trip.original, rgb(0x80, 0x80, 0x80)),
                       composedOver(trip.reloaded, rgb(0x80, 0x80, 0x80)));
    EXPECT_EQ(giflibSlurp(trip.written)->ImageCount, 1);
}

}  // namespace
}  // namespace tarvo::testing
