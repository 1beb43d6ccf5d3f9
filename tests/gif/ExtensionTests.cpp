// Extensions: how each kind is chosen and read from its bytes, what the extension list does with
// irregular data, the graphic control's effect on its frame, the registries, and the written form.

#include "gif/Extensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copies one byte per character and adds no terminator, so a string_view made with an explicit
// length keeps its zero bytes. The result can go straight after a block size that counts exactly
// these characters.
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds the string from the whole range and not from a C string, so zero bytes in the identifier
// survive. The ten-byte row relies on this: its expected text is "NETSCAPE2." plus one zero byte,
// eleven characters in all.
std::string identText(const TGIFApplicationIdentifier& ident) { return std::string(ident.begin(), ident.end()); }

// A GIF whose only frame is the given extensions: header, a 10 x 10 screen, the extensions, trailer.
Bytes fileWith(const Bytes& extensions) {
    return GifBuilder().header().screen(10, 10).raw(extensions).trailer().bytes();
}

// Loads a GIF made of extensions only and hands out its single frame.
class ExtensionInFile : public ::testing::Test {
protected:
    TGIFSubImage& load(const Bytes& extensions) {
        loadGif(image, fileWith(extensions));
        // ASSERT_EQ needs a function that returns void, and this one returns a reference. A wrong
        // count is therefore reported as a failure and the call goes on to ask for frame 0.
        EXPECT_EQ(image.frames().count(), 1);
        return *image.frames().frame(0);
    }

    // Has to stay above the recorder, because members are initialised in the order of declaration
    // and the recorder is built from the image. The reference that load() returns comes out of
    // this image, so a test uses it only while the image still holds that frame.
    TGIFImage image;
    WarningRecorder warnings{image};
};

// Reads extensions straight into a frame with the extension list reader, outside any file.
class ExtensionListReading : public ::testing::Test {
protected:
    void read(const Bytes& bytes) {
        // The stream is a member and not a local variable so that a test can ask for its position
        // after reading. Each call starts again with a new stream at the first byte, while the
        // frame keeps what earlier calls put into it.
        stream = std::make_unique<TMemoryStream>(bytes);
        frame.extensions().loadFromStream(*stream, frame);
    }

    TGIFImage image;
    WarningRecorder warnings{image};
    // Built on the image above, so warnings raised while reading into this frame reach the
    // recorder although no file is loaded. It is not one of the image's own frames.
    TGIFSubImage frame{&image};
    // Null until read() has run, so only a test that has called read() may look at the position.
    std::unique_ptr<TMemoryStream> stream;
};

// --- graphic control ---------------------------------------------------------------------------------

struct GraphicControlCase {
    // Reaches the test's name through caseName. GoogleTest wants such names to be unique within a
    // suite and made of letters, digits and underscores, which is why the rows here and in the
    // other tables use joined words.
    const char* name;
    // The flags byte follows from disposal, userInput and the presence of a transparentIndex
    // unless flags is given, which then replaces it. That is how one row can carry index 3 and
    // still have the transparency bit clear.
    GraphicControl fields;
    // In the order block size, flags, delay, transparent index, terminator. The flags of
    // "TransparentWithDelay" are disposal 2 shifted left by two, 0x08, plus the transparency bit
    // 0x01, which gives 0x09.
    TGIFGraphicControlBlock expected;
    bool transparent;
    int disposal;
    bool userInput;
};

class ExtensionGraphicControlRead : public ExtensionInFile, public ::testing::WithParamInterface<GraphicControlCase> {};

// Checks the stored bytes and the values decoded from them separately, so an accessor that
// misreads a well stored byte shows up as such. With flags 0xE3 the top three bits are kept, bits
// 2 to 4 give disposal 0, bit 1 gives user input and bit 0 gives transparency.
TEST_P(ExtensionGraphicControlRead, StoresTheSixBytesAndSetsTheFrame) {
    const GraphicControlCase& row = GetParam();
    // A comment follows, so a graphic control that took more or fewer than six bytes would garble it.
    TGIFSubImage& frame = load(GifBuilder().graphicControl(row.fields).comment({"next"}).bytes());

    ASSERT_EQ(frame.extensions().count(), 2);
    // The list hands out base class pointers, and the cast yields null for any other kind. The
    // assertion after it has to be a fatal one, because the lines below dereference the pointer.
    auto* control = dynamic_cast<TGIFGraphicControlExtension*>(frame.extensions().extension(0));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->controlBlock.blockSize, row.expected.blockSize);
    EXPECT_EQ(control->controlBlock.controlFlags, row.expected.controlFlags);
    EXPECT_EQ(control->delay(), row.expected.delay);
    EXPECT_EQ(control->transparentIndex(), row.expected.transparentIndex);
    EXPECT_EQ(control->controlBlock.terminator, row.expected.terminator);
    EXPECT_EQ(control->transparent(), row.transparent);
    EXPECT_EQ(control->disposal(), row.disposal);
    EXPECT_EQ(control->userInput(), row.userInput);

    // Loading ties both sides together: the frame points at the control and takes over its
    // transparency, and the control knows its frame and, through it, the image. The painters' view
    // of a frame depends on these links and not only on the stored bytes.
    EXPECT_EQ(frame.graphicControl, control);
    EXPECT_EQ(frame.transparent, row.transparent);
    EXPECT_EQ(control->subImage(), &frame);
    EXPECT_EQ(control->gifImage(), &image);

    auto* comment = dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(1));
    ASSERT_NE(comment, nullptr);
    EXPECT_THAT(comment->lines, ElementsAre("next"));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionGraphicControlRead,
    ::testing::Values(
        GraphicControlCase{"Defaults", {}, {4, 0x00, 0, 0, 0}, false, 0, false},
        GraphicControlCase{"TransparentWithDelay",
                           {.disposal = 2, .delay = 0x1234, .transparentIndex = 7},
                           {4, 0x09, 0x1234, 7, 0},
                           true, 2, false},
        GraphicControlCase{"UserInputLongestDelay",
                           {.disposal = 7, .userInput = true, .delay = 0xFFFF},
                           {4, 0x1E, 0xFFFF, 0, 0},
                           false, 7, true},
        GraphicControlCase{"IndexWithoutTheFlag",
                           {.transparentIndex = 3, .flags = 0x00},
                           {4, 0x00, 0, 3, 0},
                           false, 0, false},
        GraphicControlCase{"ReservedBitsKept", {.flags = 0xE3}, {4, 0xE3, 0, 0, 0}, true, 0, true},
        // The declared size is not consulted: exactly six bytes follow the label.
        GraphicControlCase{"BlockSizeFiveStillSixBytes",
                           {.blockSize = 5, .delay = 3, .terminator = 0x42},
                           {5, 0x00, 3, 0, 0x42},
                           false, 0, false},
        GraphicControlCase{"BlockSizeZeroStillSixBytes", {.blockSize = 0}, {0, 0x00, 0, 0, 0}, false, 0, false}),
    caseName<GraphicControlCase>);
// clang-format on

struct TwoControlsCase {
    const char* name;
    bool firstTransparent;
    bool secondTransparent;
};

class ExtensionTwoGraphicControls : public ExtensionInFile, public ::testing::WithParamInterface<TwoControlsCase> {};

// Giving an index is what sets the transparency bit; the value 1 itself is not looked at by the
// tests that use this helper. The delay serves as a mark that tells the first control, 10, from
// the second, 20.
GraphicControl controlWith(bool transparent, std::uint16_t delay) {
    GraphicControl fields{.delay = delay};
    if (transparent) fields.transparentIndex = 1;
    return fields;
}

// The two effects follow different rules. The pointer is set by the first control and a later one
// does not replace it, while transparency adds up: a second control without the bit does not clear
// what the first one set, and a second control with the bit sets it although it is not the frame's
// control.
TEST_P(ExtensionTwoGraphicControls, FirstIsTheFramesControlAndEitherMakesItTransparent) {
    const TwoControlsCase& row = GetParam();
    TGIFSubImage& frame = load(GifBuilder()
                                   .graphicControl(controlWith(row.firstTransparent, 10))
                                   .graphicControl(controlWith(row.secondTransparent, 20))
                                   .bytes());

    ASSERT_EQ(frame.extensions().count(), 2);
    ASSERT_NE(frame.graphicControl, nullptr);
    EXPECT_EQ(frame.graphicControl, frame.extensions().extension(0));
    EXPECT_EQ(frame.graphicControl->delay(), 10);
    EXPECT_EQ(frame.transparent, row.firstTransparent || row.secondTransparent);
}

INSTANTIATE_TEST_SUITE_P(, ExtensionTwoGraphicControls,
                         ::testing::Values(TwoControlsCase{"NeitherTransparent", false, false},
                                           TwoControlsCase{"FirstTransparent", true, false},
                                           TwoControlsCase{"SecondTransparent", false, true},
                                           TwoControlsCase{"BothTransparent", true, true}),
                         caseName<TwoControlsCase>);

struct DestroyControlCase {
    const char* name;
    bool firstTransparent;
    bool secondTransparent;
    // Position in the frame's extension list, 0 or 1, as handed to deleteAt.
    int destroyed;
    bool transparentAfter;
    // False means the frame ends up without a graphic control. The pointer becomes null even
    // though the other control is still in the list; it does not move on to that one.
    bool firstStaysGraphicControl;
};

class ExtensionDestroyGraphicControl : public ExtensionInFile,
                                       public ::testing::WithParamInterface<DestroyControlCase> {};

// Deleting the control the frame points at resets the pointer, and deleting a transparent control
// clears the frame's flag; each happens without a look at the other control. For an opaque first
// and a transparent second control, deleting position 0 leaves the flag true and the pointer null.
TEST_P(ExtensionDestroyGraphicControl, UndoesItsEffectOnTheFrame) {
    const DestroyControlCase& row = GetParam();
    TGIFSubImage& frame = load(GifBuilder()
                                   .graphicControl(controlWith(row.firstTransparent, 10))
                                   .graphicControl(controlWith(row.secondTransparent, 20))
                                   .bytes());
    // Taken before the deletion, because afterwards position 0 may hold the other control. In the
    // rows that delete the first control the expected pointer is null, so this one is then not
    // compared.
    TGIFExtension* first = frame.extensions().extension(0);

    frame.extensions().deleteAt(row.destroyed);

    EXPECT_EQ(frame.extensions().count(), 1);
    EXPECT_EQ(frame.transparent, row.transparentAfter);
    EXPECT_EQ(frame.graphicControl, row.firstStaysGraphicControl ? first : nullptr);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionDestroyGraphicControl,
    ::testing::Values(DestroyControlCase{"TransparentFirst", true, false, 0, false, false},
                      DestroyControlCase{"OpaqueFirstLeavesTransparency", false, true, 0, true, false},
                      DestroyControlCase{"TransparentSecond", false, true, 1, false, true},
                      // The flag is cleared, not recomputed from the control that remains.
                      DestroyControlCase{"SecondOfTwoTransparent", true, true, 1, false, true}),
    caseName<DestroyControlCase>);
// clang-format on

// How a frame plays, for every way its graphic controls can disagree: the one answer that the painters,
// the composer, the optimiser and the tools share.
struct PlayedControlCase {
    const char* name;
    // In file order. An empty list stands for a frame that has extensions but no graphic control.
    std::vector<GraphicControl> controls;
    // A field that a row leaves out is expected to have the default value of PlayedControl, so a
    // row names only what its controls change.
    PlayedControl expected;
};

class ExtensionPlayedControl : public ExtensionInFile, public ::testing::WithParamInterface<PlayedControlCase> {};

// The delay and the index come from the first control, the disposal comes from the last, and
// transparency and user input hold if either control asks for them. Stored disposals 5 and 7 play
// as Keep while storedDisposal still reports the raw number, and a frame without a control also
// plays as Keep, not as Unspecified.
TEST_P(ExtensionPlayedControl, FollowsThePaintersRule) {
    const PlayedControlCase& row = GetParam();
    GifBuilder extensions;
    // Gives the file an extension in the row without controls too. It also moves the controls away
    // from position 0 of the list, so the answer cannot depend on a graphic control being the
    // first extension.
    extensions.comment({"a frame even without a graphic control"});
    for (const GraphicControl& control : row.controls) extensions.graphicControl(control);
    const PlayedControl played = playedControl(load(extensions.bytes()));

    EXPECT_EQ(played.present, row.expected.present);
    EXPECT_EQ(played.delay, row.expected.delay);
    EXPECT_EQ(played.disposal, row.expected.disposal);
    EXPECT_EQ(played.storedDisposal, row.expected.storedDisposal);
    EXPECT_EQ(played.transparent, row.expected.transparent);
    // The index has a meaning only together with transparency, so a row that is not transparent
    // does not fix its value.
    if (row.expected.transparent) EXPECT_EQ(played.transparentIndex, row.expected.transparentIndex);
    EXPECT_EQ(played.userInput, row.expected.userInput);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionPlayedControl,
    ::testing::Values(
        PlayedControlCase{"NoControlKeepsTheFrame", {}, {.present = false, .disposal = Disposal::Keep}},
        PlayedControlCase{"OneControl",
                          {{.disposal = 2, .userInput = true, .delay = 7, .transparentIndex = 4}},
                          {.present = true, .delay = 7, .disposal = Disposal::RestoreBackground, .storedDisposal = 2,
                           .transparent = true, .transparentIndex = 4, .userInput = true}},
        PlayedControlCase{"UnspecifiedStaysUnspecified", {{.disposal = 0, .delay = 5}},
                          {.present = true, .delay = 5, .disposal = Disposal::Unspecified, .storedDisposal = 0}},
        PlayedControlCase{"ReservedDisposalsKeep", {{.disposal = 5}},
                          {.present = true, .disposal = Disposal::Keep, .storedDisposal = 5}},
        PlayedControlCase{"ReservedDisposalSevenKeeps", {{.disposal = 7}},
                          {.present = true, .disposal = Disposal::Keep, .storedDisposal = 7}},
        // Two controls that disagree on everything: delay and index from the first, disposal from the last.
        PlayedControlCase{"TwoControls",
                          {{.disposal = 2, .delay = 7, .transparentIndex = 1},
                           {.disposal = 3, .delay = 9, .transparentIndex = 3}},
                          {.present = true, .delay = 7, .disposal = Disposal::RestorePrevious, .storedDisposal = 3,
                           .transparent = true, .transparentIndex = 1}},
        PlayedControlCase{"OnlyTheSecondIsTransparentOrWaits",
                          {{.delay = 7}, {.disposal = 1, .userInput = true, .delay = 9, .transparentIndex = 3}},
                          {.present = true, .delay = 7, .disposal = Disposal::Keep, .storedDisposal = 1, .transparent = true,
                           .userInput = true}}),
    caseName<PlayedControlCase>);
// clang-format on

TEST_F(ExtensionInFile, ClearingTheFrameDropsItsGraphicControl) {
    TGIFSubImage& frame = load(GifBuilder().graphicControl({.transparentIndex = 2}).comment({"x"}).bytes());
    // Makes sure there is something to undo; without it the check for a false flag after clear()
    // would also pass if loading had never set it.
    ASSERT_TRUE(frame.transparent);

    frame.clear();

    EXPECT_EQ(frame.extensions().count(), 0);
    EXPECT_FALSE(frame.transparent);
    // The pointer refers to an entry of the list that has just been emptied, so clear() has to
    // reset it together with the list. Left as it was, it would outlast the extension it points
    // at.
    EXPECT_EQ(frame.graphicControl, nullptr);
}

struct CutControlCase {
    const char* name;
    Bytes arrived;  // what follows the label before the data ends
    // Fields whose bytes did not arrive keep the values of a new control: block size 4 and zero
    // for the rest. The first row shows this, since nothing follows its label and 4 is still
    // expected.
    TGIFGraphicControlBlock expected;
};

class ExtensionCutGraphicControl : public ExtensionInFile, public ::testing::WithParamInterface<CutControlCase> {};

// A cut graphic control is kept and only warned about, unlike a cut comment, plain text or
// application block, which makes the load fail. In the last row 6, 0x05, 0x34, 0x12, 9 arrive: the
// delay is 0x1234, low byte first, and the terminator stays 0. Flags 0x05 contain the transparency
// bit, yet the frame is not made transparent, although it does get the control.
TEST_P(ExtensionCutGraphicControl, WarnsAndKeepsWhatArrivedWithoutTransparency) {
    const CutControlCase& row = GetParam();
    // No trailer: the data ends inside the graphic control.
    loadGif(image, GifBuilder().header().screen(10, 10).raw({0x21, 0xF9}).raw(row.arrived).bytes());

    ASSERT_EQ(image.frames().count(), 1);
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_EQ(frame.extensions().count(), 1);
    auto* control = dynamic_cast<TGIFGraphicControlExtension*>(frame.extensions().extension(0));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->controlBlock.blockSize, row.expected.blockSize);
    EXPECT_EQ(control->controlBlock.controlFlags, row.expected.controlFlags);
    EXPECT_EQ(control->delay(), row.expected.delay);
    EXPECT_EQ(control->transparentIndex(), row.expected.transparentIndex);
    EXPECT_EQ(control->controlBlock.terminator, row.expected.terminator);
    EXPECT_EQ(frame.graphicControl, control);
    EXPECT_FALSE(frame.transparent);

    ASSERT_EQ(warnings.warnings.size(), 1U);
    EXPECT_EQ(warnings.warnings[0].message, msg::PrematureEndOfData);
    // The sender is the control itself and not the list or the frame, so a listener can tell which
    // extension was cut.
    EXPECT_EQ(warnings.warnings[0].sender, control);
    EXPECT_EQ(warnings.warnings[0].severity, 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, ExtensionCutGraphicControl,
                         ::testing::Values(CutControlCase{"NothingAfterTheLabel", {}, {4, 0x00, 0, 0, 0}},
                                           CutControlCase{"FlagsArrived", {4, 0x01}, {4, 0x01, 0, 0, 0}},
                                           CutControlCase{"TerminatorMissing",
                                                          {6, 0x05, 0x34, 0x12, 9},
                                                          {6, 0x05, 0x1234, 9, 0}}),
                         caseName<CutControlCase>);
// clang-format on

struct TransparentIndexCase {
    const char* name;
    // Number of colours in the frame's own map; 0 means the global map decides. If both counts are
    // 0, there is no range to check against.
    int localColors;
    int globalColors;
    std::uint8_t value;
    // A refused index leaves 0 behind, neither the offered value nor the one that was there
    // before.
    std::uint8_t stored;
    bool warns;
};

class ExtensionTransparentIndex : public ::testing::TestWithParam<TransparentIndexCase> {};

// The frame's own colours are the active ones as soon as there is one, otherwise the global
// colours are. With 4 local colours index 3 is stored and index 4 is refused. With 2 local and 256
// global colours index 100 is refused, although the global map has an entry for it.
TEST_P(ExtensionTransparentIndex, StoresIndicesInsideTheActiveColorsOnly) {
    const TransparentIndexCase& row = GetParam();
    TGIFImage image;
    WarningRecorder warnings(image);
    TGIFSubImage frame(&image);
    // The same colour is added again and again, so the count is right only because addColor
    // appends duplicates as entries of their own. If it merged them, four calls would leave one
    // colour and index 3 would be refused.
    for (int i = 0; i < row.localColors; ++i) frame.colorMap().addColor(rgb(1, 2, 3));
    for (int i = 0; i < row.globalColors; ++i) image.header().colorMap().addColor(rgb(4, 5, 6));
    TGIFGraphicControlExtension control(&frame);
    // A value that no row expects, so a setter that leaves the field alone is told apart from one
    // that stores 0.
    control.controlBlock.transparentIndex = 9;

    control.setTransparentIndex(row.value);

    EXPECT_EQ(control.transparentIndex(), row.stored);
    if (row.warns) {
        ASSERT_EQ(warnings.warnings.size(), 1U);
        EXPECT_EQ(warnings.warnings[0].message, msg::InvalidColorIndex);
        EXPECT_EQ(warnings.warnings[0].sender, &control);
    } else {
        EXPECT_THAT(warnings.messages(), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(, ExtensionTransparentIndex,
                         ::testing::Values(TransparentIndexCase{"NoColoursTakesAnyIndex", 0, 0, 200, 200, false},
                                           TransparentIndexCase{"LastLocalColour", 4, 0, 3, 3, false},
                                           TransparentIndexCase{"PastTheLocalColours", 4, 0, 4, 0, true},
                                           TransparentIndexCase{"LastGlobalColour", 0, 8, 7, 7, false},
                                           TransparentIndexCase{"PastTheGlobalColours", 0, 2, 2, 0, true},
                                           TransparentIndexCase{"LocalColoursHideGlobalOnes", 2, 256, 100, 0, true}),
                         caseName<TransparentIndexCase>);

struct DisposalCase {
    const char* name;
    std::uint8_t flagsBefore;
    // An int and not a three-bit value, so rows can pass numbers above 7 and show what is left of
    // them.
    int value;
    std::uint8_t flagsAfter;
    int disposal;
};

class ExtensionSetDisposal : public ::testing::TestWithParam<DisposalCase> {};

// The value is cut to three bits and put into bits 2 to 4. 13 is binary 1101, its low three bits
// are 5, and 5 shifted left by two is 0x14. With 0xFF before, clearing those bits leaves 0xE3, and
// disposal 2 adds 0x08, which gives 0xEB.
TEST_P(ExtensionSetDisposal, KeepsTheLowThreeBitsAndTheOtherFlags) {
    const DisposalCase& row = GetParam();
    // Disposal lives in the control's own flags and does not touch the frame, so a control without
    // one is enough here. Setting transparency is different, as it changes the frame as well.
    TGIFGraphicControlExtension control(nullptr);
    control.controlBlock.controlFlags = row.flagsBefore;

    control.setDisposal(row.value);

    EXPECT_EQ(control.controlBlock.controlFlags, row.flagsAfter);
    EXPECT_EQ(control.disposal(), row.disposal);
}

INSTANTIATE_TEST_SUITE_P(, ExtensionSetDisposal,
                         ::testing::Values(DisposalCase{"None", 0x00, 0, 0x00, 0},
                                           DisposalCase{"RestoreBackground", 0x00, 2, 0x08, 2},
                                           DisposalCase{"Seven", 0x00, 7, 0x1C, 7},
                                           DisposalCase{"EightWrapsToZero", 0x1C, 8, 0x00, 0},
                                           DisposalCase{"ThirteenKeepsFive", 0x00, 13, 0x14, 5},
                                           DisposalCase{"OtherFlagsKept", 0xFF, 2, 0xEB, 2}),
                         caseName<DisposalCase>);

TEST(ExtensionSetTransparent, SetsTheFlagBitAndTheFrame) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    TGIFGraphicControlExtension control(&frame);
    // Disposal 7 and user input are set and transparency is not, so a setter that overwrites the
    // byte instead of changing bit 0 would be noticed in both directions.
    control.controlBlock.controlFlags = 0x1E;

    control.setTransparent(true);
    EXPECT_EQ(control.controlBlock.controlFlags, 0x1F);
    // The control was only given the frame and never added to its extension list, so the setter
    // reaches the frame through that pointer and not through the list.
    EXPECT_TRUE(frame.transparent);

    control.setTransparent(false);
    EXPECT_EQ(control.controlBlock.controlFlags, 0x1E);
    EXPECT_FALSE(frame.transparent);
}

// --- plain text and comments -------------------------------------------------------------------------

struct PlainTextCase {
    const char* name;
    // The first row gives each field a value of its own, and 0x0102 and 0xBEEF have two different
    // bytes, so swapped fields and swapped bytes both show.
    PlainText fields;
};

class ExtensionPlainTextRead : public ExtensionInFile, public ::testing::WithParamInterface<PlainTextCase> {};

// The record is one size byte, four 16-bit grid values and four single bytes: 1 + 8 + 4 = 13. The
// sub-blocks start right after it, so a reader that went by the declared size of 4 would look for
// "Hello" in the wrong place.
TEST_P(ExtensionPlainTextRead, StoresTheRecordAndOneLinePerSubBlock) {
    const PlainText& fields = GetParam().fields;
    TGIFSubImage& frame = load(GifBuilder().plainText(fields, {"Hello", "World"}).comment({"next"}).bytes());

    ASSERT_EQ(frame.extensions().count(), 2);
    auto* text = dynamic_cast<TGIFTextExtension*>(frame.extensions().extension(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textBlock.blockSize, fields.blockSize);
    EXPECT_EQ(text->textBlock.gridLeft, fields.gridLeft);
    EXPECT_EQ(text->textBlock.gridTop, fields.gridTop);
    EXPECT_EQ(text->textBlock.gridWidth, fields.gridWidth);
    EXPECT_EQ(text->textBlock.gridHeight, fields.gridHeight);
    EXPECT_EQ(text->textBlock.cellWidth, fields.cellWidth);
    EXPECT_EQ(text->textBlock.cellHeight, fields.cellHeight);
    EXPECT_EQ(text->textBlock.foregroundIndex, fields.foregroundIndex);
    EXPECT_EQ(text->textBlock.backgroundIndex, fields.backgroundIndex);
    EXPECT_THAT(text->lines, ElementsAre("Hello", "World"));
    EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(1)), nullptr);
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(, ExtensionPlainTextRead,
                         ::testing::Values(PlainTextCase{"EveryFieldDistinct",
                                                         {.gridLeft = 0x0102,
                                                          .gridTop = 3,
                                                          .gridWidth = 300,
                                                          .gridHeight = 0xBEEF,
                                                          .cellWidth = 8,
                                                          .cellHeight = 16,
                                                          .foregroundIndex = 1,
                                                          .backgroundIndex = 0xFE}},
                                           // Thirteen bytes are read whatever the block says.
                                           PlainTextCase{"DeclaredSizeNotConsulted",
                                                         {.blockSize = 4, .gridWidth = 7, .backgroundIndex = 9}}),
                         caseName<PlainTextCase>);

struct CommentCase {
    const char* name;
    std::vector<std::string> subBlocks;
    // Can be shorter than the sub-blocks in text but not in number: a sub-block that is cut down
    // to nothing still counts as an empty line.
    std::vector<std::string> lines;
};

class ExtensionCommentRead : public ExtensionInFile, public ::testing::WithParamInterface<CommentCase> {};

// A line ends at the first zero byte and the rest of its sub-block is dropped, but the next
// sub-block is not affected: "a", zero, "b" followed by "cd" gives "a" and "cd". The rows with
// zero bytes pass an explicit length, because a string built from the bare literal would already
// stop there.
TEST_P(ExtensionCommentRead, KeepsOneLinePerSubBlock) {
    TGIFSubImage& frame = load(GifBuilder().comment(GetParam().subBlocks).bytes());

    ASSERT_EQ(frame.extensions().count(), 1);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(0));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->lines, GetParam().lines);
    EXPECT_EQ(frame.graphicControl, nullptr);
    EXPECT_FALSE(frame.transparent);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionCommentRead,
    ::testing::Values(CommentCase{"TwoSubBlocksNotJoined", {"ab", "c"}, {"ab", "c"}},
                      CommentCase{"ZeroByteCutsTheLine", {std::string("a\0b", 3), "cd"}, {"a", "cd"}},
                      CommentCase{"LeadingZeroByte", {std::string("\0xy", 3)}, {""}},
                      CommentCase{"Empty", {}, {}},
                      CommentCase{"FullSubBlock", {std::string(255, 'x')}, {std::string(255, 'x')}}),
    caseName<CommentCase>);
// clang-format on

// --- application extensions --------------------------------------------------------------------------

struct ApplicationCase {
    const char* name;
    // Its length is also the declared block size unless blockSize overrides it, so the ten, twelve
    // and forty byte rows differ only in this text.
    std::string identifier;
    // A declared size that differs from the identifier's length. The rows of this table leave it
    // empty.
    std::optional<std::uint8_t> blockSize;
    std::string className;
    std::string ident;  // the 11 bytes kept
};

class ExtensionApplicationRead : public ExtensionInFile, public ::testing::WithParamInterface<ApplicationCase> {};

// The registered names are looked up only for blocks of exactly eleven bytes, and they match byte
// for byte, case included. The twelve byte row shows that the size matters and not just the bytes
// kept: its identifier is stored as "NETSCAPE2.0" and the block is still read as an unknown
// application.
TEST_P(ExtensionApplicationRead, IdentifierChoosesTheKindAndTheBlockIsReadToItsEnd) {
    const ApplicationCase& row = GetParam();
    // One set of sub-blocks serves both kinds. The loop reader takes 3 loops from the first and
    // passes over the second, whose id is 3, while the unknown kind has to keep both as they are.
    const std::vector<Bytes> subBlocks{loopSubBlock(3), {0x03, 'a', 'b'}};
    // A comment follows, so a block that was not read up to its terminator would garble it.
    TGIFSubImage& frame =
        load(GifBuilder().application(row.identifier, subBlocks, row.blockSize).comment({"next"}).bytes());

    ASSERT_EQ(frame.extensions().count(), 2);
    auto* application = dynamic_cast<TGIFApplicationExtension*>(frame.extensions().extension(0));
    ASSERT_NE(application, nullptr);
    EXPECT_STREQ(application->className(), row.className.c_str());
    EXPECT_EQ(identText(application->ident), row.ident);
    // Taking either branch cannot hide a wrong choice of kind, because the class name has been
    // compared with the row above.
    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(application)) {
        EXPECT_EQ(loop->loops, 3);
    } else {
        auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(application);
        ASSERT_NE(unknown, nullptr);
        ASSERT_EQ(unknown->blocks.size(), subBlocks.size());
        for (std::size_t i = 0; i < subBlocks.size(); ++i) {
            // The size is stored next to the data and not derived from it, so it is checked on its
            // own.
            EXPECT_EQ(unknown->blocks[i].size, subBlocks[i].size());
            EXPECT_EQ(unknown->blocks[i].data, subBlocks[i]);
        }
    }
    auto* comment = dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(1));
    ASSERT_NE(comment, nullptr);
    EXPECT_THAT(comment->lines, ElementsAre("next"));
    EXPECT_THAT(warnings.messages(), IsEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionApplicationRead,
    ::testing::Values(
        ApplicationCase{"Netscape", "NETSCAPE2.0", {}, "TGIFAppExtNSLoop", "NETSCAPE2.0"},
        ApplicationCase{"Animexts", "ANIMEXTS1.0", {}, "TGIFAppExtNSLoop", "ANIMEXTS1.0"},
        ApplicationCase{"NetscapeInLowerCase", "netscape2.0", {}, "TGIFUnknownAppExtension", "netscape2.0"},
        ApplicationCase{"NetscapeOtherVersion", "NETSCAPE3.0", {}, "TGIFUnknownAppExtension", "NETSCAPE3.0"},
        ApplicationCase{"AnimextsOtherVersion", "ANIMEXTS1.1", {}, "TGIFUnknownAppExtension", "ANIMEXTS1.1"},
        ApplicationCase{"Unregistered", "XMP DataXMP", {}, "TGIFUnknownAppExtension", "XMP DataXMP"},
        // Ten identifier bytes are never looked up, even when they start like a registered one.
        ApplicationCase{"TenByteBlock", "NETSCAPE2.", {}, "TGIFUnknownAppExtension", std::string("NETSCAPE2.\0", 11)},
        // Longer blocks keep their first eleven bytes and skip the rest.
        ApplicationCase{"TwelveByteBlock", "NETSCAPE2.0!", {}, "TGIFUnknownAppExtension", "NETSCAPE2.0"},
        ApplicationCase{"FortyByteBlock", std::string("ANIMEXTS1.0") + std::string(29, '-'), {},
                        "TGIFUnknownAppExtension", "ANIMEXTS1.0"}),
    caseName<ApplicationCase>);
// clang-format on

struct LoopCase {
    const char* name;
    // Each entry is the content of one sub-block, id byte first; the builder adds the size bytes
    // and the terminator.
    std::vector<Bytes> subBlocks;
    // Zero when no loop sub-block was found, which cannot be told apart from a file that asks for
    // endless looping.
    std::uint16_t loops;
    std::uint32_t bufferSize;
};

class ExtensionLoopRead : public ExtensionInFile, public ::testing::WithParamInterface<LoopCase> {};

// The low three bits of the first byte choose the meaning: 0x09 & 7 is 1, a loop count. Values are
// stored low byte first, so 0x34, 0x12 reads as 0x1234 and 0x78, 0x56, 0x34, 0x12 as 0x12345678.
// Surplus bytes in a sub-block and sub-blocks with other ids are passed over, and a later loop
// count replaces an earlier one.
TEST_P(ExtensionLoopRead, ReadsLoopsAndBufferingAndSkipsTheRest) {
    const LoopCase& row = GetParam();
    TGIFSubImage& frame = load(GifBuilder().application("NETSCAPE2.0", row.subBlocks).comment({"next"}).bytes());

    ASSERT_EQ(frame.extensions().count(), 2);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.extensions().extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loops, row.loops);
    EXPECT_EQ(loop->bufferSize, row.bufferSize);
    auto* comment = dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(1));
    ASSERT_NE(comment, nullptr);
    EXPECT_THAT(comment->lines, ElementsAre("next"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionLoopRead,
    ::testing::Values(LoopCase{"EndlessIsZero", {{0x01, 0x00, 0x00}}, 0, 0},
                      LoopCase{"FiveLoops", {{0x01, 0x05, 0x00}}, 5, 0},
                      LoopCase{"HighByte", {{0x01, 0x34, 0x12}}, 0x1234, 0},
                      LoopCase{"LongLoopSubBlockSkipsTwoBytes", {{0x01, 0x07, 0x00, 0xEE, 0xEE}}, 7, 0},
                      LoopCase{"OnlyTheLowThreeBitsOfTheId", {{0x09, 0x04, 0x00}}, 4, 0},
                      LoopCase{"LaterLoopSubBlockWins", {{0x01, 0x01, 0x00}, {0x01, 0x02, 0x00}}, 2, 0},
                      LoopCase{"Buffering", {{0x01, 0x01, 0x00}, {0x02, 0x78, 0x56, 0x34, 0x12}}, 1, 0x12345678},
                      LoopCase{"LongBufferingSkipsTheRest", {{0x02, 0x01, 0x00, 0x00, 0x00, 0xEE}}, 0, 1},
                      LoopCase{"OtherIdSkipped", {{0x03, 0xEE, 0xEE, 0xEE}, {0x01, 0x06, 0x00}}, 6, 0},
                      LoopCase{"IdAlone", {{0x05}}, 0, 0},
                      LoopCase{"NoSubBlocks", {}, 0, 0}),
    caseName<LoopCase>);
// clang-format on

// --- errors and irregular lists ------------------------------------------------------------------------

Bytes applicationStart(std::uint8_t blockSize, std::string_view identifier) {
    return GifBuilder().raw({0x21, 0xFF, blockSize}).raw(ascii(identifier)).bytes();
}

struct ListErrorCase {
    const char* name;
    Bytes failing;  // the extension after a complete comment
    const char* message;
};

class ExtensionListError : public ExtensionListReading, public ::testing::WithParamInterface<ListErrorCase> {};

// The extension that fails is not left half read in the list. Which message appears depends on how
// far the choice of a kind got: a cut ten-byte identifier finds no kind and is an unknown
// extension, while a cut eleven-byte one is handed to the plain application kind, which runs out
// of data. A loop sub-block that is complete but too short for its value is invalid data, not
// missing data.
TEST_P(ExtensionListError, FailsAndKeepsTheExtensionsBefore) {
    const ListErrorCase& row = GetParam();
    const Bytes bytes = GifBuilder().comment({"before"}).raw(row.failing).bytes();

    EXPECT_EQ(errorOf<GIFException>([&] { read(bytes); }), row.message);

    ASSERT_EQ(frame.extensions().count(), 1);
    EXPECT_NE(dynamic_cast<TGIFCommentExtension*>(frame.extensions().extension(0)), nullptr);
}

TEST_P(ExtensionListError, FailsTheLoad) {
    const ListErrorCase& row = GetParam();

    // No trailer: a byte after the failing block would be read as part of it.
    const Bytes file = GifBuilder().header().screen(10, 10).raw(row.failing).bytes();

    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(image, file); }), row.message);
    // An extension error ends the whole load, and the frame that was being read is not added to
    // the image.
    EXPECT_EQ(image.frames().count(), 0);
}

// Complete up to the end of the identifier, so rows that append to it get the loop kind and fail
// inside its sub-blocks, not while the kind is being chosen.
const Bytes netscape = applicationStart(11, "NETSCAPE2.0");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionListError,
    ::testing::Values(
        ListErrorCase{"UnregisteredLabel", GifBuilder().extension(0x02, {{'x'}}).bytes(), msg::UnknownExtensionType},
        ListErrorCase{"IntroducerAtTheEnd", {0x21}, msg::UnknownExtensionType},
        ListErrorCase{"ApplicationBlockSizeMissing", {0x21, 0xFF}, msg::UnknownExtensionType},
        ListErrorCase{"TenByteIdentifierCutOff", applicationStart(10, "NETSC"), msg::UnknownExtensionType},
        ListErrorCase{"ElevenByteIdentifierCutOff", applicationStart(11, "NETSC"), msg::PrematureEndOfData},
        ListErrorCase{"ApplicationBlockSizeNine",
                      GifBuilder().application("NETSCAPE2", {loopSubBlock(1)}).bytes(),
                      msg::UnsupportedAppBlockSize},
        ListErrorCase{"ApplicationBlockSizeZero", {0x21, 0xFF, 0x00, 0x00}, msg::UnsupportedAppBlockSize},
        ListErrorCase{"PlainTextRecordCutOff", {0x21, 0x01, 12, 0, 0, 0}, msg::PrematureEndOfData},
        ListErrorCase{"PlainTextLineCutOff",
                      GifBuilder().raw({0x21, 0x01, 12}).raw(Bytes(12, 0)).raw({4, 'a', 'b'}).bytes(),
                      msg::PrematureEndOfData},
        ListErrorCase{"CommentSubBlockCutOff", {0x21, 0xFE, 3, 'a'}, msg::PrematureEndOfData},
        ListErrorCase{"UnknownApplicationSubBlockCutOff",
                      GifBuilder().raw(applicationStart(11, "XMP DataXMP")).raw({4, 'a'}).bytes(),
                      msg::PrematureEndOfData},
        ListErrorCase{"LoopIdMissing", GifBuilder().raw(netscape).raw({3}).bytes(), msg::PrematureEndOfData},
        ListErrorCase{"LoopValueCutOff", GifBuilder().raw(netscape).raw({3, 1, 5}).bytes(), msg::PrematureEndOfData},
        ListErrorCase{"BufferingValueCutOff", GifBuilder().raw(netscape).raw({5, 2, 1, 2}).bytes(),
                      msg::PrematureEndOfData},
        // Bytes a block declares but the reader passes over are cut off like any other data.
        ListErrorCase{"LongIdentifierBlockCutOff", applicationStart(12, "NETSCAPE2.0"), msg::PrematureEndOfData},
        ListErrorCase{"LongLoopSubBlockCutOff", GifBuilder().raw(netscape).raw({5, 1, 7, 0, 0xEE}).bytes(),
                      msg::PrematureEndOfData},
        ListErrorCase{"OtherLoopSubBlockCutOff", GifBuilder().raw(netscape).raw({4, 3, 0xEE}).bytes(),
                      msg::PrematureEndOfData},
        ListErrorCase{"LoopSubBlockTooShort", GifBuilder().application("NETSCAPE2.0", {{0x01, 0x05}}).bytes(),
                      msg::InvalidGIFData},
        ListErrorCase{"BufferingSubBlockTooShort",
                      GifBuilder().application("NETSCAPE2.0", {{0x02, 0x01, 0x00, 0x00}}).bytes(),
                      msg::InvalidGIFData}),
    caseName<ListErrorCase>);
// clang-format on

struct ListEndCase {
    const char* name;
    Bytes after;  // what follows one complete comment
    // An image separator, a trailer and the end of the data are regular ways to end the list. Any
    // other byte that is not an extension introducer ends it as well, but with a warning and
    // without an exception.
    bool warns;
};

class ExtensionListEnd : public ExtensionListReading, public ::testing::WithParamInterface<ListEndCase> {};

// The list has to look at a byte to know that it is over, and then gives it back. The comment
// takes 2 bytes for introducer and label, 1 for the size, 4 for "only" and 1 for the terminator,
// so the position must be 8 whichever byte follows.
TEST_P(ExtensionListEnd, StopsAtTheByteThatEndsIt) {
    const ListEndCase& row = GetParam();
    const Bytes comment = GifBuilder().comment({"only"}).bytes();

    read(GifBuilder().raw(comment).raw(row.after).bytes());

    EXPECT_EQ(frame.extensions().count(), 1);
    // The byte that ended the list is read again by the frame reader.
    EXPECT_EQ(stream->position(), static_cast<std::int64_t>(comment.size()));
    if (row.warns) {
        ASSERT_EQ(warnings.warnings.size(), 1U);
        EXPECT_EQ(warnings.warnings[0].message, msg::InvalidExtensionIntroducer);
        // Here the list is the sender, because the stray byte belongs to no extension.
        EXPECT_EQ(warnings.warnings[0].sender, &frame.extensions());
    } else {
        EXPECT_THAT(warnings.messages(), IsEmpty());
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionListEnd,
    ::testing::Values(ListEndCase{"ImageSeparator", {0x2C, 0, 0, 0, 0}, false},
                      ListEndCase{"Trailer", {0x3B}, false},
                      ListEndCase{"EndOfData", {}, false},
                      // The comment after the stray byte is not read as part of this list.
                      ListEndCase{"StrayZero", GifBuilder().raw({0x00}).comment({"later"}).bytes(), true},
                      ListEndCase{"StrayByte", {0x55, 0x21, 0xFE, 0x00}, true}),
    caseName<ListEndCase>);
// clang-format on

TEST_F(ExtensionInFile, StrayZeroAfterAnExtensionEndsTheFramesExtensions) {
    TGIFSubImage& frame = load(GifBuilder().graphicControl({.delay = 5}).raw({0x00}).bytes());

    ASSERT_EQ(frame.extensions().count(), 1);
    EXPECT_EQ(frame.graphicControl->delay(), 5);
    // Exactly one warning is expected for the whole load, so the file reader that goes on at the
    // same zero byte must not report it a second time.
    EXPECT_THAT(warnings.messages(), ElementsAre(msg::InvalidExtensionIntroducer));
}

struct CommonStartCase {
    const char* name;
    // A pointer to the function and not to the kind, so the kind is asked for when the test runs
    // and not when the table is built.
    const TGIFExtensionKind& (*kind)();
    // Starts with the introducer, because an extension's loadFromStream reads the introducer and
    // the label itself, even if the list has already looked at them.
    Bytes bytes;
    const char* message;
};

class ExtensionCommonStart : public ::testing::TestWithParam<CommonStartCase> {};

// The list normally picks a kind that fits the label, so these checks matter when a kind is called
// directly or registered under a label that is not its own. A wrong introducer is an exception
// here, whereas the list, which sees the byte before it chooses a kind, only warns and stops.
TEST_P(ExtensionCommonStart, EachKindChecksItsIntroducerAndLabel) {
    const CommonStartCase& row = GetParam();
    TGIFImage image;
    TGIFSubImage frame(&image);
    std::unique_ptr<TGIFExtension> extension = row.kind().create(&frame);
    TMemoryStream stream(row.bytes);

    EXPECT_EQ(errorOf<GIFException>([&] { extension->loadFromStream(stream); }), row.message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionCommonStart,
    ::testing::Values(
        CommonStartCase{"CommentWithoutIntroducer", &TGIFCommentExtension::kind, {0x2C, 0xFE, 0x00},
                        msg::InvalidExtensionIntroducer},
        CommonStartCase{"GraphicControlWithoutIntroducer", &TGIFGraphicControlExtension::kind,
                        {0x00, 0xF9, 4, 0, 0, 0, 0, 0}, msg::InvalidExtensionIntroducer},
        CommonStartCase{"CommentGivenAGraphicControl", &TGIFCommentExtension::kind, {0x21, 0xF9, 4, 0, 0, 0, 0, 0},
                        msg::ExtensionLabelMismatch},
        CommonStartCase{"GraphicControlGivenAComment", &TGIFGraphicControlExtension::kind, {0x21, 0xFE, 0x00},
                        msg::ExtensionLabelMismatch},
        CommonStartCase{"PlainTextGivenAnApplication", &TGIFTextExtension::kind, {0x21, 0xFF, 0x00},
                        msg::ExtensionLabelMismatch},
        CommonStartCase{"LoopGivenAPlainText", &TGIFAppExtNSLoop::kind, {0x21, 0x01, 0x00},
                        msg::ExtensionLabelMismatch},
        CommonStartCase{"UnknownApplicationGivenAComment", &TGIFUnknownAppExtension::kind, {0x21, 0xFE, 0x00},
                        msg::ExtensionLabelMismatch},
        CommonStartCase{"IntroducerAlone", &TGIFCommentExtension::kind, {0x21}, msg::PrematureEndOfData}),
    caseName<CommonStartCase>);
// clang-format on

// --- finding the kind ----------------------------------------------------------------------------------

struct LookupCase {
    const char* name;
    // Starts with the label, as findExtensionKind expects the introducer to have been read. An
    // extension's loadFromStream expects it still to come, so a caller that goes from the lookup
    // to the loading has to step back over that byte.
    Bytes afterIntroducer;
    const TGIFExtensionKind* (*expected)();  // null: no kind reads the block
};

class ExtensionLookup : public ::testing::TestWithParam<LookupCase> {};

// For an application block the lookup reads past the label, the size and the identifier to make
// its choice, then returns to the label. In the "Netscape" row it has to go back over 13 bytes, 2
// plus the 11 of the identifier.
TEST_P(ExtensionLookup, AnswersTheKindAndGoesBackToTheLabel) {
    const LookupCase& row = GetParam();
    TMemoryStream stream(row.afterIntroducer);

    const TGIFExtensionKind* kind = findExtensionKind(stream);

    if (row.expected) {
        // Compares addresses, which works because kind() returns the same object at each call. Two
        // kinds with equal contents would still count as different.
        EXPECT_EQ(kind, row.expected());
        EXPECT_EQ(stream.position(), 0);
    } else {
        // The position is left open when there is no kind, so a caller must not count on being
        // back at the label then.
        EXPECT_EQ(kind, nullptr);
    }
}

// Turns the reference that kind() returns into a pointer, and gives the table functions of one
// common type, so that a null entry can stand for a block that no kind reads.
template <typename Kind>
const TGIFExtensionKind* kindOf() {
    return &Kind::kind();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionLookup,
    ::testing::Values(
        LookupCase{"PlainText", {0x01, 12}, &kindOf<TGIFTextExtension>},
        LookupCase{"GraphicControl", {0xF9, 4}, &kindOf<TGIFGraphicControlExtension>},
        LookupCase{"Comment", {0xFE, 0}, &kindOf<TGIFCommentExtension>},
        LookupCase{"Netscape", GifBuilder().raw({0xFF, 11}).raw(ascii("NETSCAPE2.0")).bytes(), &kindOf<TGIFAppExtNSLoop>},
        LookupCase{"Unregistered", GifBuilder().raw({0xFF, 11}).raw(ascii("XMP DataXMP")).bytes(),
                   &kindOf<TGIFUnknownAppExtension>},
        LookupCase{"TenByteIdentifier", GifBuilder().raw({0xFF, 10}).raw(ascii("NETSCAPE2.")).bytes(),
                   &kindOf<TGIFUnknownAppExtension>},
        LookupCase{"TwelveByteIdentifier", {0xFF, 12}, &kindOf<TGIFUnknownAppExtension>},
        // The plain kind reads these and reports what is wrong with them.
        LookupCase{"ElevenByteIdentifierCutOff", {0xFF, 11, 'N'}, &kindOf<TGIFApplicationExtension>},
        LookupCase{"BlockSizeNine", {0xFF, 9}, &kindOf<TGIFApplicationExtension>},
        LookupCase{"TenByteIdentifierCutOff", {0xFF, 10, 'N'}, nullptr},
        LookupCase{"BlockSizeMissing", {0xFF}, nullptr},
        LookupCase{"UnregisteredLabel", {0x02}, nullptr},
        LookupCase{"NoLabel", {}, nullptr}),
    caseName<LookupCase>);
// clang-format on

// Each test may add entries; the registries are made anew with their built-in entries afterwards.
class ExtensionRegistry : public ExtensionInFile {
protected:
    // The registries are shared by the whole program, so an entry left behind would change how
    // later tests read their files. GoogleTest calls TearDown even after a fatal assertion, so a
    // failing test cleans up too.
    void TearDown() override { releaseExtensionRegistries(); }
};

// The text may have at most eleven characters, because the copy does not check the size of the
// target. A shorter one is filled up with zero bytes, since the identifier starts out zeroed.
TGIFApplicationIdentifier identifier(std::string_view text) {
    TGIFApplicationIdentifier ident{};
    std::copy(text.begin(), text.end(), ident.begin());
    return ident;
}

// The registry only decides which kind is created; it does not teach that kind a new label. The
// lookup answers the comment kind for label 0x01, but that kind accepts no label except its own,
// so loading a plain text block then fails.
TEST_F(ExtensionRegistry, LaterLabelEntryWins) {
    extensionRegistry().add(TGIFCommentExtension::kind(), TGIFTextExtension::Label);
    TMemoryStream stream(Bytes{0x01, 12});

    EXPECT_EQ(findExtensionKind(stream), &TGIFCommentExtension::kind());
    // That kind then refuses a label that is not its own.
    EXPECT_EQ(errorOf<GIFException>([&] { loadGif(image, fileWith(GifBuilder().plainText({}, {"a"}).bytes())); }),
              msg::ExtensionLabelMismatch);
}

// Replacing an identifier works through to the loaded frame, unlike replacing a label: both
// application kinds share the label 0xFF, so the newly chosen kind accepts the block.
TEST_F(ExtensionRegistry, LaterIdentifierEntryWins) {
    appExtensionRegistry().add(TGIFUnknownAppExtension::kind(), identifier("NETSCAPE2.0"));

    TGIFSubImage& frame = load(GifBuilder().netscapeLoop(4).bytes());

    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(frame.extensions().extension(0));
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(unknown->blocks.size(), 1U);
    EXPECT_EQ(unknown->blocks[0].data, loopSubBlock(4));
}

TEST_F(ExtensionRegistry, NewIdentifierEntryIsFound) {
    appExtensionRegistry().add(TGIFAppExtNSLoop::kind(), identifier("XMP DataXMP"));

    TGIFSubImage& frame = load(GifBuilder().application("XMP DataXMP", {loopSubBlock(9)}).bytes());

    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.extensions().extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loops, 9);
    // The loop kind keeps the identifier it read and does not put its default one in its place, so
    // the block can be written back under the name it came with.
    EXPECT_EQ(identText(loop->ident), "XMP DataXMP");
}

// Covers a release in the middle of use: the next lookup has to build the registries again by
// itself. TearDown then releases them once more, so repeated releases must work.
TEST_F(ExtensionRegistry, ReleasedRegistriesReturnWithTheBuiltInEntriesOnly) {
    appExtensionRegistry().add(TGIFUnknownAppExtension::kind(), identifier("NETSCAPE2.0"));
    releaseExtensionRegistries();

    TGIFSubImage& frame = load(GifBuilder().netscapeLoop(4).bytes());

    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame.extensions().extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->loops, 4);
}

// --- the written form ----------------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    // Only forms that the writer itself produces can be listed here: eleven-byte identifiers, loop
    // sub-blocks without surplus bytes, comment lines without zero bytes. Other input is read
    // correctly but comes out changed, which the saved form rows show.
    Bytes extensions;
};

class ExtensionRoundTrip : public ExtensionListReading, public ::testing::WithParamInterface<RoundTripCase> {};

// The odd size 5, terminator 0x42 and reserved flag bits of a graphic control come back unchanged
// because the record is kept as read and not rebuilt from its decoded values.
TEST_P(ExtensionRoundTrip, WritesBackTheBytesItRead) {
    const Bytes& original = GetParam().extensions;
    read(original);
    // A warning would mean that the list stopped early, and the comparison below would then blame
    // the writer for bytes that were never read.
    ASSERT_THAT(warnings.messages(), IsEmpty());

    TMemoryStream written;
    frame.extensions().saveToStream(written);

    // Equality also shows that the list adds nothing of its own, neither a count before the
    // extensions nor an end mark after them.
    EXPECT_EQ(written.bytes(), original);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionRoundTrip,
    ::testing::Values(
        RoundTripCase{"GraphicControl",
                      GifBuilder().graphicControl({.disposal = 3, .userInput = true, .delay = 0x0102, .transparentIndex = 7}).bytes()},
        RoundTripCase{"GraphicControlOddSizeAndTerminator",
                      GifBuilder().graphicControl({.blockSize = 5, .terminator = 0x42, .flags = 0xE0}).bytes()},
        RoundTripCase{"PlainText", GifBuilder()
                                       .plainText({.gridLeft = 1, .gridTop = 2, .gridWidth = 300, .gridHeight = 4,
                                                   .cellWidth = 5, .cellHeight = 6, .foregroundIndex = 7,
                                                   .backgroundIndex = 8},
                                                  {"Hello", "World"})
                                       .bytes()},
        RoundTripCase{"Comment", GifBuilder().comment({"ab", "c", std::string(255, 'z')}).bytes()},
        RoundTripCase{"EmptyComment", GifBuilder().comment({}).bytes()},
        RoundTripCase{"Loop", GifBuilder().netscapeLoop(0x1234).bytes()},
        RoundTripCase{"LoopWithBuffering", GifBuilder().netscapeLoop(2, 0x01020304).bytes()},
        RoundTripCase{"Animexts", GifBuilder().application("ANIMEXTS1.0", {loopSubBlock(7)}).bytes()},
        RoundTripCase{"UnknownApplication",
                      GifBuilder().application("XMP DataXMP", {{1, 2, 3}, Bytes(255, 9), {0}}).bytes()},
        RoundTripCase{"SeveralInOrder", GifBuilder()
                                            .netscapeLoop(0)
                                            .comment({"made here"})
                                            .graphicControl({.delay = 10, .transparentIndex = 0})
                                            .application("XMP DataXMP", {{'x'}})
                                            .bytes()}),
    caseName<RoundTripCase>);
// clang-format on

struct SavedFormCase {
    const char* name;
    // Puts one extension into the frame, made in memory or read from bytes.
    std::function<void(TGIFSubImage&)> make;
    // The complete extension from the introducer to the terminator, as the extension writes both
    // itself.
    Bytes written;
};

class ExtensionSavedForm : public ::testing::TestWithParam<SavedFormCase> {};

TEST_P(ExtensionSavedForm, WritesTheGifForm) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    GetParam().make(frame);
    // Guards the access to position 0 below and shows that bytes given to readInto formed exactly
    // one extension.
    ASSERT_EQ(frame.extensions().count(), 1);

    TMemoryStream written;
    frame.extensions().extension(0)->saveToStream(written);

    EXPECT_EQ(written.bytes(), GetParam().written);
}

template <typename Kind>
Kind& addNew(TGIFSubImage& frame) {
    auto extension = std::make_unique<Kind>(&frame);
    // The reference is taken before ownership moves to the list. Moving a unique_ptr does not move
    // the object it points to, so the reference stays good as long as the extension is in the
    // list.
    Kind& added = *extension;
    frame.extensions().add(std::move(extension));
    return added;
}

// The stream ends with this function, before the extension is written, so what comes out later can
// only be what the extension has stored.
void readInto(TGIFSubImage& frame, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    frame.extensions().loadFromStream(stream, frame);
}

// The declared size is fixed at 11, so the identifier must have exactly eleven characters. The
// data has to bring its own sub-block sizes and the final zero.
Bytes applicationForm(std::string_view identifier, const Bytes& data) {
    return GifBuilder().raw({0x21, 0xFF, 11}).raw(ascii(identifier)).raw(data).bytes();
}

INSTANTIATE_TEST_SUITE_P(
    , ExtensionSavedForm,
    ::testing::Values(
        SavedFormCase{"NewGraphicControl", [](TGIFSubImage& f) { addNew<TGIFGraphicControlExtension>(f); },
                      {0x21, 0xF9, 4, 0, 0, 0, 0, 0}},
        SavedFormCase{"NewPlainText", [](TGIFSubImage& f) { addNew<TGIFTextExtension>(f); },
                      GifBuilder().raw({0x21, 0x01, 12}).raw(Bytes(12, 0)).raw({0}).bytes()},
        SavedFormCase{"NewComment", [](TGIFSubImage& f) { addNew<TGIFCommentExtension>(f); }, {0x21, 0xFE, 0}},
        SavedFormCase{"NewLoop", [](TGIFSubImage& f) { addNew<TGIFAppExtNSLoop>(f); },
                      applicationForm("NETSCAPE2.0", {3, 1, 0, 0, 0})},
        SavedFormCase{"LoopWithBufferSize",
                      [](TGIFSubImage& f) {
                          auto& loop = addNew<TGIFAppExtNSLoop>(f);
                          loop.loops = 2;
                          // A size other than zero makes the writer add a second sub-block: size
                          // 5, id 2, then 4, 3, 2, 1, which is 0x01020304 low byte first. The new
                          // loop above has size 0 and gets the loop sub-block only.
                          loop.bufferSize = 0x01020304;
                      },
                      applicationForm("NETSCAPE2.0", {3, 1, 2, 0, 5, 2, 4, 3, 2, 1, 0})},
        SavedFormCase{"NewApplication", [](TGIFSubImage& f) { addNew<TGIFApplicationExtension>(f); },
                      applicationForm(std::string_view("\0\0\0\0\0\0\0\0\0\0\0", 11), {0})},
        SavedFormCase{"UnknownApplicationBlocks",
                      [](TGIFSubImage& f) {
                          auto& unknown = addNew<TGIFUnknownAppExtension>(f);
                          unknown.ident = identifier("XMP DataXMP");
                          // The size is given beside the data, and the two have to agree, as they
                          // do for a block that was read.
                          unknown.blocks.push_back({2, {'a', 'b'}});
                      },
                      applicationForm("XMP DataXMP", {2, 'a', 'b', 0})},
        SavedFormCase{"CommentOf300Characters",
                      [](TGIFSubImage& f) { addNew<TGIFCommentExtension>(f).lines = {std::string(300, 'c')}; },
                      GifBuilder().raw({0x21, 0xFE, 255}).raw(Bytes(255, 'c')).raw({45}).raw(Bytes(45, 'c')).raw({0}).bytes()},
        SavedFormCase{"CommentWithAnEmptyLine",
                      [](TGIFSubImage& f) { addNew<TGIFCommentExtension>(f).lines = {"a", "", "b"}; },
                      {0x21, 0xFE, 1, 'a', 1, 'b', 0}},
        // What was read in a form the writer does not produce comes back in the writer's form.
        SavedFormCase{"TenByteIdentifierWrittenWithEleven",
                      [](TGIFSubImage& f) {
                          // The ten bytes are stored with a zero byte as the eleventh and are
                          // written as a full eleven-byte identifier, so the written block is one
                          // byte longer than the one read.
                          readInto(f, GifBuilder().application("NETSCAPE2.", {{'d'}}).bytes());
                      },
                      applicationForm(std::string_view("NETSCAPE2.\0", 11), {1, 'd', 0})},
        SavedFormCase{"LongLoopSubBlockWrittenShort",
                      [](TGIFSubImage& f) {
                          // Only the loop count 7 is stored, so the two surplus bytes are lost and
                          // the sub-block shrinks from five bytes to three.
                          readInto(f, GifBuilder().application("NETSCAPE2.0", {{1, 7, 0, 0xEE, 0xEE}}).bytes());
                      },
                      applicationForm("NETSCAPE2.0", {3, 1, 7, 0, 0})}),
    caseName<SavedFormCase>);

// --- sub-block lines ---------------------------------------------------------------------------------

struct WriteLinesCase {
    const char* name;
    std::vector<std::string> lines;
    Bytes written;
};

class ExtensionWriteSubBlockLines : public ::testing::TestWithParam<WriteLinesCase> {};

// A size byte holds at most 255, so 256 characters become sub-blocks of 255 and 1, and 300 become
// 255 and 45. Read again, such a line comes back as two. An empty line writes nothing, because its
// size byte of 0 would end the chain and cut off the lines after it.
TEST_P(ExtensionWriteSubBlockLines, SplitsLongLinesAndEndsTheChain) {
    TMemoryStream stream;
    writeSubBlockLines(stream, GetParam().lines);
    EXPECT_EQ(stream.bytes(), GetParam().written);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , ExtensionWriteSubBlockLines,
    ::testing::Values(
        WriteLinesCase{"NoLines", {}, {0}},
        WriteLinesCase{"EmptyLineWritesNothing", {""}, {0}},
        WriteLinesCase{"TwoLines", {"ab", "c"}, {2, 'a', 'b', 1, 'c', 0}},
        WriteLinesCase{"ExactlyOneSubBlock", {std::string(255, 'x')},
                       GifBuilder().raw({255}).raw(Bytes(255, 'x')).raw({0}).bytes()},
        WriteLinesCase{"OneByteOver", {std::string(256, 'x')},
                       GifBuilder().raw({255}).raw(Bytes(255, 'x')).raw({1, 'x', 0}).bytes()},
        WriteLinesCase{"ThreeHundredCharacters", {std::string(300, 'y')},
                       GifBuilder().raw({255}).raw(Bytes(255, 'y')).raw({45}).raw(Bytes(45, 'y')).raw({0}).bytes()}),
    caseName<WriteLinesCase>);
// clang-format on

TEST(ExtensionReadSubBlockLines, ReplacesTheListAndStopsAtTheEndOfData) {
    // An entry from before, to show that reading empties the list first and does not append to it.
    std::vector<std::string> lines{"old"};
    TMemoryStream stream(Bytes{2, 'a', 'b', 1, 'c'});  // no terminator

    readSubBlockLines(stream, lines);

    EXPECT_THAT(lines, ElementsAre("ab", "c"));
    // All five bytes are used: 1 + 2 for "ab" and 1 + 1 for "c". The data may end where a size
    // byte is due, and the lines so far are kept; an end inside a sub-block is an error instead.
    EXPECT_EQ(stream.position(), 5);
}

TEST(ExtensionKinds, NewExtensionsNeedVersion89a) {
    TGIFImage image;
    TGIFSubImage frame(&image);
    // The six kinds are named one by one and not taken from the registries, since the plain and
    // the unknown application kinds serve as fallbacks. A new kind has to be added here by hand.
    for (const TGIFExtensionKind* kind :
         {&TGIFTextExtension::kind(), &TGIFGraphicControlExtension::kind(), &TGIFCommentExtension::kind(),
          &TGIFApplicationExtension::kind(), &TGIFUnknownAppExtension::kind(), &TGIFAppExtNSLoop::kind()}) {
        std::unique_ptr<TGIFExtension> extension = kind->create(&frame);
        // The name in the kind and the name the object reports are set in different places, so
        // this keeps them in step.
        EXPECT_STREQ(extension->className(), kind->name);
        // The kind's name is added to the message because the same line runs for each kind in the
        // loop and the line number alone would not tell which one failed.
        EXPECT_EQ(extension->requiredVersion(), gv89a) << kind->name;
        EXPECT_EQ(extension->subImage(), &frame);
        EXPECT_EQ(extension->gifImage(), &image);
    }
}

}  // namespace
}  // namespace tarvo::testing
