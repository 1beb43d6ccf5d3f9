// Optimising an image, step by step on small animations whose saving is known: unused colours go, identical
// local tables join the global one, a frame shrinks to the pixels that change, unchanged pixels become
// transparent, the frame before restores to background where pixels must become clear, and frames that show
// nothing new merge into the one before. Every optimised image is written, read back and played, and must
// show what the original showed over two backgrounds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/ColorTables.h"
#include "gif/make/Optimize.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/gif/make/ShownPictures.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Distinct colours 0, 1, 2, ...
Rgb nthColor(int i) { return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7}; }

std::vector<Rgb> colors(int count) {
    std::vector<Rgb> table;
    for (int i = 0; i < count; ++i) table.push_back(nthColor(i));
    return table;
}

Bytes filled(std::size_t count, std::uint8_t index) { return Bytes(count, index); }

// Indices that an LZW encoder finds no long strings in: a fixed pseudo-random sequence below `colours`.
Bytes noise(std::size_t count, int colors, std::uint32_t seed = 1) {
    Bytes indices(count);
    for (std::uint8_t& index : indices) {
        seed = seed * 1103515245u + 12345u;
        index = static_cast<std::uint8_t>((seed >> 16) % static_cast<std::uint32_t>(colors));
    }
    return indices;
}

// The bytes the writer writes of an image before and after optimising.
struct FileSizes {
    std::size_t before = 0;
    std::size_t after = 0;
};

// Loads the bytes, optimises, writes and reads the result back into `result`; it must play as the
// original did, with repeated paints merged.
FileSizes optimizeAndReadBack(const Bytes& bytes, TGIFImage& result) {
    TGIFImage original;
    loadGif(original, bytes);
    const std::vector<Paint> expected = mergedRepeats(shownPaints(original), original);
    TGIFImage image;
    loadGif(image, bytes);
    const std::size_t before = savedBytes(image).size();
    optimizeImage(image);
    const std::vector<std::uint8_t> written = savedBytes(image);
    loadSaved(result, written);
    expectSamePaints(expected, shownPaints(result));
    return {before, written.size()};
}

void expectSmaller(const FileSizes& sizes) { EXPECT_LT(sizes.after, sizes.before); }

TGIFSubImage& frameOf(TGIFImage& image, int index) { return *image.frames().frame(index); }

int transparentPixels(TGIFSubImage& frame) {
    if (!frame.transparent) return 0;
    const std::uint8_t index = frame.graphicControl->transparentIndex();
    return static_cast<int>(std::count(frame.pixels(), frame.pixels() + frame.pixelCount(), index));
}

// --- one step at a time

TEST(OptimizeImage, ColorsNoPixelUsesAreDropped) {
    Bytes pixels = filled(16, 5);
    pixels[3] = 2;
    const Bytes bytes =
        GifBuilder().header().screen(4, 4).globalColors(colors(8)).image(0, 0, 4, 4).pixels(pixels).trailer().bytes();
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(bytes, result));
    EXPECT_EQ(result.header().colorMap().count(), 2);
    EXPECT_EQ(frameOf(result, 0).colorMap().count(), 0);
}

TEST(OptimizeImage, IdenticalLocalTablesJoinTheGlobalTable) {
    GifBuilder builder;
    builder.header().screen(4, 4);
    for (std::uint8_t offset = 0; offset < 3; ++offset)
        builder.graphicControl({.delay = 10}).image(0, 0, 4, 4).localColors(fourColors).pixels(pattern(16, offset));
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(builder.trailer().bytes(), result));
    EXPECT_EQ(result.header().colorMap().count(), 4);
    for (int i = 0; i < result.frames().count(); ++i) EXPECT_EQ(frameOf(result, i).colorMap().count(), 0) << i;
}

TEST(OptimizeImage, AFrameShrinksToThePixelsThatChange) {
    const Bytes first = pattern(64);
    Bytes second = first;
    for (int y = 2; y < 5; ++y)
        for (int x = 3; x < 5; ++x) {
            const auto i = std::size_t(y * 8 + x);
            second[i] = static_cast<std::uint8_t>((first[i] + 1) % 4);
        }
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(8, 8)
                            .globalColors(fourColors)
                            .graphicControl({.delay = 10})
                            .image(0, 0, 8, 8)
                            .pixels(first)
                            .graphicControl({.delay = 10})
                            .image(0, 0, 8, 8)
                            .pixels(second)
                            .trailer()
                            .bytes();
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(bytes, result));
    ASSERT_EQ(result.frames().count(), 2);
    EXPECT_EQ(frameOf(result, 0).boundsRect(), (TRect{0, 0, 8, 8}));
    EXPECT_EQ(frameOf(result, 1).boundsRect(), (TRect{3, 2, 5, 5}));
}

TEST(OptimizeImage, UnchangedPixelsBetweenChangedOnesBecomeTransparent) {
    const Bytes first = noise(256, 16);
    Bytes second = first;
    second[0] = static_cast<std::uint8_t>((first[0] + 1) % 16);
    second[255] = static_cast<std::uint8_t>((first[255] + 1) % 16);
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(16, 16)
                            .globalColors(colors(16))
                            .graphicControl({.delay = 10})
                            .image(0, 0, 16, 16)
                            .pixels(first)
                            .graphicControl({.delay = 10})
                            .image(0, 0, 16, 16)
                            .pixels(second)
                            .trailer()
                            .bytes();
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(bytes, result));
    ASSERT_EQ(result.frames().count(), 2);
    TGIFSubImage& changed = frameOf(result, 1);
    EXPECT_EQ(changed.boundsRect(), (TRect{0, 0, 16, 16}));
    EXPECT_GE(transparentPixels(changed), 250);
}

// A frame over the whole 8 x 8 screen, transparent but for a blue pixel at (7, 7): the optimised file keeps
// that pixel alone, which shows that the frames were made again.
void addBluePixelOverTheScreen(GifBuilder& builder) {
    Bytes pixels = filled(64, 1);
    pixels[63] = 3;
    builder.graphicControl({.delay = 10, .transparentIndex = 1}).image(0, 0, 8, 8).pixels(pixels);
}

// Frame 0 fills the screen with black; frame 1 puts a red square on it and restores to background, which
// leaves a clear hole; frame 2 adds a blue pixel. Only restoring frame 1 to background clears the hole.
TEST(OptimizeImage, TheFrameBeforeRestoresToBackgroundWherePixelsMustBecomeClear) {
    GifBuilder builder;
    builder.header()
        .screen(8, 8)
        .globalColors(fourColors)
        .graphicControl({.delay = 10})
        .image(0, 0, 8, 8)
        .pixels(filled(64, 0))
        .graphicControl({.disposal = 2, .delay = 10})
        .image(1, 1, 3, 3)
        .pixels(filled(9, 2));
    addBluePixelOverTheScreen(builder);
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(builder.trailer().bytes(), result));
    ASSERT_EQ(result.frames().count(), 3);
    EXPECT_EQ(frameOf(result, 1).boundsRect(), (TRect{1, 1, 4, 4}));
    EXPECT_EQ(playedControl(frameOf(result, 1)).disposal, Disposal::RestoreBackground);
    EXPECT_EQ(frameOf(result, 2).boundsRect(), (TRect{7, 7, 8, 8}));
}

// Frame 1 changes one pixel of the black screen but restores all of it to background: frame 2 must find it
// clear, so the new frame 1 grows back over the whole screen to restore it.
TEST(OptimizeImage, TheFrameBeforeGrowsOverPixelsItMustClear) {
    Bytes oneRed = filled(64, 0);
    oneRed[0] = 2;
    GifBuilder builder;
    builder.header()
        .screen(8, 8)
        .globalColors(fourColors)
        .graphicControl({.delay = 10})
        .image(0, 0, 8, 8)
        .pixels(filled(64, 0))
        .graphicControl({.disposal = 2, .delay = 10})
        .image(0, 0, 8, 8)
        .pixels(oneRed);
    addBluePixelOverTheScreen(builder);
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(builder.trailer().bytes(), result));
    ASSERT_EQ(result.frames().count(), 3);
    EXPECT_EQ(frameOf(result, 1).boundsRect(), (TRect{0, 0, 8, 8}));
    EXPECT_EQ(playedControl(frameOf(result, 1)).disposal, Disposal::RestoreBackground);
    EXPECT_EQ(frameOf(result, 2).boundsRect(), (TRect{7, 7, 8, 8}));
}

// A looping animation whose frame 0 covers the left half; frame 1, over the whole screen, adds a red right
// half. A second pass begins from what frame 1 leaves, with frame 0's area restored to background.
Bytes loopOverHalfAFrameZero(int lastDisposal) {
    Bytes redRight = filled(64, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) redRight[std::size_t(y * 8 + x)] = 2;
    return GifBuilder()
        .header()
        .screen(8, 8)
        .globalColors(fourColors)
        .netscapeLoop(0)
        .graphicControl({.delay = 10})
        .image(0, 0, 4, 8)
        .pixels(filled(32, 0))
        .graphicControl({.disposal = static_cast<std::uint8_t>(lastDisposal), .delay = 10})
        .image(0, 0, 8, 8)
        .pixels(redRight)
        .trailer()
        .bytes();
}

// Frame 1 restores to background, so the second pass begins clear: the new frame 1, cut to the red half,
// must restore it too, or the second pass would show red beside frame 0.
TEST(OptimizeImage, TheLastFrameLeavesTheScreenClearForTheNextPassAsTheOriginalDid) {
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(loopOverHalfAFrameZero(2), result));
    ASSERT_EQ(result.frames().count(), 2);
    EXPECT_EQ(frameOf(result, 1).boundsRect(), (TRect{4, 0, 8, 8}));
    EXPECT_EQ(playedControl(frameOf(result, 1)).disposal, Disposal::RestoreBackground);
}

// Frame 1 keeps, so the second pass begins with red beside frame 0: frames made against a clear screen
// could show otherwise, and the frames stay as they were.
TEST(OptimizeImage, ALoopThatBeginsAgainOverWhatTheLastFrameLeftKeepsItsFrames) {
    TGIFImage result;
    optimizeAndReadBack(loopOverHalfAFrameZero(1), result);
    ASSERT_EQ(result.frames().count(), 2);
    EXPECT_EQ(frameOf(result, 1).boundsRect(), (TRect{0, 0, 8, 8}));
}

TEST(OptimizeImage, FramesThatShowNothingNewMergeWithTheirDelaysAdded) {
    const Bytes first = pattern(16);
    const Bytes second = pattern(16, 1);
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(4, 4)
                            .globalColors(fourColors)
                            .netscapeLoop(0)
                            .graphicControl({.delay = 10})
                            .image(0, 0, 4, 4)
                            .pixels(first)
                            .graphicControl({.delay = 20})
                            .image(0, 0, 4, 4)
                            .pixels(first)
                            .graphicControl({.delay = 5})
                            .image(0, 0, 4, 4)
                            .pixels(second)
                            .graphicControl({.delay = 6000})
                            .image(1, 1, 2, 2)
                            .pixels(Bytes{second[5], second[6], second[9], second[10]})
                            .graphicControl({.delay = 600})
                            .image(0, 0, 4, 4)
                            .pixels(second)
                            .trailer()
                            .bytes();
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(bytes, result));
    ASSERT_EQ(result.frames().count(), 2);
    EXPECT_EQ(frameOf(result, 0).graphicControl->delay(), 30);
    EXPECT_EQ(frameOf(result, 1).graphicControl->delay(), 6605);
}

// A frame that repeats the one before still stays when it carries more than its timing, when either waits
// for user input, or when their delays would not add up to as long a showing: viewers stretch delays below 3
// (a 0 plays as 10 in browsers), and no delay holds more than 65535.
struct UnmergedCase {
    const char* name;
    GraphicControl firstControl;
    GraphicControl secondControl;
    bool comment;
};

class UnmergedRepeats : public ::testing::TestWithParam<UnmergedCase> {};

TEST_P(UnmergedRepeats, StayFramesOfTheirOwn) {
    const UnmergedCase& c = GetParam();
    GifBuilder builder;
    builder.header().screen(4, 4).globalColors(fourColors);
    builder.graphicControl(c.firstControl).image(0, 0, 4, 4).pixels(pattern(16));
    if (c.comment) builder.comment({"still here"});
    builder.graphicControl(c.secondControl).image(0, 0, 4, 4).pixels(pattern(16));
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(builder.trailer().bytes(), result));
    EXPECT_EQ(result.frames().count(), 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    OptimizeImage, UnmergedRepeats,
    ::testing::Values(UnmergedCase{"WithAComment", {.delay = 10}, {.delay = 10}, true},
                      UnmergedCase{"WaitingForUserInput", {.delay = 10}, {.userInput = true, .delay = 10}, false},
                      UnmergedCase{"AfterAFrameWaitingForUserInput", {.userInput = true, .delay = 10}, {.delay = 10},
                                   false},
                      UnmergedCase{"AfterAFrameWithoutDelay", {.delay = 0}, {.delay = 10}, false},
                      UnmergedCase{"WithADelayTooShortToKeep", {.delay = 10}, {.delay = 2}, false},
                      UnmergedCase{"WhoseDelaysAddUpBeyondTheLongest", {.delay = 65000}, {.delay = 600}, false}),
    caseName<UnmergedCase>);
// clang-format on

TEST(OptimizeImage, FrameZeroKeepsItsExtensionsAndTheHeaderItsFields) {
    const std::vector<Rgb> table = colors(8);
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(4, 4, {.backgroundIndex = 6, .aspectRatio = 49})
                            .globalColors(table)
                            .netscapeLoop(3)
                            .comment({"made by hand"})
                            .graphicControl({.delay = 10})
                            .image(0, 0, 4, 4)
                            .pixels(filled(16, 6))
                            .graphicControl({.delay = 10})
                            .image(1, 1, 1, 1)
                            .pixels(filled(1, 1))
                            .trailer()
                            .bytes();
    TGIFImage result;
    expectSmaller(optimizeAndReadBack(bytes, result));
    TGIFSubImage& first = frameOf(result, 0);
    bool looping = false;
    bool commented = false;
    for (const tarvo::TGIFExtension& extension : first.extensions()) {
        if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) looping = loop->loops == 3;
        if (const auto* comment = dynamic_cast<const TGIFCommentExtension*>(&extension))
            commented = comment->lines == std::vector<std::string>{"made by hand"};
    }
    EXPECT_TRUE(looping);
    EXPECT_TRUE(commented);
    EXPECT_EQ(result.header().aspectRatio, 49);
    EXPECT_EQ(result.header().screenFlags & 0x70, 0x20) << "the colour resolution of an 8-colour table";
    EXPECT_EQ(result.backgroundColor(), rgb(6, 249, 7)) << "the background index follows its colour";
}

// A lone frame is made again from the frame itself, as the viewer draws it: its transparent index shows what
// lies behind the image, an index beyond its table draws black, and its looping extension stays.
TEST(OptimizeImage, ALoneFrameIsMadeAgainAsTheViewerDrawsIt) {
    Bytes pixels = noise(24, 3);
    for (std::size_t i = 0; i < pixels.size(); i += 5) pixels[i] = 3;
    pixels[7] = 6;
    pixels[13] = 6;
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(8, 6)
                            .netscapeLoop(0)
                            .graphicControl({.transparentIndex = 3})
                            .image(1, 2, 6, 4)
                            .localColors(colors(4))
                            .pixels(pixels, {.minCodeSize = 3})
                            .trailer()
                            .bytes();
    TGIFImage result;
    optimizeAndReadBack(bytes, result);
    TGIFSubImage& frame = frameOf(result, 0);
    EXPECT_EQ(frame.boundsRect(), (TRect{1, 2, 7, 6}));
    EXPECT_EQ(transparentPixels(frame), 5);
    bool looping = false;
    for (const tarvo::TGIFExtension& extension : frame.extensions())
        looping |= dynamic_cast<const TGIFAppExtNSLoop*>(&extension) != nullptr;
    EXPECT_TRUE(looping);
}

// Frames after one without pixels are never shown: the frames then stay as they are, and only the colour
// tables are optimised.
TEST(OptimizeImage, FramesAfterAnEmptyFrameLeaveTheFramesAsTheyWere) {
    TGIFImage image;
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(4, 4)
                            .globalColors(colors(8))
                            .image(0, 0, 4, 4)
                            .pixels(filled(16, 3))
                            .trailer()
                            .bytes();
    loadGif(image, bytes);
    image.addFrame(std::make_unique<TGIFSubImage>(&image));
    auto last = std::make_unique<TGIFSubImage>(&image);
    last->setFrameBounds(0, 0, 4, 4);
    std::fill(last->pixels(), last->pixels() + 16, std::uint8_t{3});
    image.addFrame(std::move(last));

    optimizeImage(image);

    ASSERT_EQ(image.frames().count(), 3);
    EXPECT_EQ(frameOf(image, 0).boundsRect(), (TRect{0, 0, 4, 4}));
    EXPECT_EQ(frameOf(image, 2).boundsRect(), (TRect{0, 0, 4, 4}));
    EXPECT_EQ(image.header().colorMap().count(), 1) << "only the colour in use stays";
    EXPECT_EQ(pixelsOf(frameOf(image, 2)), filled(16, 0));
}

// The second frame has no colours of its own and none global: it is drawn, and written, in frame 0's, which
// therefore keep their order and entries.
TEST(OptimizeImage, FrameZerosColorsStayWhenAnotherFrameIsDrawnInThem) {
    TGIFImage image;
    loadGif(image, GifBuilder()
                       .header()
                       .screen(4, 4)
                       .image(0, 0, 4, 4)
                       .localColors(colors(8))
                       .pixels(filled(16, 5))
                       .image(1, 1, 2, 2)
                       .pixels(Bytes{0, 1, 2, 3})
                       .trailer()
                       .bytes());
    const Bytes before = entriesOf(frameOf(image, 0).colorMap());

    optimizeImage(image);

    EXPECT_EQ(entriesOf(frameOf(image, 0).colorMap()), before);
    EXPECT_EQ(pixelsOf(frameOf(image, 0)), filled(16, 5));
}

// A load cut off in the second frame's descriptor keeps the first frame, far off a screen of width 0 that the
// load never grew. There is no pixel of the screen to make a frame against: the frames stay, and only the
// tables are optimised. Found by UBSan as a row of an empty screen read.
TEST(OptimizeImage, APartialLoadOnAScreenWithoutWidthKeepsItsFrames) {
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(0, 32)
                            .globalColors(fourColors)
                            .image(257, 257, 257, 257)
                            .imageData(1, {})
                            .raw({0x2C})
                            .bytes();
    TGIFImage image;
    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(image, bytes); }), msg::PrematureEndOfData);
    ASSERT_EQ(image.frames().count(), 1);
    ASSERT_EQ(image.width(), 0);

    optimizeImage(image);

    ASSERT_EQ(image.frames().count(), 1);
    EXPECT_EQ(frameOf(image, 0).boundsRect(), (TRect{257, 257, 514, 514}));
    EXPECT_EQ(image.header().colorMap().count(), 1) << "only the colour in use stays";
    TGIFImage result;
    ASSERT_NO_THROW(loadSaved(result, savedBytes(image)));
    EXPECT_EQ(pixelsOf(frameOf(result, 0)), filled(257 * 257, 0));
}

// A screen larger than any image may be without data (1 Mpix) is paid for by twenty frames' data. Merged
// into one, the frames would hold too little for it, and the file would no longer load.
TEST(OptimizeImage, KeepsEnoughImageDataToPayForALargeScreen) {
    GifBuilder builder;
    builder.header().screen(1100, 1000).globalColors(fourColors);
    for (int i = 0; i < 20; ++i) builder.graphicControl({.delay = 10}).image(0, 0, 1, 1).pixels(filled(1, 1));
    TGIFImage image;
    loadGif(image, builder.trailer().bytes());

    optimizeImage(image);

    TGIFImage result;
    ASSERT_NO_THROW(loadSaved(result, savedBytes(image)));
    EXPECT_EQ(result.width(), 1100);
    EXPECT_EQ(result.frames().count(), 20);
}

// --- progress

TEST(OptimizeImage, ReportsItsProgressAsOptimizing) {
    GifBuilder builder;
    builder.header().screen(4, 4).globalColors(fourColors);
    for (std::uint8_t offset = 0; offset < 4; ++offset)
        builder.graphicControl({.delay = 10}).image(0, 0, 4, 4).pixels(pattern(16, offset));
    TGIFImage image;
    loadGif(image, builder.trailer().bytes());
    ProgressRecorder recorder;
    recorder.attachTo(image);

    optimizeImage(image);

    EXPECT_THAT(recorder.stages(),
                ElementsAre(TProgressStage::psStarting, TProgressStage::psRunning, TProgressStage::psRunning,
                            TProgressStage::psRunning, TProgressStage::psRunning, TProgressStage::psEnding));
    EXPECT_THAT(recorder.percents(), ElementsAre(0, 25, 50, 75, 100, 100));
    for (const RecordedProgress& event : recorder.events) {
        EXPECT_EQ(event.sender, &image);
        EXPECT_EQ(event.message, msg::Optimizing);
    }
}

TEST(OptimizeImage, AFailureEndsItsProgressAtZero) {
    TGIFImage image;
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->setFrameBounds(0, 0, 2, 2);
    image.addFrame(std::move(frame));
    ProgressRecorder recorder;
    recorder.attachTo(image);

    EXPECT_THAT([&] { optimizeImage(image); }, ThrowsMessage<GIFException>(StrEq(msg::NoColorTable)));
    EXPECT_THAT(recorder.stages(), ElementsAre(TProgressStage::psStarting, TProgressStage::psEnding));
    EXPECT_THAT(recorder.percents(), ElementsAre(0, 0));
}

// --- the colour tables as they stand

TEST(OptimizeColorTables, EveryTableDropsTheColorsNoPixelUses) {
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(4, 4)
                            .globalColors(colors(8))
                            .image(0, 0, 4, 4)
                            .pixels(filled(16, 5))
                            .image(0, 0, 2, 2)
                            .localColors(colors(16))
                            .pixels(Bytes{9, 9, 12, 9})
                            .trailer()
                            .bytes();
    TGIFImage image;
    loadGif(image, bytes);
    optimizeColorTables(image);
    EXPECT_EQ(entriesOf(image.header().colorMap()), (Bytes{5, 250, 7}));
    EXPECT_EQ(entriesOf(frameOf(image, 1).colorMap()), (Bytes{9, 246, 7, 12, 243, 7}));
    EXPECT_EQ(pixelsOf(frameOf(image, 1)), (Bytes{0, 0, 1, 0}));
}

// Three frames share one local table, a fourth has a table of its own.
Bytes framesWithLocalTables(bool globalInUse) {
    GifBuilder builder;
    builder.header().screen(4, 4).globalColors(colors(4));
    if (globalInUse) builder.image(0, 0, 4, 4).pixels(pattern(16));
    for (std::uint8_t offset = 0; offset < 3; ++offset)
        builder.image(0, 0, 4, 4).localColors(fourColors).pixels(pattern(16, offset));
    builder.image(0, 0, 4, 4).localColors({{1, 1, 1}, {2, 2, 2}}).pixels(filled(16, 1));
    return builder.trailer().bytes();
}

TEST(OptimizeColorTables, SharedLocalTablesBecomeTheGlobalTableThatNoFrameUsed) {
    TGIFImage image;
    loadGif(image, framesWithLocalTables(false));
    optimizeColorTables(image);
    EXPECT_EQ(entriesOf(image.header().colorMap()), (Bytes{0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frameOf(image, i).colorMap().count(), 0) << i;
    EXPECT_EQ(entriesOf(frameOf(image, 3).colorMap()), (Bytes{2, 2, 2}));
}

TEST(OptimizeColorTables, SharedLocalTablesStayWhenAFrameDrawsWithTheGlobalTable) {
    TGIFImage image;
    loadGif(image, framesWithLocalTables(true));
    optimizeColorTables(image);
    EXPECT_EQ(image.header().colorMap().count(), 4);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(frameOf(image, i).colorMap().count(), 4) << i;
}

TEST(OptimizeColorTables, ALocalTableTheSameAsTheGlobalOneGoes) {
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(4, 4)
                            .globalColors(fourColors)
                            .image(0, 0, 4, 4)
                            .pixels(pattern(16))
                            .image(0, 0, 4, 4)
                            .localColors(fourColors)
                            .pixels(pattern(16, 2))
                            .trailer()
                            .bytes();
    TGIFImage image;
    loadGif(image, bytes);
    const Bytes before = pixelsOf(frameOf(image, 1));
    optimizeColorTables(image);
    EXPECT_EQ(frameOf(image, 1).colorMap().count(), 0);
    EXPECT_EQ(pixelsOf(frameOf(image, 1)), before);
}

}  // namespace
}  // namespace tarvo::testing
