// The writer loses nothing: every GIF of the corpus, and a few damaged ones, is loaded, saved and loaded
// again, and the second model must equal the first field for field, colour for colour, index for index
// and extension byte for extension byte. giflib, a decoder that is not ours, must read the same from
// what we wrote as from the original.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"
#include "tests/conformance/Corpus.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

// --- our model against our model ---------------------------------------------------------------------

// Compares whole byte sequences, but reports only their sizes and where they first differ.
void expectSameBytes(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> actual,
                     const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what << ": sizes differ";
    const auto difference = std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_TRUE(difference.first == expected.end())
        << what << ": first difference at byte " << (difference.first - expected.begin()) << ", "
        << int(*difference.second) << " instead of " << int(*difference.first);
}

// The frame's extensions as the extension list writes them.
Bytes extensionBytesOf(const TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.extensions().saveToStream(stream);
    return stream.bytes();
}

std::span<const std::uint8_t> pixelSpanOf(const TGIFSubImage& frame) {
    return {frame.pixels(), static_cast<std::size_t>(frame.pixelCount())};
}

void expectSameColorMap(const TGIFColorMap& expected, const TGIFColorMap& actual, const std::string& what) {
    EXPECT_EQ(actual.count(), expected.count()) << what;
    EXPECT_EQ(actual.sorted(), expected.sorted()) << what;
    expectSameBytes(entriesOf(expected), entriesOf(actual), what + " entries");
}

void expectSameModel(const TGIFImage& expected, const TGIFImage& actual) {
    const TGIFHeader& header = expected.header();
    EXPECT_EQ(actual.header().screenWidth, header.screenWidth);
    EXPECT_EQ(actual.header().screenHeight, header.screenHeight);
    EXPECT_EQ(actual.header().screenFlags, header.screenFlags);
    EXPECT_EQ(actual.header().backgroundIndex, header.backgroundIndex);
    EXPECT_EQ(actual.header().aspectRatio, header.aspectRatio);
    expectSameColorMap(header.colorMap(), actual.header().colorMap(), "global colour table");

    ASSERT_EQ(actual.frames().count(), expected.frames().count());
    for (int i = 0; i < expected.frames().count(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const TGIFSubImage& was = *expected.frames().frame(i);
        const TGIFSubImage& is = *actual.frames().frame(i);
        EXPECT_EQ(is.empty(), was.empty());
        EXPECT_EQ(is.descriptor.left, was.descriptor.left);
        EXPECT_EQ(is.descriptor.top, was.descriptor.top);
        EXPECT_EQ(is.descriptor.width, was.descriptor.width);
        EXPECT_EQ(is.descriptor.height, was.descriptor.height);
        EXPECT_EQ(is.descriptor.imageFlags, was.descriptor.imageFlags);
        expectSameColorMap(was.colorMap(), is.colorMap(), "local colour table");
        EXPECT_EQ(is.transparent, was.transparent);
        expectSameBytes(pixelSpanOf(was), pixelSpanOf(is), "pixels");
        expectSameBytes(extensionBytesOf(was), extensionBytesOf(is), "extensions");
    }
}

Bytes savedBytesOf(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

// Saves the image and loads what was written into `reloaded`, which must take it without a warning.
Bytes saveAndReload(TGIFImage& image, TGIFImage& reloaded) {
    const Bytes written = savedBytesOf(image);
    WarningRecorder warnings(reloaded);
    loadGif(reloaded, written);
    EXPECT_TRUE(warnings.warnings.empty()) << "first warning: " << warnings.messages().front();
    return written;
}

// --- giflib's reading --------------------------------------------------------------------------------

void expectSameGiflibColorMap(const ColorMapObject* expected, const ColorMapObject* actual, const std::string& what) {
    ASSERT_EQ(actual != nullptr, expected != nullptr) << what << ": present in one file only";
    if (expected == nullptr) return;
    EXPECT_EQ(colorsOf(actual), colorsOf(expected)) << what;
    EXPECT_EQ(actual->SortFlag, expected->SortFlag) << what;
}

void expectSameGiflibExtensions(int expectedCount, const ExtensionBlock* expectedBlocks, int actualCount,
                                const ExtensionBlock* actualBlocks, const std::string& what) {
    const std::vector<GiflibExtension> expected = extensionsOf(expectedCount, expectedBlocks);
    const std::vector<GiflibExtension> actual = extensionsOf(actualCount, actualBlocks);
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].label, expected[i].label) << what << " " << i;
        EXPECT_EQ(actual[i].blocks, expected[i].blocks) << what << " " << i;
    }
}

// Everything giflib reads from two files but the screen size.
void expectSameGiflibContent(const GifFileType& expected, const GifFileType& actual) {
    EXPECT_EQ(actual.SColorResolution, expected.SColorResolution);
    EXPECT_EQ(actual.SBackGroundColor, expected.SBackGroundColor);
    EXPECT_EQ(actual.AspectByte, expected.AspectByte);
    expectSameGiflibColorMap(expected.SColorMap, actual.SColorMap, "global colour table");
    ASSERT_EQ(actual.ImageCount, expected.ImageCount);
    for (int i = 0; i < expected.ImageCount; ++i) {
        SCOPED_TRACE("giflib image " + std::to_string(i));
        const SavedImage& was = expected.SavedImages[i];
        const SavedImage& is = actual.SavedImages[i];
        EXPECT_EQ(is.ImageDesc.Left, was.ImageDesc.Left);
        EXPECT_EQ(is.ImageDesc.Top, was.ImageDesc.Top);
        EXPECT_EQ(is.ImageDesc.Width, was.ImageDesc.Width);
        EXPECT_EQ(is.ImageDesc.Height, was.ImageDesc.Height);
        EXPECT_EQ(is.ImageDesc.Interlace, was.ImageDesc.Interlace);
        expectSameGiflibColorMap(was.ImageDesc.ColorMap, is.ImageDesc.ColorMap, "local colour table");
        expectSameBytes(rasterOf(was), rasterOf(is), "raster");
        expectSameGiflibExtensions(was.ExtensionBlockCount, was.ExtensionBlocks, is.ExtensionBlockCount,
                                   is.ExtensionBlocks, "extension");
    }
    // Extensions after the last image.
    expectSameGiflibExtensions(expected.ExtensionBlockCount, expected.ExtensionBlocks, actual.ExtensionBlockCount,
                               actual.ExtensionBlocks, "trailing extension");
}

// giflib reads from the written file the model the engine held: its screen, colours, frames and indices.
void expectGiflibReadsTheModel(const TGIFImage& image, const GifFileType& written) {
    EXPECT_EQ(written.SWidth, image.header().screenWidth);
    EXPECT_EQ(written.SHeight, image.header().screenHeight);
    EXPECT_EQ(written.SBackGroundColor, image.header().backgroundIndex);
    const auto expectColors = [](const TGIFColorMap& map, const ColorMapObject* table, const std::string& what) {
        const Bytes entries = entriesOf(map);
        Bytes giflibEntries;
        for (const Rgb& color : colorsOf(table))
            giflibEntries.insert(giflibEntries.end(), {color.red, color.green, color.blue});
        expectSameBytes(entries, giflibEntries, what);
    };
    expectColors(image.header().colorMap(), written.SColorMap, "global colour table");
    int imageIndex = 0;
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        if (frame.empty()) continue;  // extensions only: giflib keeps them with the next image or the file
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_LT(imageIndex, written.ImageCount);
        const SavedImage& saved = written.SavedImages[imageIndex++];
        EXPECT_EQ(saved.ImageDesc.Left, frame.left());
        EXPECT_EQ(saved.ImageDesc.Top, frame.top());
        EXPECT_EQ(saved.ImageDesc.Width, frame.width());
        EXPECT_EQ(saved.ImageDesc.Height, frame.height());
        EXPECT_EQ(static_cast<bool>(saved.ImageDesc.Interlace), frame.interlaced());
        expectColors(frame.colorMap(), saved.ImageDesc.ColorMap, "local colour table");
        expectSameBytes(pixelSpanOf(frame), rasterOf(saved), "raster");
    }
    EXPECT_EQ(written.ImageCount, imageIndex);
}

// --- the corpus ----------------------------------------------------------------------------------------

bool someFrameHasNoColors(TGIFImage& image) {
    for (TGIFSubImage& frame : image.frames()) {
        if (!frame.empty() && frame.activeColorMap().count() == 0) return true;
    }
    return false;
}

class CorpusRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusRoundTrip, SavedFileLoadsAsTheModelItCameFrom) {
    const Bytes original = readCorpusFile(GetParam());
    TGIFImage image;
    std::vector<std::string> loadWarnings;
    try {
        loadBytes(image, original, &loadWarnings);
    } catch (const GIFException& error) {
        GTEST_SKIP() << "the engine does not load this file: " << error.message();
    }
    std::string warningList;
    for (const std::string& warning : loadWarnings) warningList += "\n  " + warning;
    SCOPED_TRACE("warnings of the first load:" + (warningList.empty() ? std::string(" none") : warningList));

    // The writer gives such a frame the colours drawing lends it, and the model read back has them: what it
    // then shows is held to the original in tests/gif/render/SavedPicturesTests.cpp.
    if (someFrameHasNoColors(image)) GTEST_SKIP() << "a frame without colours of its own or global ones";

    TGIFImage reloaded;
    const Bytes written = saveAndReload(image, reloaded);
    expectSameModel(image, reloaded);

    const GiflibFile theirs = giflibSlurp(original);
    const GiflibFile ours = giflibSlurp(written);
    expectSameGiflibContent(*theirs, *ours);
    expectGiflibReadsTheModel(image, *ours);
    // The engine grows a screen that its frames reach past; the file it writes says so.
    int screenWidth = theirs->SWidth;
    int screenHeight = theirs->SHeight;
    for (const SavedImage& saved : std::span(theirs->SavedImages, static_cast<std::size_t>(theirs->ImageCount))) {
        screenWidth = std::max(screenWidth, saved.ImageDesc.Left + saved.ImageDesc.Width);
        screenHeight = std::max(screenHeight, saved.ImageDesc.Top + saved.ImageDesc.Height);
    }
    EXPECT_EQ(ours->SWidth, screenWidth);
    EXPECT_EQ(ours->SHeight, screenHeight);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRoundTrip, ::testing::ValuesIn(corpusGIFs()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

// --- damaged files -------------------------------------------------------------------------------------

// Header, a 12 x 10 screen with the four colours, and a first frame that is whole.
GifBuilder sound() {
    GifBuilder gif;
    gif.header().screen(12, 10, {.backgroundIndex = 1}).globalColors(fourColors);
    gif.graphicControl({.disposal = 1, .delay = 5}).image(0, 0, 12, 10).pixels(pattern(120));
    return gif;
}

Bytes withoutLast(Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

struct DamagedCase {
    const char* name;
    Bytes gif;
};

class DamagedRoundTrip : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedRoundTrip, SavesTheModelAsTheEngineHeldIt) {
    TGIFImage image;
    WarningRecorder loadWarnings(image);
    loadGif(image, GetParam().gif);
    ASSERT_FALSE(loadWarnings.warnings.empty()) << "the file is not damaged in a way the reader notices";

    TGIFImage reloaded;
    const Bytes written = saveAndReload(image, reloaded);
    expectSameModel(image, reloaded);
    expectGiflibReadsTheModel(image, *giflibSlurp(written));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , DamagedRoundTrip,
    ::testing::Values(
        // The second frame's data stops in its first sub-block: no terminator and no trailer.
        DamagedCase{"ImageDataCutOff",
                    withoutLast(sound().comment({"cut"}).image(2, 1, 9, 8, {.interlaced = true})
                                    .pixels(pattern(72, 1)).trailer().bytes(),
                                6)},
        // The pixels the data does not reach take the transparent index; the comment after the last frame
        // is a frame of extensions only.
        DamagedCase{"ImageDataWithoutEndCodeEndsEarly",
                    sound()
                        .graphicControl({.transparentIndex = 2})
                        .image(1, 1, 10, 8)
                        .pixels(pattern(30), {.lzw = {.endCode = false}})
                        .comment({"after the last frame"})
                        .trailer()
                        .bytes()},
        DamagedCase{"FrameWithoutWidth", sound().image(0, 0, 0, 4).pixels(pattern(120, 2)).trailer().bytes()},
        DamagedCase{"StrayByteForTrailer", sound().raw({0x55}).comment({"never read"}).trailer().bytes()},
        // An application block one byte longer than an identifier, starting with the looping extension's
        // name and carrying no data, is kept as an unknown extension; written back it must not turn into a
        // looping extension. Found by fuzz/SaveFuzzer.cpp.
        DamagedCase{"LongApplicationBlockNamedAsTheLoopAndAStrayTrailer",
                    sound()
                        .application("NETSCAPE2.0+", {})
                        .image(0, 0, 12, 10)
                        .pixels(pattern(120, 1))
                        .raw({0x55})
                        .bytes()},
        // No global table: each frame brings its own, the second with indices beyond its two colours.
        DamagedCase{"LocalTablesOnlyAndAStrayTrailer",
                    GifBuilder()
                        .header()
                        .screen(4, 4)
                        .image(0, 0, 4, 4)
                        .localColors(fourColors)
                        .pixels(pattern(16))
                        .image(1, 1, 2, 2)
                        .localColors({{9, 9, 9}, {8, 8, 8}})
                        .pixels(pattern(4))
                        .raw({0x3C})
                        .bytes()}),
    caseName<DamagedCase>);
// clang-format on

}  // namespace
}  // namespace tarvo::testing
