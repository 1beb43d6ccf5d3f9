// Writing: every field of the file byte for byte, the version written, and what a save that cannot be
// done leaves behind (nothing).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Exceptions.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/GifBuilder.h"

namespace tarvo::testing {
namespace {

// Builds or loads images, saves them, and holds the result against known bytes, against a second
// load or against a reported error. Models come from hand-made frames or from files assembled by
// GifBuilder; most tests then save through savedBytesOf, while the failure tests call the save
// methods directly so that they can look at what was left behind. The two parameterized fixtures
// derive from this one to inherit its engine start-up, which googletest runs once for each of the
// suites, so startUpGIFEngine is called again within one process. The recorders attached to an
// image show which warnings and progress steps it sent.
class GifWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startUpGIFEngine(); }
};

// Saves into a fresh stream, so index 0 of the result is the first byte of the file; tests below
// rely on that when they look at fixed offsets such as 10 or 13.
Bytes savedBytesOf(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

// --- a model made by hand, written byte for byte -------------------------------------------------------

// Worked out by hand: 2 x 2 pixels 0 1 / 1 0 with a minimum code size of 2 are the codes clear (4), 0, 1, 1
// at 3 bits, then 0 and the end code (5) at 4 bits, since the decoder's next entry reaches 8 after the third
// code. Packed from the lowest bit: 100 000 100 100 | 0000 1010 -> 0x44 0x02 0x05.
TEST_F(GifWriterTest, AHandMadeStillImageIsWrittenFieldByField) {
    TGIFImage image;
    // The order of the calls sets the indices: this colour becomes 0 and the next one 1, which is
    // what the pixel values below refer to.
    image.header().colorMap().addColor(rgb(0x10, 0x20, 0x30));
    image.header().colorMap().addColor(rgb(0xFF, 0xFE, 0xFD));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // The bounds come before the pixels are filled: 2 x 2 gives the frame room for the four
    // indices copied into it.
    frame->setFrameBounds(0, 0, 2, 2);
    const std::uint8_t pixels[] = {0, 1, 1, 0};
    std::copy(std::begin(pixels), std::end(pixels), frame->pixels());
    // The image takes the frame over here, so the local pointer is empty afterwards and the frame
    // has to be complete by now.
    image.addFrame(std::move(frame));

    // clang-format off
    const Bytes expected{'G', 'I', 'F', '8', '7', 'a',
                         2, 0, 2, 0,                    // screen 2 x 2
                         0x80, 0, 0,                    // global table of 2 entries; background 0, aspect 0
                         0x10, 0x20, 0x30, 0xFF, 0xFE, 0xFD,
                         0x2C, 0, 0, 0, 0, 2, 0, 2, 0,  // image at 0,0, 2 x 2
                         0x00,                          // no local table, not interlaced
                         2, 3, 0x44, 0x02, 0x05, 0,     // code size 2, one sub-block of 3 bytes, terminator
                         0x3B};
    // clang-format on
    EXPECT_EQ(savedBytesOf(image), expected);
}

// --- files built from named pieces: loaded, saved, and the very same bytes -------------------------------

const std::vector<Rgb> eightColors{{1, 2, 3},    {4, 5, 6},    {7, 8, 9},    {10, 11, 12},
                                   {13, 14, 15}, {16, 17, 18}, {19, 20, 21}, {22, 23, 24}};

// The file is both the input and the expected output. A new row therefore has to be spelled the
// way the writer spells it, for example with GIF87a unless something in the file needs GIF89a.
struct ExactCase {
    const char* name;
    Bytes file;
};

std::vector<ExactCase> exactCases() {
    const Bytes square = pattern(16);
    // Row r starts with index (3r + 1) % 4, so the rows begin 1 2 3, then 0 1 2, then 3 0 1.
    // Neighbouring rows differ, and rows written top to bottom would not match the interlaced
    // file.
    const Bytes tall = pattern(3 * 11, 1);
    // clang-format off
    return {
        {"StillImage87a",
         GifBuilder().header("GIF87a").screen(4, 4).globalColors(fourColors).image(0, 0, 4, 4).pixels(square).trailer().bytes()},
        {"ColourResolutionAndBackgroundAsHeld",
         GifBuilder().header("GIF87a").screen(4, 4, {.backgroundIndex = 3, .flags = 0xF1}).globalColors(fourColors)
             .image(0, 0, 4, 4).pixels(square).trailer().bytes()},
        {"AspectRatioNeeds89a",
         GifBuilder().header("GIF89a").screen(4, 4, {.aspectRatio = 49}).globalColors(fourColors).image(0, 0, 4, 4)
             .pixels(square).trailer().bytes()},
        {"SortedGlobalTableNeeds89a",
         GifBuilder().header("GIF89a").screen(4, 4, {.sorted = true}).globalColors(fourColors).image(0, 0, 4, 4)
             .pixels(square).trailer().bytes()},
        {"NoGlobalTableAndLocalTables",
         GifBuilder().header("GIF87a").screen(8, 8).image(0, 0, 4, 4).localColors(fourColors).pixels(square)
             .image(4, 4, 4, 4).localColors(eightColors).pixels(pattern(16, 2)).trailer().bytes()},
        {"SortedLocalTableNeeds89a",
         GifBuilder().header("GIF89a").screen(4, 4).globalColors(fourColors).image(0, 0, 4, 4, {.sorted = true})
             .localColors(eightColors).pixels(square).trailer().bytes()},
        {"InterlacedFrameInPassOrder",
         GifBuilder().header("GIF87a").screen(3, 11).globalColors(fourColors).image(0, 0, 3, 11, {.interlaced = true})
             .pixels(interlaceRows(tall, 3, 11)).trailer().bytes()},
        {"ReservedImageFlagBitsAsHeld",
         GifBuilder().header("GIF87a").screen(4, 4).globalColors(fourColors).image(0, 0, 4, 4, {.flags = 0x18})
             .pixels(square).trailer().bytes()},
        {"EveryExtensionKindInOrder",
         GifBuilder().header("GIF89a").screen(6, 5).globalColors(eightColors)
             .netscapeLoop(3, 4096)
             .comment({"made by hand", std::string(255, 'x'), "z"})
             .application("XMP DataXMP", {{1, 2, 3}, {0, 0, 0, 9}})
             .graphicControl({.disposal = 2, .userInput = true, .delay = 7, .transparentIndex = 5})
             .plainText({.gridLeft = 1, .gridTop = 2, .gridWidth = 40, .gridHeight = 8, .cellWidth = 8,
                         .cellHeight = 8, .foregroundIndex = 1, .backgroundIndex = 0},
                        {"hello", "world"})
             .image(1, 0, 5, 5).pixels(pattern(25)).graphicControl({.disposal = 3, .delay = 300})
             .image(0, 0, 6, 5).pixels(pattern(30, 3)).comment({"after the last frame"}).trailer().bytes()},
        {"LongImageDataInFullSubBlocks",
         GifBuilder().header("GIF87a").screen(200, 50).globalColors(eightColors).image(0, 0, 200, 50)
             .pixels([] {
                 // One index for each pixel of the 200 x 50 frame. Indices this irregular compress
                 // badly, so the image data runs far past the 255 bytes one sub-block can hold.
                 Bytes noise(200 * 50);
                 std::uint32_t state = 12345;
                 for (std::uint8_t& value : noise) {
                     // Unsigned arithmetic wraps at 32 bits, and the fixed seed yields the same
                     // pixels on each run: the first state is 3554416254.
                     state = state * 1103515245u + 12345u;
                     // Takes higher bits because the lowest bits of such a generator repeat after
                     // a few steps. The remainder keeps the index inside eightColors: 3554416254
                     // >> 16 is 54236, which gives index 4.
                     value = static_cast<std::uint8_t>((state >> 16) % 8);
                 }
                 return noise;
             }())
             .trailer().bytes()},
    };
    // clang-format on
}

// Adds the parameter through WithParamInterface because GifWriterTest already brings in
// ::testing::Test; TestWithParam would bring in a second one.
class GifWriterExact : public GifWriterTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(GifWriterExact, WritesTheBytesTheFileWasBuiltFrom) {
    TGIFImage image;
    WarningRecorder warnings(image);
    loadGif(image, GetParam().file);
    // A warning would mean the reader had met something irregular in the file, and the model could
    // then no longer be expected to save as the same bytes.
    ASSERT_TRUE(warnings.messages().empty());

    const Bytes written = savedBytesOf(image);
    // Must stop the test when the sizes differ: the std::mismatch below walks the second range as
    // far as the first one reaches and would read past a shorter file.
    ASSERT_EQ(written.size(), GetParam().file.size());
    const auto difference = std::mismatch(written.begin(), written.end(), GetParam().file.begin());
    // The message, with its two dereferences, is evaluated only on failure, when both iterators
    // stand on a differing byte and not at the end.
    EXPECT_TRUE(difference.first == written.end())
        << "first difference at byte " << (difference.first - written.begin()) << ": " << int(*difference.first)
        << " instead of " << int(*difference.second);
}

INSTANTIATE_TEST_SUITE_P(, GifWriterExact, ::testing::ValuesIn(exactCases()), caseName<ExactCase>);

// A table that is not a power of two is padded with black to the size its flags declare.
TEST_F(GifWriterTest, ATableOfThreeColorsIsWrittenAsFourWithBlackAfterThem) {
    TGIFImage image;
    // Adds the greys 1, 2 and 3. None of them is black, so the padding entry stands out from the
    // real ones.
    for (std::uint8_t i = 1; i <= 3; ++i) image.header().colorMap().addColor(rgb(i, i, i));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->setFrameBounds(0, 0, 1, 1);
    image.addFrame(std::move(frame));

    const Bytes bytes = savedBytesOf(image);
    // Byte 10 follows the 6 bytes of signature and version and the 4 of screen size. 0x91 is 1001
    // 0001: the top bit says a table follows, the next three hold resolution minus one, and the
    // low three hold 1, for 2^(1+1) = 4 entries.
    EXPECT_EQ(bytes[10], 0x91) << "table present, colour resolution 2 bits, 4 entries";
    // The table starts at 13, after the 6-byte header and the 7-byte screen descriptor, and its 4
    // entries of 3 bytes end at 25, where the image descriptor has to begin.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 25), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0}));
    EXPECT_EQ(bytes[25], 0x2C);
}

// A frame made only of extensions (what stands before the trailer) is written as its extensions.
TEST_F(GifWriterTest, AFrameOfExtensionsAloneIsWrittenAsItsExtensions) {
    TGIFImage image;
    image.header().colorMap().addColor(rgb(0, 0, 0));
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // The extension is given the frame's plain address. Moving the unique_ptr into the image later
    // does not move the frame itself, so that address stays good.
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->lines = {"hi"};
    frame->extensions().add(std::move(comment));
    image.addFrame(std::move(frame));

    const Bytes bytes = savedBytesOf(image);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    // The single colour is padded to a table of two, so the extensions start at 13 + 6 = 19. Then
    // come introducer, comment label, length 2, the text, the terminator and at once the trailer,
    // with no image descriptor between.
    EXPECT_EQ(Bytes(bytes.begin() + 19, bytes.end()), (Bytes{0x21, 0xFE, 2, 'h', 'i', 0, 0x3B}));
}

// Before an image, extensions without a graphic control can only join that image's frame. (With one, the
// frame keeps its delay as a transparent pixel of its own: tests/gif/render/SavedPicturesTests.cpp.)
TEST_F(GifWriterTest, AFrameOfExtensionsBeforeAnImageJoinsIt) {
    TGIFImage image;
    WarningRecorder warnings(image);
    // The zero byte after the comment ends the first frame's extensions, with a warning.
    loadGif(image, GifBuilder()
                       .header()
                       .screen(2, 2)
                       .globalColors(fourColors)
                       .comment({"first"})
                       .raw({0x00})
                       .graphicControl({.delay = 99, .transparentIndex = 1})
                       .comment({"second"})
                       .image(0, 0, 2, 2)
                       .pixels(pattern(4))
                       .trailer()
                       .bytes());
    // Frame 0 holds only the first comment; frame 1 holds the graphic control, the second comment
    // and the pixels.
    ASSERT_EQ(image.frames().count(), 2);
    ASSERT_FALSE(warnings.messages().empty());

    TGIFImage reloaded;
    WarningRecorder reloadWarnings(reloaded);
    loadGif(reloaded, savedBytesOf(image));

    EXPECT_TRUE(reloadWarnings.messages().empty());
    ASSERT_EQ(reloaded.frames().count(), 1);
    const TGIFSubImage& frame = *reloaded.frames().frame(0);
    // Also guards the unchecked casts below: the joined list has to be the first comment, the
    // graphic control and the second comment, at indices 0, 1 and 2.
    ASSERT_EQ(frame.extensions().count(), 3);
    EXPECT_EQ(static_cast<const TGIFCommentExtension*>(frame.extensions().extension(0))->lines,
              std::vector<std::string>{"first"});
    EXPECT_EQ(static_cast<const TGIFCommentExtension*>(frame.extensions().extension(2))->lines,
              std::vector<std::string>{"second"});
    ASSERT_NE(frame.graphicControl, nullptr);
    EXPECT_EQ(frame.graphicControl->delay(), 99);
    EXPECT_TRUE(frame.transparent);
    // Compared with frame 1 of the original, the one that had the image; after the reload it has
    // become frame 0.
    EXPECT_EQ(pixelsOf(frame), pixelsOf(*image.frames().frame(1)));
}

TEST_F(GifWriterTest, SavingReportsProgressPerFrameWithTheSavingText) {
    TGIFImage image;
    loadGif(image, GifBuilder()
                       .header()
                       .screen(2, 1)
                       .globalColors(fourColors)
                       .image(0, 0, 1, 1)
                       .pixels(pattern(1))
                       .image(1, 0, 1, 1)
                       .pixels(pattern(1))
                       .trailer()
                       .bytes());
    // Attached only after loading, so that notifications from the load do not mix with those of
    // the save.
    ProgressRecorder progress;
    progress.attachTo(image);

    savedBytesOf(image);

    EXPECT_EQ(progress.stages(), (std::vector<TProgressStage>{TProgressStage::psStarting, TProgressStage::psRunning,
                                                              TProgressStage::psRunning, TProgressStage::psEnding}));
    // Start reports 0, each of the two frames adds half, giving 50 and 100, and the end repeats
    // 100.
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 50, 100, 100}));
    for (const RecordedProgress& event : progress.events) {
        EXPECT_EQ(event.message, msg::Saving);
        EXPECT_EQ(event.sender, &image);
    }
}

// --- what cannot be written fails before anything is written ------------------------------------------

struct UnwritableCase {
    const char* name;
    Bytes file;
    std::string message;
};

std::vector<UnwritableCase> unwritableCases() {
    // clang-format off
    return {
        {"NoColourTableAtAll",
         GifBuilder().header().screen(2, 2).image(0, 0, 2, 2).pixels(pattern(4)).trailer().bytes(), msg::NoColorTable},
        // Drawing borrows frame 0's colours for a frame without any; frame 0 has none to lend.
        {"FrameZeroWithoutColoursBeforeAFrameWithSome",
         GifBuilder().header().screen(2, 2).image(0, 0, 2, 2).pixels(pattern(4)).image(0, 0, 2, 2)
             .localColors(fourColors).pixels(pattern(4)).trailer().bytes(),
         msg::NoColorTable},
    };
    // clang-format on
}

// Gives each test a temporary folder of its own, so that counting the folder's entries tells what
// the save left there.
class GifWriterUnwritable : public GifWriterTest, public ::testing::WithParamInterface<UnwritableCase> {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // final name is known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-writer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_P(GifWriterUnwritable, FailsBeforeWritingAndReportsTheEnd) {
    TGIFImage image;
    loadGif(image, GetParam().file);
    ProgressRecorder progress;
    progress.attachTo(image);
    TMemoryStream stream;

    // Only a GIFException is turned into its message here; an error of another type would escape
    // errorOf and fail the test.
    EXPECT_EQ(errorOf<GIFException>([&] { image.saveToStream(stream); }), GetParam().message);
    EXPECT_EQ(stream.size(), 0);
    // The end is reported although the save fails, so a listener that saw the start can finish;
    // the percentage stays at 0 because no frame was reached.
    EXPECT_EQ(progress.stages(), (std::vector<TProgressStage>{TProgressStage::psStarting, TProgressStage::psEnding}));
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0}));
}

TEST_P(GifWriterUnwritable, LeavesTheFileUntouchedAndNoTemporaryFile) {
    TGIFImage image;
    loadGif(image, GetParam().file);
    const auto target = (folder_ / "picture.gif").string();
    // The temporary stream is closed at the end of this statement, so the old content is in the
    // file before the save begins.
    std::ofstream(target) << "old";

    EXPECT_EQ(errorOf<GIFException>([&] { image.saveToFile(target); }), GetParam().message);

    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    // The one entry is picture.gif itself; a temporary file left beside it would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(, GifWriterUnwritable, ::testing::ValuesIn(unwritableCases()), caseName<UnwritableCase>);

// A stream that takes so many bytes, then no more.
class FullStream : public TMemoryStream {
public:
    explicit FullStream(std::int64_t room) : room_(room) {}
    std::int64_t write(const void* buffer, std::int64_t count) override {
        // Takes what still fits: with room 7 and 6 bytes held, a write of 4 takes 1 and the next
        // one takes 0. The shortfall is reported only through the returned count, so the caller
        // has to notice it and raise the error.
        const std::int64_t taken = std::min(count, room_ - size());
        return taken > 0 ? TMemoryStream::write(buffer, taken) : 0;
    }

private:
    std::int64_t room_;
};

TEST_F(GifWriterTest, AStreamThatFillsUpRaisesTheStreamWriteErrorAtEveryPoint) {
    TGIFImage image;
    loadGif(image, GifBuilder()
                       .header()
                       .screen(40, 40)
                       .globalColors(fourColors)
                       .graphicControl({.delay = 5})
                       .image(0, 0, 40, 40)
                       .pixels(pattern(1600))
                       .trailer()
                       .bytes());
    // The size of a complete save bounds the loop: with room below it, at least one byte cannot be
    // written, so each round must fail.
    const std::int64_t whole = static_cast<std::int64_t>(savedBytesOf(image).size());
    // Steps of 7 put the end of the room into different parts of the file: 0 stops the signature,
    // 7 falls inside the screen descriptor, 14 inside the colour table, and later ones in the
    // blocks after it.
    for (std::int64_t room = 0; room < whole; room += 7) {
        SCOPED_TRACE(room);
        FullStream stream(room);
        // The same image is saved again in each round, so a failed save must also leave it fit for
        // the next one.
        EXPECT_EQ(errorOf<EWriteError>([&] { image.saveToStream(stream); }), "Stream write error");
    }
}

}  // namespace
}  // namespace tarvo::testing
