// The stream reader: signature, screen descriptor, the frames and what stands between them, the
// trailer, the irregularities it tolerates and those that fail the load, progress, and where it leaves
// the stream.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Header, screen and the four global colours.
GifBuilder gifOf(std::uint16_t width, std::uint16_t height) {
    // The chain works on a temporary builder, so its contents are moved into the returned value
    // before the temporary is destroyed at the end of the statement. The helpers below take a
    // GifBuilder reference, so callers keep the result in a named variable when they want to add
    // frames through them.
    return std::move(GifBuilder().header().screen(width, height).globalColors(fourColors));
}

// A complete frame: descriptor and image data.
GifBuilder& frame(GifBuilder& gif, std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                  std::uint8_t offset = 0) {
    // The width is widened before multiplying, because two 16-bit values are otherwise multiplied
    // as int, and 65535 x 65535 does not fit a 32-bit one. A 4 x 2 frame gets pattern(8, offset),
    // the value the tests compare with after loading.
    return gif.image(left, top, width, height).pixels(pattern(std::size_t{width} * height, offset));
}

// Loads go into one image with both recorders already listening. The image has to be declared
// first: members are built in order and destroyed in reverse, so it exists before the warning
// recorder binds to it and outlives both recorders.
class StreamReader : public ::testing::Test {
protected:
    // Attached in the constructor, before a test body can load anything, so that the psStarting
    // event is recorded too.
    StreamReader() { progress.attachTo(image); }

    TGIFImage image;
    WarningRecorder warnings{image};
    ProgressRecorder progress;
};

// --- signature and screen ------------------------------------------------------------------------------

struct SignatureCase {
    const char* name;
    std::string signature;
    // Bytes put in front of the signature; empty when the GIF begins right at the start of the
    // stream.
    Bytes prefix;
};

class StreamReaderSignature : public StreamReader, public ::testing::WithParamInterface<SignatureCase> {};

// The signature needs the letters GIF in either case; the three version bytes may be unknown or
// not even text. Four bytes of anything may stand in front, and none of this produces a warning.
TEST_P(StreamReaderSignature, IsAcceptedWithoutNotice) {
    GifBuilder gif;
    gif.header(GetParam().signature, GetParam().prefix).screen(7, 5).globalColors(fourColors);
    const Bytes bytes = frame(gif, 1, 1, 2, 2).trailer().bytes();

    // The size includes the prefix, so the final position shows that the reader stepped over it
    // and then read everything up to and including the trailer.
    EXPECT_EQ(loadGif(image, bytes), static_cast<std::int64_t>(bytes.size()));

    EXPECT_EQ(image.width(), 7);
    EXPECT_EQ(image.height(), 5);
    ASSERT_EQ(image.frames().count(), 1);
    EXPECT_EQ(pixelsOf(*image.frames().frame(0)), pattern(4));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

// The empty first argument leaves the test names without an instantiation prefix; caseName
// supplies the readable part from each row's name.
INSTANTIATE_TEST_SUITE_P(, StreamReaderSignature,
                         ::testing::Values(SignatureCase{"Version89a", "GIF89a", {}},
                                           SignatureCase{"Version87a", "GIF87a", {}},
                                           SignatureCase{"LowerCase", "gif89a", {}},
                                           SignatureCase{"MixedCase", "gIf87a", {}},
                                           SignatureCase{"UnknownVersion", "GIF99z", {}},
                                           SignatureCase{"VersionNotText", std::string("GIF\x01\xFF-", 6), {}},
                                           SignatureCase{"FourBytePrefix", "GIF89a", {0xDE, 0xAD, 0xBE, 0xEF}},
                                           SignatureCase{"FourZeroBytesInFront", "gif87a", {0, 0, 0, 0}}),
                         caseName<SignatureCase>);

struct HeaderErrorCase {
    const char* name;
    // What follows the two foreign bytes the test puts in front, not the whole stream.
    Bytes bytes;
    const char* message;
};

class StreamReaderHeaderError : public StreamReader, public ::testing::WithParamInterface<HeaderErrorCase> {};

TEST_P(StreamReaderHeaderError, FailsWithTheStreamBackWhereItWas) {
    // The GIF starts after two bytes of something else.
    TMemoryStream stream(GifBuilder().raw({0xEE, 0xEE}).raw(GetParam().bytes).bytes());
    // Starting at 2 rather than 0 tells a reader that returns to where it began from one that
    // simply rewinds to the start.
    stream.setPosition(2);

    EXPECT_EQ(errorOf<GIFException>([&] { image.loadFromStream(stream); }), GetParam().message);

    EXPECT_EQ(stream.position(), 2);
    // A failure in the header must not leave a half-filled image. In the row with the cut colour
    // table, flags 0x81 announce 4 entries, or 12 bytes, and 6 follow; the two entries that are
    // present must not show up in the map.
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.header().colorMap().count(), 0);
    // Even a failing load closes its progress with psEnding. There is no psRunning because no
    // frame was completed, and the last percentage is 0 rather than 100, which is how a listener
    // can tell failure from success.
    EXPECT_THAT(progress.stages(), ElementsAre(TProgressStage::psStarting, TProgressStage::psEnding));
    EXPECT_THAT(progress.percents(), ElementsAre(0, 0));
}

// Only a prefix of exactly four bytes is accepted, so the rows try both neighbours. With three,
// offset 0 holds "xxx" and offset 4 holds "IF8"; with five, offset 4 holds "xGI". Neither place
// has "GIF". The parentheses in Bytes(prefixLength, 'x') matter: braces would list two elements
// instead of repeating one.
Bytes signatureAfter(std::size_t prefixLength) {
    return GifBuilder().header("GIF89a", Bytes(prefixLength, 'x')).screen(1, 1).trailer().bytes();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , StreamReaderHeaderError,
    ::testing::Values(
        HeaderErrorCase{"ThreeBytePrefix", signatureAfter(3), msg::InvalidSignature},
        HeaderErrorCase{"FiveBytePrefix", signatureAfter(5), msg::InvalidSignature},
        HeaderErrorCase{"NotGif", GifBuilder().header("GIT89a").screen(1, 1).trailer().bytes(), msg::InvalidSignature},
        HeaderErrorCase{"Png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, msg::InvalidSignature},
        HeaderErrorCase{"Nothing", {}, msg::PrematureEndOfData},
        HeaderErrorCase{"FiveBytes", {'G', 'I', 'F', '8', '9'}, msg::PrematureEndOfData},
        // Not "GIF" at the start, and not six bytes after a 4-byte prefix either.
        HeaderErrorCase{"PrefixWithoutRoomForASignature", {'x', 'x', 'x', 'x', 'G', 'I', 'F', '8', '9'},
                        msg::PrematureEndOfData},
        HeaderErrorCase{"ScreenDescriptorCutOff", GifBuilder().header().raw({10, 0, 10, 0, 0x80}).bytes(),
                        msg::PrematureEndOfData},
        HeaderErrorCase{"GlobalColourTableCutOff",
                        GifBuilder().header().screen(10, 10, {.flags = 0x81}).raw({1, 2, 3, 4, 5, 6}).bytes(),
                        msg::PrematureEndOfData}),
    caseName<HeaderErrorCase>);
// clang-format on

TEST_F(StreamReader, KeepsTheScreenDescriptorAsRead) {
    // Twelve different component values, so that a swapped channel or a shifted entry shows in the
    // comparison.
    const std::vector<Rgb> colors{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const Bytes bytes = GifBuilder()
                            .header()
                            .screen(300, 200, {.backgroundIndex = 3, .aspectRatio = 49})
                            .globalColors(colors)
                            .trailer()
                            .bytes();

    loadGif(image, bytes);

    const TGIFHeader& header = image.header();
    // 300 does not fit in one byte: it is stored low byte first as 0x2C 0x01, and a reader taking
    // just the low byte would report 44.
    EXPECT_EQ(header.screenWidth, 300);
    EXPECT_EQ(header.screenHeight, 200);
    // 0x91 is 0x80 + 0x10 + 0x01. The low three bits hold the table size as an exponent less one,
    // so 1 stands for 2^(1+1) = 4 entries.
    EXPECT_EQ(header.screenFlags, 0x91);  // table present, resolution 1, 4 entries
    EXPECT_EQ(header.backgroundIndex, 3);
    EXPECT_EQ(header.aspectRatio, 49);
    ASSERT_EQ(header.colorMap().count(), 4);
    EXPECT_THAT(entriesOf(header.colorMap()), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
}

TEST_F(StreamReader, GifWithoutFramesIsAnEmptyImageOfTheScreensSize) {
    // The two bytes after the trailer make stopping there differ from reading to the end of the
    // data.
    const Bytes bytes = gifOf(30, 20).trailer().raw({0xAA, 0xBB}).bytes();

    // The stream stays just after the trailer.
    EXPECT_EQ(loadGif(image, bytes), static_cast<std::int64_t>(bytes.size()) - 2);

    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.width(), 30);
    EXPECT_EQ(image.height(), 20);
    EXPECT_EQ(image.header().colorMap().count(), 4);
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

TEST_F(StreamReader, LoadingReplacesWhatTheImageHeld) {
    GifBuilder first = gifOf(20, 20);
    // The inner call runs first and returns the same builder, so the 2 x 2 frame comes before the
    // 3 x 3 one.
    frame(frame(first, 0, 0, 2, 2), 0, 0, 3, 3);
    loadGif(image, first.trailer().bytes());
    ASSERT_EQ(image.frames().count(), 2);

    GifBuilder second;
    // No global colours this time: a table left over from the first load would show up in the
    // count at the end.
    second.header().screen(4, 4);
    loadGif(image, frame(second, 0, 0, 1, 1).trailer().bytes());

    EXPECT_EQ(image.frames().count(), 1);
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.header().colorMap().count(), 0);
}

// --- frames ----------------------------------------------------------------------------------------------

TEST_F(StreamReader, ReadsFramesInOrderWithTheirOwnExtensions) {
    GifBuilder gif = gifOf(10, 10);
    gif.graphicControl({.delay = 10});
    frame(gif, 0, 0, 4, 2);
    // Extensions belong to the image that follows them. This comment and graphic control stand
    // after the first frame's data, so they must be counted with the second frame and leave the
    // first with its single extension.
    gif.comment({"second"}).graphicControl({.delay = 20, .transparentIndex = 3});
    // The pixels use indices 0 and 1 alone, because the local table replaces the four global
    // colours with just two.
    gif.image(1, 2, 3, 2).localColors({{9, 9, 9}, {8, 8, 8}}).pixels(Bytes{1, 0, 1, 0, 1, 0});

    loadGif(image, gif.trailer().bytes());

    ASSERT_EQ(image.frames().count(), 2);
    const TGIFSubImage& first = *image.frames().frame(0);
    EXPECT_EQ(first.extensions().count(), 1);
    ASSERT_NE(first.graphicControl, nullptr);
    EXPECT_EQ(first.graphicControl->delay(), 10);
    EXPECT_FALSE(first.transparent);
    // A frame without a local table has an empty map of its own; the global colours are not copied
    // into it.
    EXPECT_EQ(first.colorMap().count(), 0);
    EXPECT_EQ(pixelsOf(first), pattern(8));

    const TGIFSubImage& second = *image.frames().frame(1);
    EXPECT_EQ(second.descriptor.separator, 0x2C);
    EXPECT_EQ(second.left(), 1);
    EXPECT_EQ(second.top(), 2);
    EXPECT_EQ(second.width(), 3);
    EXPECT_EQ(second.height(), 2);
    // Bit 7 says that a local table is present; the low three bits are 0, which stands for 2^(0+1)
    // = 2 entries.
    EXPECT_EQ(second.descriptor.imageFlags, 0x80);  // a local table of two entries
    EXPECT_EQ(second.extensions().count(), 2);
    ASSERT_NE(second.graphicControl, nullptr);
    EXPECT_EQ(second.graphicControl->delay(), 20);
    EXPECT_TRUE(second.transparent);
    ASSERT_EQ(second.colorMap().count(), 2);
    EXPECT_THAT(entriesOf(second.colorMap()), ElementsAre(9, 9, 9, 8, 8, 8));
    EXPECT_EQ(pixelsOf(second), (Bytes{1, 0, 1, 0, 1, 0}));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

TEST_F(StreamReader, FrameTransparencyIsInPlaceBeforeItsDataIsDecoded) {
    // Image data with no pixels at all: a clear code and the end code. Every pixel keeps the fill,
    // which is the transparent index only when the graphic control was read into the frame first.
    const Bytes noPixels = LzwCodeWriter().code(4, 3).code(5, 3).bytes();
    // With a minimum code size of 2 the clear code is 1 << 2 = 4 and the end code is 5, both
    // written 3 bits wide.
    const Bytes bytes =
        gifOf(4, 1).graphicControl({.transparentIndex = 3}).image(0, 0, 4, 1).imageData(2, noPixels).trailer().bytes();

    loadGif(image, bytes);

    ASSERT_EQ(image.frames().count(), 1);
    EXPECT_EQ(pixelsOf(*image.frames().frame(0)), (Bytes{3, 3, 3, 3}));
}

// A screen, the second frame's place on it, and the size the screen must have after loading.
struct GrowCase {
    const char* name;
    std::uint16_t screenWidth, screenHeight;
    std::uint16_t left, top, width, height;
    int grownWidth, grownHeight;
};

class StreamReaderGrowScreen : public StreamReader, public ::testing::WithParamInterface<GrowCase> {};

// Each side of the screen becomes the larger of its declared size and the furthest frame edge,
// worked out separately. In the Wider row the right edge is 5 + 20 = 25, while the height stays 10
// because the frame ends at row 1.
TEST_P(StreamReaderGrowScreen, ScreenCoversEveryFrameWithoutNotice) {
    const GrowCase& row = GetParam();
    GifBuilder gif = gifOf(row.screenWidth, row.screenHeight);
    // This first frame fits inside what every row expects, so the second one decides the result.
    frame(gif, 0, 0, 1, 1);
    frame(gif, row.left, row.top, row.width, row.height);

    loadGif(image, gif.trailer().bytes());

    EXPECT_EQ(image.width(), row.grownWidth);
    EXPECT_EQ(image.height(), row.grownHeight);
    ASSERT_EQ(image.frames().count(), 2);
    // The frame is stored as read, not clipped.
    EXPECT_EQ(image.frames().frame(1)->left(), row.left);
    // In the WidthClamped row the frame ends at 65000 + 1000 = 66000. The screen stops at 65535,
    // but the frame must still say 1000.
    EXPECT_EQ(image.frames().frame(1)->width(), row.width);
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

// Wrapping to 16 bits would give 66000 - 65536 = 464 in the WidthClamped row and 65537 - 65536 = 1
// in the HeightClamped row, both smaller than what the frames need.
INSTANTIATE_TEST_SUITE_P(, StreamReaderGrowScreen,
                         ::testing::Values(GrowCase{"Inside", 10, 10, 2, 2, 8, 8, 10, 10},
                                           GrowCase{"Wider", 10, 10, 5, 0, 20, 1, 25, 10},
                                           GrowCase{"Taller", 10, 10, 0, 8, 1, 4, 10, 12},
                                           GrowCase{"NoScreen", 0, 0, 1, 1, 2, 3, 3, 4},
                                           // The screen is 16 bits: it stops at 65535 rather than wrap.
                                           GrowCase{"WidthClamped", 10, 10, 65000, 0, 1000, 1, 65535, 10},
                                           GrowCase{"HeightClamped", 10, 10, 0, 65535, 1, 2, 10, 65535}),
                         caseName<GrowCase>);

struct EmptySizeCase {
    const char* name;
    std::uint16_t width, height;
};

class StreamReaderFrameWithoutArea : public StreamReader, public ::testing::WithParamInterface<EmptySizeCase> {};

// One side of zero is enough to replace both sides: the 3 x 0 frame becomes 6 x 4, not 3 x 4. The
// new size has to be set before decoding, since the data holds 24 pixels.
TEST_P(StreamReaderFrameWithoutArea, TakesTheScreensSizeWithAWarning) {
    // Data for the 6 x 4 screen the frame becomes.
    const Bytes bytes =
        gifOf(6, 4).image(1, 1, GetParam().width, GetParam().height).pixels(pattern(24)).trailer().bytes();

    loadGif(image, bytes);

    ASSERT_EQ(image.frames().count(), 1);
    const TGIFSubImage& only = *image.frames().frame(0);
    EXPECT_EQ(only.width(), 6);
    EXPECT_EQ(only.height(), 4);
    EXPECT_EQ(pixelsOf(only), pattern(24));
    // Just the replaced size is reported; the growth of the screen that follows adds no second
    // warning.
    ASSERT_EQ(warnings.warnings.size(), 1U);
    EXPECT_EQ(warnings.warnings[0].message, msg::ImageExceedsScreen);
    // The addresses are compared, so the warning must come from the very object the image ends up
    // holding, not from a temporary copy of it.
    EXPECT_EQ(warnings.warnings[0].sender, &only);
    // The frame keeps its position, so the screen grows to hold it.
    EXPECT_EQ(image.width(), 7);
    // The frame's bottom edge is 1 + 4 = 5, as its right edge is 1 + 6 = 7.
    EXPECT_EQ(image.height(), 5);
}

INSTANTIATE_TEST_SUITE_P(, StreamReaderFrameWithoutArea,
                         ::testing::Values(EmptySizeCase{"WidthZero", 0, 4}, EmptySizeCase{"HeightZero", 3, 0},
                                           EmptySizeCase{"BothZero", 0, 0}),
                         caseName<EmptySizeCase>);

// Extensions with no image after them are not dropped: they are kept in a last frame that has no
// pixels. Code walking the frames must therefore expect an empty one whose pixel pointer is null.
TEST_F(StreamReader, TrailingCommentBecomesAFrameOfItsOwn) {
    GifBuilder gif = gifOf(10, 10);
    frame(gif, 0, 0, 2, 2).comment({"the end"});

    loadGif(image, gif.trailer().bytes());

    ASSERT_EQ(image.frames().count(), 2);
    const TGIFSubImage& last = *image.frames().frame(1);
    EXPECT_TRUE(last.empty());
    EXPECT_EQ(last.pixels(), nullptr);
    ASSERT_EQ(last.extensions().count(), 1);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(last.extensions().extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_THAT(comment->lines, ElementsAre("the end"));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

TEST_F(StreamReader, ZeroBytesBetweenBlocksAreSkipped) {
    GifBuilder gif = gifOf(10, 10);
    // Padding is tried in all three places: before the first frame, between the two, and before
    // the trailer.
    gif.raw({0, 0});
    frame(gif, 0, 0, 2, 2).raw({0});
    // The offset of 1 gives this frame other pixels than the first one, so reading from the wrong
    // place would show.
    frame(gif, 0, 0, 3, 1, 1).raw({0, 0, 0});
    const Bytes bytes = gif.trailer().bytes();

    EXPECT_EQ(loadGif(image, bytes), static_cast<std::int64_t>(bytes.size()));

    ASSERT_EQ(image.frames().count(), 2);
    EXPECT_EQ(pixelsOf(*image.frames().frame(1)), pattern(3, 1));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

// Running out of data where a new block could begin counts as a normal end. The same thing inside
// a block is an error, as the cut frame cases show.
TEST_F(StreamReader, MissingTrailerIsAccepted) {
    GifBuilder gif = gifOf(10, 10);
    const Bytes bytes = frame(gif, 0, 0, 2, 2).raw({0, 0}).bytes();

    EXPECT_EQ(loadGif(image, bytes), static_cast<std::int64_t>(bytes.size()));

    EXPECT_EQ(image.frames().count(), 1);
    EXPECT_THAT(warnings.messages(), IsEmpty());
    EXPECT_EQ(progress.events.back().percent, 100);
}

struct StrayByteCase {
    const char* name;
    int framesBefore;
};

class StreamReaderStrayByte : public StreamReader, public ::testing::WithParamInterface<StrayByteCase> {};

TEST_P(StreamReaderStrayByte, EndsTheFramesAndIsTakenForABadTrailer) {
    GifBuilder gif = gifOf(10, 10);
    for (int i = 0; i < GetParam().framesBefore; ++i) frame(gif, 0, 0, 2, 2);
    // The builder's size at this moment is the index of the byte added next, counted from the
    // start of the file.
    const std::size_t strayAt = gif.bytes().size();
    gif.raw({0x55});
    // A valid frame behind the stray byte shows that the reader does not search for the next block
    // and carry on.
    frame(gif, 0, 0, 4, 4);  // never read
    const Bytes bytes = gif.trailer().bytes();

    // The trailer step consumed the stray byte.
    EXPECT_EQ(loadGif(image, bytes), static_cast<std::int64_t>(strayAt) + 1);

    EXPECT_EQ(image.frames().count(), GetParam().framesBefore);
    // One byte causes both warnings, in this order. The frame list meets a block type it does not
    // know and stops; the trailer then reads that same byte and finds it is not a trailer. Hence
    // the final position is one past the byte, not two.
    ASSERT_EQ(warnings.warnings.size(), 2U);
    EXPECT_EQ(warnings.warnings[0].message, msg::UnknownBlockType);
    EXPECT_EQ(warnings.warnings[0].sender, &image.frames());
    EXPECT_EQ(warnings.warnings[1].message, msg::InvalidTrailer);
    EXPECT_EQ(warnings.warnings[1].senderClass, "TGIFTrailer");
    EXPECT_EQ(progress.events.back().percent, 100);
}

INSTANTIATE_TEST_SUITE_P(, StreamReaderStrayByte,
                         ::testing::Values(StrayByteCase{"AfterTwoFrames", 2}, StrayByteCase{"BeforeAnyFrame", 0}),
                         caseName<StrayByteCase>);

// --- failures after the header ---------------------------------------------------------------------------

Bytes withoutLastByte(Bytes bytes) {
    // The argument must not be empty, since pop_back on an empty vector is undefined. It is taken
    // by value, so the caller's bytes stay whole.
    bytes.pop_back();
    return bytes;
}

struct CutFrameCase {
    const char* name;
    // Each row opens with a valid introducer and ends before the bytes it promises, as with a
    // comment block of length 9 that is followed by just three characters.
    Bytes failing;  // the second frame, cut off
};

class StreamReaderCutFrame : public StreamReader, public ::testing::WithParamInterface<CutFrameCase> {};

TEST_P(StreamReaderCutFrame, FailsKeepingTheFramesBeforeAndTheStreamAtItsStart) {
    // Three bytes of something else before the GIF; the first frame reaches past the 10 x 10 screen.
    GifBuilder gif;
    gif.raw({1, 2, 3}).header().screen(10, 10, {.backgroundIndex = 2}).globalColors(fourColors);
    // Fifteen pixels on a screen of ten: a load that succeeded would grow the width to 15, so the
    // unchanged width below shows that growing comes after the whole frame list has been read.
    frame(gif, 0, 0, 15, 1);
    TMemoryStream stream(gif.raw(GetParam().failing).bytes());
    stream.setPosition(3);

    EXPECT_EQ(errorOf<GIFException>([&] { image.loadFromStream(stream); }), msg::PrematureEndOfData);

    // The stream goes back to the start of the GIF, not to the start of the failing frame, even
    // though the frame before it is kept.
    EXPECT_EQ(stream.position(), 3);
    ASSERT_EQ(image.frames().count(), 1);
    EXPECT_EQ(image.frames().frame(0)->width(), 15);
    // The header stays as read: the screen was not grown, neither for the first frame nor for the failing one.
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 10);
    EXPECT_EQ(image.header().backgroundIndex, 2);
    EXPECT_EQ(image.header().colorMap().count(), 4);
    // The single psRunning belongs to the completed first frame; the cut one is not reported.
    EXPECT_THAT(progress.stages(),
                ElementsAre(TProgressStage::psStarting, TProgressStage::psRunning, TProgressStage::psEnding));
    // The closing event falls back to 0 after the running one, and it still asks for a redraw, as
    // a successful load does.
    EXPECT_EQ(progress.events.back().percent, 0);
    EXPECT_TRUE(progress.events.back().redrawNow);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , StreamReaderCutFrame,
    ::testing::Values(
        CutFrameCase{"InsideTheDescriptor", {0x2C, 5, 0, 0}},
        CutFrameCase{"InsideTheLocalColourTable",
                     withoutLastByte(GifBuilder().image(5, 5, 20, 20).localColors(fourColors).bytes())},
        CutFrameCase{"InsideAnExtension", {0x21, 0xFE, 9, 'c', 'u', 't'}}),
    caseName<CutFrameCase>);
// clang-format on

// --- every prefix of a file ---------------------------------------------------------------------------

struct TruncationCase {
    const char* name;
    Bytes file;
};

// Does not build on the StreamReader fixture, because each length needs a fresh image and
// recorder, not one pair for the whole test.
class StreamReaderTruncation : public ::testing::TestWithParam<TruncationCase> {};

// Every prefix either loads what it holds or fails cleanly with the stream back at its start.
TEST_P(StreamReaderTruncation, EveryPrefixLoadsOrFailsCleanly) {
    const Bytes& file = GetParam().file;
    // The whole file is loaded first, to give an upper limit for the number of frames a prefix may
    // hold.
    TGIFImage complete;
    loadGif(complete, file);

    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        TGIFImage image;
        ProgressRecorder progress;
        progress.attachTo(image);
        // The prefix is copied into a buffer of its own, so that the stream really ends at the
        // cut.
        TMemoryStream stream(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
        try {
            image.loadFromStream(stream);
            EXPECT_LE(stream.position(), static_cast<std::int64_t>(length));
            // Fewer frames is the usual result, but the counts can be equal. In the first row a
            // prefix ending after the comment already has two frames, the second holding just the
            // extensions.
            EXPECT_LE(image.frames().count(), complete.frames().count());
            EXPECT_EQ(progress.events.back().percent, 100);
        } catch (const GIFException& error) {
            // A cut right after an introducer, or inside an application block's size or short
            // identifier, leaves no kind to read the block; any other cut leaves data missing.
            EXPECT_TRUE(error.is(msg::PrematureEndOfData) || error.is(msg::UnknownExtensionType)) << error.message();
            EXPECT_EQ(stream.position(), 0);
            EXPECT_EQ(progress.events.back().percent, 0);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , StreamReaderTruncation,
    ::testing::Values(
        TruncationCase{"EveryKindOfBlock",
                       GifBuilder()
                           .header()
                           .screen(6, 4)
                           .globalColors(fourColors)
                           .netscapeLoop(0, 4096)
                           .application("XMP DataXMP", {{1, 2, 3}})
                           .graphicControl({.disposal = 1, .delay = 5, .transparentIndex = 2})
                           .image(0, 0, 6, 4)
                           .pixels(pattern(24))
                           .plainText({.gridWidth = 6, .gridHeight = 4}, {"hi"})
                           .comment({"two", "lines"})
                           .image(1, 1, 3, 2)
                           .localColors({{1, 1, 1}, {2, 2, 2}})
                           .pixels(Bytes{1, 0, 1, 0, 1, 0})
                           .trailer()
                           .bytes()},
        TruncationCase{"InterlacedAfterAPrefix",
                       GifBuilder()
                           .header("gif87a", Bytes{9, 9, 9, 9})
                           .screen(4, 9)
                           .image(0, 0, 4, 9, {.interlaced = true})
                           .localColors(fourColors)
                           .pixels(interlaceRows(pattern(36), 4, 9))
                           .trailer()
                           .bytes()}),
    caseName<TruncationCase>);
// clang-format on

// --- progress ----------------------------------------------------------------------------------------------

TEST_F(StreamReader, ReportsEachFrameAsTheStreamAdvances) {
    GifBuilder gif = gifOf(10, 10);
    std::vector<std::size_t> frameEnds;
    // The size of the file after each frame is recorded as the stream position at which that
    // frame's event is due. The sizes differ so that the percentages advance by unequal steps.
    for (const std::uint16_t size : {std::uint16_t{2}, std::uint16_t{8}, std::uint16_t{3}})
        frameEnds.push_back(frame(gif, 0, 0, size, size).bytes().size());
    const Bytes bytes = gif.trailer().bytes();

    loadGif(image, bytes);

    // One starting event, one running event for each of the three frames, and one ending event.
    ASSERT_EQ(progress.events.size(), 5U);
    const RecordedProgress& starting = progress.events.front();
    EXPECT_EQ(starting.stage, TProgressStage::psStarting);
    EXPECT_EQ(starting.percent, 0);
    EXPECT_FALSE(starting.redrawNow);
    EXPECT_EQ(starting.sender, &image);
    for (std::size_t i = 0; i < frameEnds.size(); ++i) {
        const RecordedProgress& running = progress.events[1 + i];
        EXPECT_EQ(running.stage, TProgressStage::psRunning);
        EXPECT_EQ(running.percent, std::lround(100.0 * double(frameEnds[i]) / double(bytes.size()))) << i;
        EXPECT_FALSE(running.redrawNow);
        // Running events come from the frame list, while the starting and ending ones come from
        // the image itself.
        EXPECT_EQ(running.sender, &image.frames());
        // Frame i is reported in event i + 1, so events[i] is the frame before it. For the first
        // frame that would be the starting event, which is left out here.
        if (i > 0) {
            EXPECT_GT(running.percent, progress.events[i].percent);
        }
    }
    const RecordedProgress& ending = progress.events.back();
    EXPECT_EQ(ending.stage, TProgressStage::psEnding);
    EXPECT_EQ(ending.percent, 100);
    EXPECT_TRUE(ending.redrawNow);
    EXPECT_EQ(ending.sender, &image);
    for (const RecordedProgress& event : progress.events) {
        EXPECT_EQ(event.message, msg::Loading);
        EXPECT_EQ(event.rect, TRect{});
    }
}

TEST_F(StreamReader, ProgressPercentIsRoundedToTheNearest) {
    // 25 bytes of header, screen and colours; a 1 x 1 frame of 10 + 5 bytes; five zero bytes of padding.
    GifBuilder gif = gifOf(1, 1);
    // Guards the arithmetic of this test: 6 + 7 + 12 bytes up to the colours and 15 for the frame.
    // If the builder encoded the pixel differently, the percentage below would no longer be the
    // one worked out.
    ASSERT_EQ(frame(gif, 0, 0, 1, 1).bytes().size(), 40U);
    // No trailer, so the padding is what brings the total to 45. Rounding down would report 88
    // instead of 89.
    const Bytes bytes = gif.raw({0, 0, 0, 0, 0}).bytes();

    loadGif(image, bytes);

    // The padding is skipped without an event of its own.
    ASSERT_EQ(progress.events.size(), 3U);
    EXPECT_EQ(progress.events[1].percent, 89);  // 40 of 45 bytes is 88.9 percent
}

// The process's resident memory, in bytes.
std::int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    // The first two numbers in statm are the total and the resident size, both counted in pages,
    // so the first must be read to reach the second and the result multiplied by the page size.
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST(StreamReaderMemory, AHugeFrameWithLittleDataTouchesNoMoreThanItDecodes) {
    // 30000 x 30000 frame declared: 900 MB of indices, with nothing but a clear and an end code as data.
    const Bytes gif = GifBuilder()
                          .header()
                          .screen(30000, 30000)
                          .globalColors({{0, 0, 0}, {255, 255, 255}})
                          .image(0, 0, 30000, 30000)
                          .imageData(2, LzwCodeWriter().code(4, 3).code(5, 3).bytes())
                          .trailer()
                          .bytes();
    // Measured once the GIF bytes exist, so that the difference covers the image and its loading
    // but not the building of the input.
    const std::int64_t before = residentBytes();
    TGIFImage image;
    // The pixel budget refuses such a frame by default; an image whose budget is widened on purpose still
    // pays only for what its data fills.
    image.pixelBudget.basePixels = 900'000'000;
    loadGif(image, gif);

    // From here on the name hides the frame() helper used by the other tests.
    const TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_EQ(frame.pixelCount(), 900'000'000);
    // Reading from the middle shows that undecoded pixels read as zero, and it touches one spot of
    // the buffer instead of walking through it.
    EXPECT_EQ(frame.pixels()[frame.pixelCount() / 2], 0);
    // 64 << 20 is 67,108,864 bytes, far below the 900,000,000 the frame would take if it were
    // filled. The image is still alive here, so its buffer counts. Filling the pixels by hand at
    // allocation would make the pages resident and fail this.
    EXPECT_LT(residentBytes() - before, std::int64_t{64} << 20) << "the zero-filled pixels were written";
}

}  // namespace
}  // namespace tarvo::testing
