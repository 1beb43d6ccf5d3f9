// Copies of images, headers, colour tables and frames: what travels, what stays behind, what the
// copy reports while it runs, and that the copy shares nothing with its source.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/ColorMap.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A 12 x 9 animation of three frames: the first loops, waits and is transparent; the second has colours
// of its own and a plain text; the third a comment.
Bytes threeFrames() {
    // The builder writes blocks in call order, and the tests expect the blocks ahead of an image
    // to be extensions of that image's frame. The order therefore fixes the indexes used below: in
    // the first frame the loop is extension 0 and the graphic control extension 1. Each pixel
    // count must match its image: 4 x 3 = 12, 5 x 2 = 10, 12 x 9 = 108.
    return GifBuilder()
        .header()
        .screen(12, 9, {.backgroundIndex = 2, .aspectRatio = 49})
        .globalColors(fourColors)
        .netscapeLoop(5)
        .graphicControl({.disposal = 2, .delay = 7, .transparentIndex = 3})
        .image(0, 0, 4, 3)
        .pixels(pattern(12))
        .plainText({.gridWidth = 40, .gridHeight = 8, .cellWidth = 8, .cellHeight = 8}, {"text"})
        .image(2, 1, 5, 2)
        .localColors({{9, 9, 9}, {8, 8, 8}})
        .pixels(Bytes{0, 1, 1, 0, 1, 1, 0, 0, 1, 0})
        .comment({"third", "frame"})
        .image(0, 0, 12, 9)
        .pixels(pattern(108, 2))
        .trailer()
        .bytes();
}

// Two frames' extensions are compared through their serialised bytes, so one comparison covers
// each field that is written, whatever the extension classes are.
Bytes writtenExtensions(const TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.extensions().saveToStream(stream);
    return stream.bytes();
}

// An extension that writes the bytes it is given: a written form that no extension read from a file
// produces, for the copy to read back.
class WrittenAs : public TGIFExtension {
public:
    // The frame goes to the base class as the extension's owner; the bytes are kept apart and
    // never checked, so a test can hand in a malformed form.
    WrittenAs(TGIFSubImage* frame, Bytes form) : TGIFExtension(frame), form_(std::move(form)) {}

    // The label is the second byte of the form, after the introducer: {0x21, 0xFE, ...} gives
    // 0xFE. A form too short to have one gives 0 instead of reading past the end.
    std::uint8_t extensionLabel() const override { return form_.size() > 1 ? form_[1] : 0; }
    // The copy is expected to build its extensions from the written bytes, with the class that the
    // label selects, so a call here fails the test.
    void loadFromStream(TStream&) override { ADD_FAILURE() << "a written-as extension is never read"; }
    // The bytes go out exactly as given, introducer and terminator included, with nothing added
    // around them.
    void saveToStream(TStream& stream) const override {
        stream.writeBuffer(form_.data(), static_cast<std::int64_t>(form_.size()));
    }

private:
    Bytes form_;
};

// Each test gets a fresh pair of images. Both start without frames, and a test fills the side it
// needs before it assigns.
class ImageCopy : public ::testing::Test {
protected:
    TGIFImage source;
    TGIFImage copy;
};

// --- the whole image ---------------------------------------------------------------------------------

TEST_F(ImageCopy, CopiesHeaderFramesPixelsColorsAndExtensions) {
    loadGif(source, threeFrames());
    // Attached after loading, so that the final check sees warnings from the copying alone. The
    // copy borrows the source's handler while it runs, which is why listening on the source is
    // enough.
    WarningRecorder warnings(source);

    copy.assign(&source);

    EXPECT_EQ(copy.header().screenWidth, 12);
    EXPECT_EQ(copy.header().screenHeight, 9);
    EXPECT_EQ(copy.header().screenFlags, source.header().screenFlags);
    EXPECT_EQ(copy.header().backgroundIndex, 2);
    EXPECT_EQ(copy.header().aspectRatio, 49);
    EXPECT_EQ(entriesOf(copy.header().colorMap()), entriesOf(source.header().colorMap()));
    // Owner links must lead to the new image and not be carried over from the source; the frames
    // and extensions are checked for the same below.
    EXPECT_EQ(copy.header().gifImage(), &copy);

    ASSERT_EQ(copy.frames().count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TGIFSubImage& original = *source.frames().frame(i);
        const TGIFSubImage& copied = *copy.frames().frame(i);
        EXPECT_EQ(copied.gifImage(), &copy);
        EXPECT_EQ(copied.boundsRect(), original.boundsRect());
        EXPECT_EQ(copied.descriptor.imageFlags, original.descriptor.imageFlags);
        EXPECT_EQ(copied.transparent, original.transparent);
        EXPECT_EQ(pixelsOf(copied), pixelsOf(original));
        // Equal pixels at a different address show that the frame has a buffer of its own.
        EXPECT_NE(copied.pixels(), original.pixels());
        EXPECT_EQ(entriesOf(copied.colorMap()), entriesOf(original.colorMap()));
        // Equal bytes do not prove equal classes or owners, so the loop after this checks both for
        // each extension.
        EXPECT_EQ(writtenExtensions(copied), writtenExtensions(original));
        for (int e = 0; e < copied.extensions().count(); ++e) {
            EXPECT_EQ(copied.extensions().extension(e)->subImage(), &copied);
            EXPECT_STREQ(copied.extensions().extension(e)->className(),
                         original.extensions().extension(e)->className());
        }
        // Expected for every copied frame, including the two that have no graphic control.
        EXPECT_TRUE(copied.drawing.needMask);
    }
    const TGIFSubImage& first = *copy.frames().frame(0);
    // An assertion rather than an expectation, because the lines below dereference the pointer and
    // a null must end the test here.
    ASSERT_NE(first.graphicControl, nullptr);
    // The frame's shortcut has to point at the object in the copy's own extension list. A pointer
    // taken over from the source would show the same delay and still be wrong.
    EXPECT_EQ(first.graphicControl, first.extensions().extension(1));
    EXPECT_EQ(first.graphicControl->delay(), 7);
    EXPECT_TRUE(first.transparent);
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

TEST_F(ImageCopy, CopyOutlivesItsSource) {
    // Held on the heap instead of in the fixture so that it can be destroyed before the checks. A
    // pixel buffer, colour block or extension still shared with it would then be dangling.
    auto original = std::make_unique<TGIFImage>();
    loadGif(*original, threeFrames());

    copy.assign(original.get());
    original.reset();

    ASSERT_EQ(copy.frames().count(), 3);
    EXPECT_EQ(copy.header().colorMap().count(), 4);
    const TGIFSubImage& first = *copy.frames().frame(0);
    EXPECT_EQ(pixelsOf(first), pattern(12));
    // The cast yields null when the extension came back as another class, so the assertion checks
    // the type before the field is read.
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(first.extensions().extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loops, 5);
    EXPECT_EQ(first.graphicControl->transparentIndex(), 3);
    const TGIFSubImage& second = *copy.frames().frame(1);
    // Two colours of three bytes each, in table order.
    EXPECT_EQ(entriesOf(second.colorMap()), (Bytes{9, 9, 9, 8, 8, 8}));
    auto* text = dynamic_cast<TGIFTextExtension*>(second.extensions().extension(0));
    ASSERT_NE(text, nullptr);
    EXPECT_THAT(text->lines, ElementsAre("text"));
    const TGIFSubImage& third = *copy.frames().frame(2);
    EXPECT_EQ(pixelsOf(third), pattern(108, 2));
    auto* comment = dynamic_cast<TGIFCommentExtension*>(third.extensions().extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_THAT(comment->lines, ElementsAre("third", "frame"));
}

TEST_F(ImageCopy, ReplacesWhatTheDestinationHeld) {
    GifBuilder other;
    // Two frames on a larger screen, so that leftovers would show: merging would give three
    // frames, and keeping the old screen would give 50 x 40.
    other.header().screen(50, 40).image(0, 0, 1, 1).pixels(Bytes{1}).image(0, 0, 1, 1).pixels(Bytes{0});
    loadGif(copy, other.trailer().bytes());
    loadGif(source, GifBuilder().header().screen(3, 2).image(0, 0, 3, 2).pixels(pattern(6)).trailer().bytes());

    copy.assign(&source);

    ASSERT_EQ(copy.frames().count(), 1);
    EXPECT_EQ(copy.width(), 3);
    EXPECT_EQ(copy.height(), 2);
    EXPECT_EQ(pixelsOf(*copy.frames().frame(0)), pattern(6));
}

TEST_F(ImageCopy, GrowsTheScreenToCoverTheCopiedFrames) {
    auto frame = std::make_unique<TGIFSubImage>(&source);
    // The arguments are left, top, width and height, so this frame reaches to 2 + 6 = 8 across and
    // 1 + 7 = 8 down.
    frame->setFrameBounds(2, 1, 6, 7);
    source.addFrame(std::move(frame));
    source.header().screenWidth = 5;  // smaller than the frame, as no file read would leave it
    source.header().screenHeight = 5;

    copy.assign(&source);

    // The copied 5 x 5 screen is widened to the frame's far edges, 8 and 8, and not merely to its
    // size of 6 x 7.
    EXPECT_EQ(copy.width(), 8);
    EXPECT_EQ(copy.height(), 8);
}

// --- progress and handlers ---------------------------------------------------------------------------------

TEST_F(ImageCopy, ReportsEveryFrameOnTheSourcesProgressHandler) {
    loadGif(source, threeFrames());
    ProgressRecorder progress;
    progress.attachTo(source);
    ProgressRecorder ownProgress;
    // The destination has a handler too, to show that the source's handler takes its place for the
    // copy instead of running beside it.
    ownProgress.attachTo(copy);

    copy.assign(&source);

    EXPECT_THAT(progress.stages(),
                ElementsAre(TProgressStage::psStarting, TProgressStage::psRunning, TProgressStage::psRunning,
                            TProgressStage::psRunning, TProgressStage::psEnding));
    // One report follows each frame with the rounded share done: 1 of 3 gives 33, 2 of 3 gives 67
    // and 3 of 3 gives 100. The starting report adds the 0 in front and the ending report the
    // second 100.
    EXPECT_THAT(progress.percents(), ElementsAre(0, 33, 67, 100, 100));
    for (const RecordedProgress& event : progress.events) {
        // The source's handler is called, but the sender it is told about is the image being
        // filled.
        EXPECT_EQ(event.sender, &copy);
        EXPECT_FALSE(event.redrawNow);
        EXPECT_EQ(event.rect, TRect{});
        EXPECT_EQ(event.message, msg::Copying);
    }
    EXPECT_THAT(ownProgress.events, IsEmpty());
    // The handler the destination had before is not put back afterwards; a caller who wants
    // progress on the copy must attach it again.
    EXPECT_FALSE(copy.onProgress);
    EXPECT_TRUE(source.onProgress);
}

TEST_F(ImageCopy, SourceWithoutProgressHandlerReportsNothing) {
    loadGif(source, threeFrames());
    ProgressRecorder ownProgress;
    // A source without a handler still replaces this one: the copy runs silently and ends with no
    // handler.
    ownProgress.attachTo(copy);

    copy.assign(&source);

    EXPECT_THAT(ownProgress.events, IsEmpty());
    EXPECT_FALSE(copy.onProgress);
}

TEST_F(ImageCopy, SourcesWarningHandlerServesOnlyWhileCopying) {
    // The written form of the first frame's extensions ends in a stray zero byte, which the copy's
    // reader warns about.
    auto frame = std::make_unique<TGIFSubImage>(&source);
    frame->setFrameBounds(0, 0, 2, 2);
    // Introducer, comment label, a sub-block of length 1 holding 'a', and the terminator make one
    // valid comment. The last zero then stands where the next introducer would be.
    frame->extensions().add(std::make_unique<WrittenAs>(frame.get(), Bytes{0x21, 0xFE, 1, 'a', 0, 0x00}));
    source.addFrame(std::move(frame));
    WarningRecorder sourceWarnings(source);
    WarningRecorder ownWarnings(copy);

    copy.assign(&source);

    ASSERT_EQ(sourceWarnings.warnings.size(), 1U);
    EXPECT_EQ(sourceWarnings.warnings[0].message, msg::InvalidExtensionIntroducer);
    // The warning comes from the extension list of the new frame, since that is what reads the
    // written bytes back.
    EXPECT_EQ(sourceWarnings.warnings[0].sender, &copy.frames().frame(0)->extensions());
    EXPECT_THAT(ownWarnings.warnings, IsEmpty());
    // As with progress, the destination's own warning handler is gone after the copy, not
    // restored.
    EXPECT_FALSE(copy.warningHandler);
    // The stray byte costs a warning but not the comment read before it.
    EXPECT_EQ(copy.frames().frame(0)->extensions().count(), 1);
}

TEST_F(ImageCopy, FailureKeepsWhatWasCopiedAndDropsTheHandlers) {
    GifBuilder gif;
    // Three frames of different sizes, so that the pixels found after the failure tell which frame
    // was copied.
    gif.header().screen(4, 4).image(0, 0, 1, 1).pixels(Bytes{1}).image(0, 0, 2, 2).pixels(pattern(4));
    gif.image(0, 0, 3, 3).pixels(pattern(9));
    loadGif(source, gif.trailer().bytes());
    // The second frame's extensions read back as a label nobody knows.
    TGIFSubImage& second = *source.frames().frame(1);
    // Writing this form succeeds; the error arises when the copy reads it back and meets the label
    // 0x02.
    second.extensions().add(std::make_unique<WrittenAs>(&second, Bytes{0x21, 0x02, 0}));
    source.paintFlags = pfTile;
    ProgressRecorder progress;
    progress.attachTo(source);
    WarningRecorder sourceWarnings(source);

    EXPECT_EQ(errorOf<GIFException>([&] { copy.assign(&source); }), msg::UnknownExtensionType);

    // The frame that failed is not left behind half filled, and the third is never reached.
    ASSERT_EQ(copy.frames().count(), 1);
    EXPECT_EQ(pixelsOf(*copy.frames().frame(0)), (Bytes{1}));
    // The header and the settings are in place before the frames are copied, so they survive a
    // failure among the frames.
    EXPECT_EQ(copy.width(), 4);
    EXPECT_EQ(copy.paintFlags, pfTile);
    EXPECT_THAT(progress.stages(),
                ElementsAre(TProgressStage::psStarting, TProgressStage::psRunning, TProgressStage::psEnding));
    // The first frame reports 33, the second fails before its report, and the ending report still
    // comes, with 0 in place of 100. Listeners can use that to tell a broken copy from a finished
    // one.
    EXPECT_THAT(progress.percents(), ElementsAre(0, 33, 0));
    EXPECT_FALSE(copy.onProgress);
    EXPECT_FALSE(copy.warningHandler);
}

TEST_F(ImageCopy, FailingProgressHandlerStillLeavesNoHandlersBehind) {
    loadGif(source, threeFrames());
    source.onProgress = [](TObject&, TProgressStage stage, int, bool, const TRect&, const std::string&) {
        // It throws at the first report alone and stays quiet in later stages, so an ending report
        // made during the clean-up does not raise a second exception.
        if (stage == TProgressStage::psStarting) throw EAbort();
    };
    // It does nothing, but a handler must be present for the check below to show that it was
    // dropped.
    source.warningHandler = [](TObject&, int, const std::string&) {};

    EXPECT_THROW(copy.assign(&source), EAbort);

    EXPECT_FALSE(copy.onProgress);
    EXPECT_FALSE(copy.warningHandler);
}

// A painter handler that says which one it is.
struct TaggedHandler {
    // Tags start at 1 because tagOf uses 0 for no tagged handler.
    int tag;
    void operator()(TGIFPainter&) const {}
};

int tagOf(const TGIFPainterHandler& handler) {
    // Stored callables cannot be compared with each other, so the target is fetched by its type.
    // That gives null for an empty handler and for one holding another type.
    const auto* tagged = handler.target<TaggedHandler>();
    return tagged ? tagged->tag : 0;
}

TEST_F(ImageCopy, CopiesSettingsAndPainterHandlersButNotSpeedBitsOrCompression) {
    source.paintFlags = pfAnimate | pfTile;
    source.reductionMethod = 2;
    source.ditherMethod = 3;
    source.painterPriority = 5;
    source.paintBackground = rgb(1, 2, 3);
    source.forcedFrame = 2;
    // This value, the compression method and the animation speed are the three that must not
    // travel. The checks expect the destination's 3 to stay, and the other two to read 0 and 100,
    // which this test never sets on the copy.
    source.reductionBits = 4;
    source.compressionMethod = 1;
    source.animationSpeed = 50;
    // Five different tags, so that two handlers swapped during the copy would be noticed.
    source.startHandler = TaggedHandler{1};
    source.frameHandler = TaggedHandler{2};
    source.afterFrameHandler = TaggedHandler{3};
    source.loopHandler = TaggedHandler{4};
    source.endHandler = TaggedHandler{5};
    // Set on the destination beforehand to tell "left alone" apart from "reset to a default".
    copy.reductionBits = 3;

    copy.assign(&source);

    EXPECT_EQ(copy.paintFlags, pfAnimate | pfTile);
    EXPECT_EQ(copy.reductionMethod, 2);
    EXPECT_EQ(copy.ditherMethod, 3);
    EXPECT_EQ(copy.painterPriority, 5);
    EXPECT_EQ(copy.paintBackground, rgb(1, 2, 3));
    EXPECT_EQ(copy.forcedFrame, 2);
    EXPECT_EQ(copy.reductionBits, 3);
    EXPECT_EQ(copy.compressionMethod, 0);
    EXPECT_EQ(copy.animationSpeed, 100);
    EXPECT_EQ(tagOf(copy.startHandler), 1);
    EXPECT_EQ(tagOf(copy.frameHandler), 2);
    EXPECT_EQ(tagOf(copy.afterFrameHandler), 3);
    EXPECT_EQ(tagOf(copy.loopHandler), 4);
    EXPECT_EQ(tagOf(copy.endHandler), 5);
}

TEST_F(ImageCopy, SourceWithoutPainterHandlersLeavesNone) {
    // Two handlers the source lacks: an empty handler is copied like a set one and clears what was
    // there.
    copy.startHandler = TaggedHandler{1};
    copy.endHandler = TaggedHandler{5};

    copy.assign(&source);

    EXPECT_FALSE(copy.startHandler);
    EXPECT_FALSE(copy.endHandler);
}

// --- special sources ---------------------------------------------------------------------------------------

TEST_F(ImageCopy, CopyingItselfChangesNothing) {
    loadGif(source, threeFrames());
    WarningRecorder warnings(source);
    ProgressRecorder progress;
    progress.attachTo(source);
    // The addresses are kept because a copy that cleared and rebuilt the image could end with
    // equal content in new objects. Self-assignment must leave the very same frame and buffer, and
    // must not drop the handlers.
    const TGIFSubImage* first = source.frames().frame(0);
    const std::uint8_t* pixels = first->pixels();

    source.assign(&source);

    ASSERT_EQ(source.frames().count(), 3);
    EXPECT_EQ(source.frames().frame(0), first);
    EXPECT_EQ(first->pixels(), pixels);
    EXPECT_EQ(source.width(), 12);
    EXPECT_THAT(progress.events, IsEmpty());
    EXPECT_TRUE(source.warningHandler);
    EXPECT_TRUE(source.onProgress);
}

TEST_F(ImageCopy, CopyingNothingClears) {
    loadGif(copy, threeFrames());

    // For an image, null means clear: frames, screen size and global colours go. Headers and
    // colour tables treat null as a conversion error instead.
    copy.assign(nullptr);

    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.width(), 0);
    EXPECT_EQ(copy.height(), 0);
    EXPECT_EQ(copy.header().colorMap().count(), 0);
}

// --- frames ------------------------------------------------------------------------------------------------

struct EmptyFrameCase {
    const char* name;
    // Brings a new frame into one of the states that count as empty. It runs before colours,
    // transparency and an extension are added, so each case has something to lose.
    std::function<void(TGIFSubImage&)> shape;
};

// The fixture is already a test class, so the parameter comes in through the interface class
// alone.
class ImageCopyEmptyFrame : public ImageCopy, public ::testing::WithParamInterface<EmptyFrameCase> {};

TEST_P(ImageCopyEmptyFrame, BecomesAnEmptyFrameWithoutItsExtensions) {
    auto frame = std::make_unique<TGIFSubImage>(&source);
    GetParam().shape(*frame);
    frame->colorMap().addColor(rgb(1, 2, 3));
    frame->transparent = true;
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    control->setDelay(9);
    frame->extensions().add(std::move(control));
    source.addFrame(std::move(frame));
    // Guards the premise: if the shaped frame did not count as empty, the checks below would test
    // something else.
    ASSERT_TRUE(source.frames().frame(0)->empty());

    copy.assign(&source);

    // The empty frame keeps its place in the list, so the frame count and the indexes of later
    // frames do not shift.
    ASSERT_EQ(copy.frames().count(), 1);
    const TGIFSubImage& copied = *copy.frames().frame(0);
    EXPECT_TRUE(copied.empty());
    EXPECT_EQ(copied.pixels(), nullptr);
    // Copying stops short for an empty frame: extensions, colours, the transparent flag and the
    // position, such as the left edge of 3, all stay behind.
    EXPECT_EQ(copied.extensions().count(), 0);
    EXPECT_EQ(copied.graphicControl, nullptr);
    EXPECT_FALSE(copied.transparent);
    EXPECT_EQ(copied.colorMap().count(), 0);
    EXPECT_EQ(copied.left(), 0);
    EXPECT_EQ(copied.top(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, ImageCopyEmptyFrame,
                         ::testing::Values(EmptyFrameCase{"NoWidth", [](TGIFSubImage& f) { f.setFrameBounds(3, 4, 0, 5); }},
                                           EmptyFrameCase{"NoHeight", [](TGIFSubImage& f) { f.setFrameBounds(3, 4, 5, 0); }},
                                           // A size in the descriptor but no pixel buffer behind it.
                                           EmptyFrameCase{"NoPixelBuffer",
                                                          [](TGIFSubImage& f) {
                                                              // The fields are written directly because
                                                              // setFrameBounds would also allocate the pixels, and
                                                              // this case needs a size without a buffer.
                                                              f.descriptor.left = 3;
                                                              f.descriptor.width = 2;
                                                              f.descriptor.height = 2;
                                                          }}),
                         caseName<EmptyFrameCase>);
// clang-format on

TEST_F(ImageCopy, TrailingExtensionsOnlyFrameIsCopiedEmpty) {
    GifBuilder gif;
    // The comment stands after the last image, so reading puts it in a second frame that has no
    // pixels. The copy keeps that frame but loses the comment.
    gif.header().screen(4, 4).image(0, 0, 2, 2).pixels(pattern(4)).comment({"bye"});
    loadGif(source, gif.trailer().bytes());

    copy.assign(&source);

    ASSERT_EQ(copy.frames().count(), 2);
    EXPECT_TRUE(copy.frames().frame(1)->empty());
    EXPECT_EQ(copy.frames().frame(1)->extensions().count(), 0);
}

TEST_F(ImageCopy, FrameCopyTakesAllTenDescriptorBytesAndTheTransparentFlag) {
    TGIFSubImage original(&source);
    // Left 1, top 2, width 3 and height 1 give the rectangle 1, 2, 4, 3 checked below, and a
    // buffer of three zero pixels.
    original.setFrameBounds(1, 2, 3, 1);
    original.descriptor.separator = 0x55;  // a stray byte read as the separator
    // The flags are expected to arrive as they stand, not recomputed from the frame's colour
    // table, which is empty here.
    original.descriptor.imageFlags = 0x47;
    original.transparent = true;  // without a graphic control
    original.pixels()[2] = 3;
    TGIFSubImage copied(&copy);

    copied.assign(&original);

    EXPECT_EQ(copied.descriptor.separator, 0x55);
    EXPECT_EQ(copied.boundsRect(), (TRect{1, 2, 4, 3}));
    EXPECT_EQ(copied.descriptor.imageFlags, 0x47);
    EXPECT_TRUE(copied.transparent);
    EXPECT_EQ(pixelsOf(copied), (Bytes{0, 0, 3}));
}

TEST_F(ImageCopy, FrameCopyReadsNoMorePixelsThanTheSourceHas) {
    TGIFSubImage original(&source);
    original.setFrameBounds(0, 0, 2, 2);
    for (int i = 0; i < 4; ++i) original.pixels()[i] = 7;
    // The descriptor now claims 4 x 2 = 8 pixels while the buffer holds 4. Copying by the
    // descriptor alone would read four bytes past its end.
    original.descriptor.width = 4;  // the buffer still holds the 2 x 2 pixels
    TGIFSubImage copied(&copy);

    copied.assign(&original);

    EXPECT_EQ(copied.pixelCount(), 8);
    // The bytes are taken in sequence, not row by row: the four sevens of the old 2 x 2 layout
    // fill the first row of the new width, and the missing second row is zero.
    EXPECT_EQ(pixelsOf(copied), (Bytes{7, 7, 7, 7, 0, 0, 0, 0}));
}

TEST_F(ImageCopy, FrameCopyReplacesTheFramesContent) {
    TGIFSubImage original(&source);
    original.setFrameBounds(0, 0, 1, 1);
    TGIFSubImage copied(&copy);
    // The destination starts with nine pixels, a colour and a comment, none of which the source
    // has, so anything merged instead of replaced would show.
    copied.setFrameBounds(0, 0, 3, 3);
    copied.colorMap().addColor(rgb(5, 5, 5));
    copied.extensions().add(std::make_unique<TGIFCommentExtension>(&copied));

    copied.assign(&original);

    EXPECT_EQ(copied.pixelCount(), 1);
    EXPECT_EQ(copied.colorMap().count(), 0);
    EXPECT_EQ(copied.extensions().count(), 0);
}

TEST_F(ImageCopy, FrameCopiedFromItselfOrFromNothing) {
    TGIFSubImage frame(&source);
    frame.setFrameBounds(0, 0, 2, 1);
    frame.extensions().add(std::make_unique<TGIFCommentExtension>(&frame));
    const std::uint8_t* pixels = frame.pixels();

    // Must leave the frame untouched. Clearing the destination first would destroy the source, as
    // they are the same object.
    frame.assign(&frame);
    EXPECT_EQ(frame.pixels(), pixels);
    EXPECT_EQ(frame.extensions().count(), 1);

    // For a frame, as for an image, null clears the content and is not an error.
    frame.assign(nullptr);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.extensions().count(), 0);
}

TEST_F(ImageCopy, CommentBuiltInMemoryArrivesInSubBlockSizedLines) {
    auto frame = std::make_unique<TGIFSubImage>(&source);
    frame->setFrameBounds(0, 0, 1, 1);
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    // A sub-block's length is a single byte, so it holds at most 255 characters. The copy passes
    // through the written form, where 300 characters become 255 + 45, and each sub-block is read
    // back as a line.
    comment->lines = {std::string(300, 'c')};
    frame->extensions().add(std::move(comment));
    source.addFrame(std::move(frame));

    copy.assign(&source);

    auto* copied = dynamic_cast<TGIFCommentExtension*>(copy.frames().frame(0)->extensions().extension(0));
    ASSERT_NE(copied, nullptr);
    EXPECT_THAT(copied->lines, ElementsAre(std::string(255, 'c'), std::string(45, 'c')));
}

struct LoopCopyCase {
    const char* name;
    std::uint16_t loops;
    std::uint32_t bufferSize;
};

class ImageCopyLoop : public ImageCopy, public ::testing::WithParamInterface<LoopCopyCase> {};

TEST_P(ImageCopyLoop, KeepsLoopsAndTheBufferSizeItHas) {
    auto frame = std::make_unique<TGIFSubImage>(&source);
    frame->setFrameBounds(0, 0, 1, 1);
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
    loop->loops = GetParam().loops;
    // A zero is copied like any other value. 0x10000 does not fit in 16 bits and 0xFFFFFFFF fills
    // 32, so a narrower or signed step on the way would change them.
    loop->bufferSize = GetParam().bufferSize;
    frame->extensions().add(std::move(loop));
    source.addFrame(std::move(frame));

    copy.assign(&source);

    const TGIFSubImage& copied = *copy.frames().frame(0);
    // Exactly one extension: loop count and buffer size come back in the same object, not as two.
    ASSERT_EQ(copied.extensions().count(), 1);
    auto* copiedLoop = dynamic_cast<TGIFAppExtNSLoop*>(copied.extensions().extension(0));
    ASSERT_NE(copiedLoop, nullptr);
    EXPECT_EQ(copiedLoop->loops, GetParam().loops);
    EXPECT_EQ(copiedLoop->bufferSize, GetParam().bufferSize);
}

INSTANTIATE_TEST_SUITE_P(, ImageCopyLoop,
                         ::testing::Values(LoopCopyCase{"Endless", 0, 0}, LoopCopyCase{"ThreeLoops", 3, 0},
                                           LoopCopyCase{"WithBufferSize", 2, 0x10000},
                                           LoopCopyCase{"LargestBufferSize", 1, 0xFFFFFFFF}),
                         caseName<LoopCopyCase>);

// --- header and colour tables ------------------------------------------------------------------------------

TEST_F(ImageCopy, HeaderCopyTakesTheColorsAndTheScreenDescriptor) {
    loadGif(source, threeFrames());
    // Gives the image a palette to lose; without it the null check at the end would prove nothing.
    copy.setPalette(webPalette());

    copy.header().assign(&source.header());

    EXPECT_EQ(copy.header().screenWidth, 12);
    EXPECT_EQ(copy.header().screenHeight, 9);
    EXPECT_EQ(copy.header().screenFlags, source.header().screenFlags);
    EXPECT_EQ(copy.header().backgroundIndex, 2);
    EXPECT_EQ(copy.header().aspectRatio, 49);
    EXPECT_EQ(entriesOf(copy.header().colorMap()), entriesOf(source.header().colorMap()));
    // Copying a header moves its values, while the header itself still belongs to the image it was
    // in.
    EXPECT_EQ(copy.header().gifImage(), &copy);
    EXPECT_EQ(copy.drawing.globalPalette, nullptr);  // the image's palette followed the new colours
}

TEST_F(ImageCopy, HeaderCopiedFromAColorTableIsClearedFirst) {
    loadGif(copy, threeFrames());
    TGIFSubImage frame(&source);
    frame.colorMap().addColor(rgb(7, 8, 9));

    // A colour table has no screen descriptor to offer, so the five descriptor fields loaded
    // before fall to zero and the table's one colour is all the header holds.
    copy.header().assign(&frame.colorMap());

    EXPECT_EQ(copy.header().screenWidth, 0);
    EXPECT_EQ(copy.header().screenHeight, 0);
    EXPECT_EQ(copy.header().screenFlags, 0);
    EXPECT_EQ(copy.header().backgroundIndex, 0);
    EXPECT_EQ(copy.header().aspectRatio, 0);
    EXPECT_EQ(entriesOf(copy.header().colorMap()), (Bytes{7, 8, 9}));
}

TEST_F(ImageCopy, HeaderCopiedFromItselfStaysAsItIs) {
    loadGif(copy, threeFrames());

    // Since a header is cleared before taking a bare colour table, the self-copy is checked
    // separately: screen size and colours must survive.
    copy.header().assign(&copy.header());

    EXPECT_EQ(copy.header().screenWidth, 12);
    EXPECT_EQ(copy.header().colorMap().count(), 4);
}

// A local table of 3 entries in a block of 16, sorted, with a deleted fourth entry still in its block.
void fillSortedTableWithLeftover(TGIFColorMap& map) {
    for (std::uint8_t i = 1; i <= 4; ++i) map.addColor(rgb(i, i, i));
    // Index 3 is the fourth and last entry, so the count drops to 3 while the block keeps its
    // size.
    map.deleteColor(3);
    // A failed assertion in a helper returns from the helper only; the calling test would go on
    // with the table as it is.
    ASSERT_TRUE(map.optimize());
    // Entries take three bytes each, so byte 9 is the first byte of the fourth entry.
    ASSERT_EQ(map.entries()[9], 4);  // the leftover
}

TEST_F(ImageCopy, ColorTableCopyKeepsCapacityCountAndOrderWithNothingBeyond) {
    TGIFSubImage frame(&source);
    fillSortedTableWithLeftover(frame.colorMap());
    TGIFGlobalColorMap& target = copy.header().colorMap();
    // An entry and a palette that the assignment must replace and drop.
    target.addColor(rgb(50, 50, 50));
    copy.setPalette(webPalette());

    target.assign(&frame.colorMap());

    // The capacity travels too, not just the three used entries: 16 entries make 48 bytes, of
    // which 9 are in use and 39 lie beyond the count.
    EXPECT_EQ(target.capacity(), 16);
    EXPECT_EQ(target.count(), 3);
    EXPECT_TRUE(target.sorted());
    EXPECT_EQ(entriesOf(target), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    // The rest of the block is zero, where the source still holds its deleted fourth entry.
    EXPECT_EQ(Bytes(target.entries() + 9, target.entries() + 48), Bytes(39, 0));
    EXPECT_EQ(copy.drawing.globalPalette, nullptr);
}

TEST_F(ImageCopy, ColorTableCopyIntoAFrameDropsTheFramesPalette) {
    TGIFSubImage frame(&copy);
    frame.drawing.localPalette = webPalette();

    frame.colorMap().assign(&source.header().colorMap());  // an empty table

    EXPECT_EQ(frame.colorMap().count(), 0);
    // An empty source leaves no block behind: capacity 0 and a null pointer, so code reading the
    // entries must look at the count first.
    EXPECT_EQ(frame.colorMap().capacity(), 0);
    EXPECT_EQ(frame.colorMap().entries(), nullptr);
    // The palette was made for the former colours and is dropped even when the incoming table is
    // empty.
    EXPECT_EQ(frame.drawing.localPalette, nullptr);
}

TEST_F(ImageCopy, ColorTableCopiedFromItselfStaysAsItIs) {
    TGIFSubImage frame(&source);
    fillSortedTableWithLeftover(frame.colorMap());

    // Here source and destination share one block, so releasing or zeroing it before reading would
    // lose the three colours and the sorted flag.
    frame.colorMap().assign(&frame.colorMap());

    EXPECT_EQ(frame.colorMap().count(), 3);
    EXPECT_TRUE(frame.colorMap().sorted());
    EXPECT_EQ(entriesOf(frame.colorMap()), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

// --- objects of other kinds ----------------------------------------------------------------------------------

struct ConversionCase {
    const char* name;
    // Receives both an image and a frame of that image, so each case can choose either side of the
    // assignment from them.
    std::function<void(TGIFImage& image, TGIFSubImage& frame)> assign;
    const char* message;
};

// These tests need no source and copy pair, so they build one image and one frame themselves.
class ImageCopyConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ImageCopyConversion, RaisesTheConversionErrorWithBothClassNames) {
    TGIFImage image;
    TGIFSubImage frame(&image);

    // The message names the actual class of the source and of the destination, and "nil" stands in
    // for the class when the source is null.
    EXPECT_EQ(errorOf<EConvertError>([&] { GetParam().assign(image, frame); }), GetParam().message);
}

// The rules are not symmetrical: a header accepts a colour table, but a colour table rejects a
// header. Null is refused by headers and colour tables, while images and frames take it as a
// request to clear.
INSTANTIATE_TEST_SUITE_P(
    , ImageCopyConversion,
    ::testing::Values(
        ConversionCase{"HeaderIntoImage", [](TGIFImage& i, TGIFSubImage&) { i.assign(&i.header()); },
                       "Cannot assign a TGIFHeader to a TGIFImage"},
        ConversionCase{"ExtensionIntoImage",
                       [](TGIFImage& i, TGIFSubImage& f) {
                           TGIFCommentExtension comment(&f);
                           i.assign(&comment);
                       },
                       "Cannot assign a TGIFCommentExtension to a TGIFImage"},
        ConversionCase{"HeaderIntoFrame", [](TGIFImage& i, TGIFSubImage& f) { f.assign(&i.header()); },
                       "Cannot assign a TGIFHeader to a TGIFSubImage"},
        ConversionCase{"ColourTableIntoFrame", [](TGIFImage&, TGIFSubImage& f) { f.assign(&f.colorMap()); },
                       "Cannot assign a TGIFLocalColorMap to a TGIFSubImage"},
        ConversionCase{"FrameIntoHeader", [](TGIFImage& i, TGIFSubImage& f) { i.header().assign(&f); },
                       "Cannot assign a TGIFSubImage to a TGIFHeader"},
        ConversionCase{"NothingIntoHeader", [](TGIFImage& i, TGIFSubImage&) { i.header().assign(nullptr); },
                       "Cannot assign a nil to a TGIFHeader"},
        ConversionCase{"HeaderIntoColourTable",
                       [](TGIFImage& i, TGIFSubImage&) { i.header().colorMap().assign(&i.header()); },
                       "Cannot assign a TGIFHeader to a TGIFGlobalColorMap"},
        ConversionCase{"NothingIntoColourTable", [](TGIFImage&, TGIFSubImage& f) { f.colorMap().assign(nullptr); },
                       "Cannot assign a nil to a TGIFLocalColorMap"}),
    caseName<ConversionCase>);

}  // namespace
}  // namespace tarvo::testing
