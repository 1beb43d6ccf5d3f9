// The GIF object model: a new image and its settings, sizes, frames and their bounds and pixels, colour
// versions, ownership between image, lists, frames and extensions, warnings, the palette caches, the
// painters an image stops, the engine's start-up and the shared routines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gif/ColorMap.h"
#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/core/Thread.h"
#include "platform/graphics/PictureFormats.h"
#include "platform/graphics/Screen.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing::caseName;

// The sender is held and compared by address, so an expected warning names the very object of the
// model that must have raised it, not merely one with equal contents.
struct Warning {
    const TObject* sender;
    int severity;
    std::string message;
    friend bool operator==(const Warning&, const Warning&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a warning has to be printed in a
// failure, so a mismatch shows the sender's address, the severity and the text instead of raw
// bytes.
void PrintTo(const Warning& warning, std::ostream* out) {
    *out << "{" << warning.sender << ", " << warning.severity << ", \"" << warning.message << "\"}";
}

// Records what an image tells the outside: its warnings and its change notifications.
struct ImageWatch {
    // Setting the handlers replaces whatever the image had before. The tests create the watch
    // after building the image, so what the set-up itself causes is not in the two lists and
    // expectations can name the full contents. The handlers capture this object's address, so a
    // watch must not be copied or moved.
    explicit ImageWatch(TGIFImage& image) {
        image.warningHandler = [this](TObject& sender, int severity, const std::string& message) {
            warnings.push_back({&sender, severity, message});
        };
        image.onChange = [this](TObject& sender) { changes.push_back(&sender); };
    }
    // Both lists are in order of arrival and grow until a test clears them, so ElementsAre on them
    // checks number and order as well as contents.
    std::vector<Warning> warnings;
    std::vector<const TObject*> changes;
};

// A frame of the image with the given bounds, appended to its frames.
TGIFSubImage& addFrame(TGIFImage& image, std::uint16_t left, std::uint16_t top, std::uint16_t width,
                       std::uint16_t height) {
    // The frame is created for this image before it is handed over, because an image refuses a
    // frame made for another one. Bounds of 0, 0, 0, 0 give a frame without pixels that a test can
    // place later.
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // Taken before the move: the pointer changes hands but the frame stays where it is, so the
    // reference remains good for as long as the image keeps the frame.
    TGIFSubImage& result = *frame;
    frame->setFrameBounds(left, top, width, height);
    image.addFrame(std::move(frame));
    return result;
}

// Two calls give two different palettes even when the colours are equal, which is what lets the
// palette tests tell identity from equality. The red value of the first entry marks a palette, so
// a test can see which one is cached.
PalettePtr makePalette(std::uint8_t red = 10) {
    return std::make_unique<TPalette>(std::vector<TPaletteEntry>{{red, 20, 30, 0}, {40, 50, 60, 0}});
}

// The bitmap owns its palette, which is thus a different object from a palette made separately for
// the image or frame, whatever the colours are.
std::unique_ptr<TBitmap> bitmapWith(PalettePtr palette) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPalette(std::move(palette));
    return bitmap;
}

// A painter as the image sees one. It notes every request the image makes of it in a shared log.
class FakePainter : public TGIFPainterControl {
public:
    // The log is kept by reference and shared between painters, so that the order of requests
    // across several of them can be checked. It has to outlive the painters, which is why tests
    // and fixtures declare it first.
    FakePainter(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

    // Notes the request and returns. The fake does not take itself off the image's painter list or
    // out of its drawPainter field, so a test that puts it there has to deal with that itself.
    void requestStop() override { log_.push_back("stop " + name_); }
    // With no thread behind it, the image must not wait for this painter to leave; a wait would
    // not end, since nothing here ever unlists it.
    bool hasThread() const override { return false; }
    void forgetImage() override { log_.push_back("forget " + name_); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// A frame that notes its destruction, and where it stood in its image's frames at that moment.
class TrackedFrame : public TGIFSubImage {
public:
    // A snapshot taken while the frame is being destroyed. An index of -1 means that the list had
    // already let go of the frame, and framesLeft tells whether its neighbours had gone from the
    // list too.
    struct Death {
        std::string name;
        int indexInFrames;
        int framesLeft;
        friend bool operator==(const Death&, const Death&) = default;
    };

    // The record list is held by reference and written to from the destructor, so it must be
    // declared before the image that owns the frame; otherwise the image's own destruction would
    // write to a vector that is gone.
    TrackedFrame(TGIFImage& image, std::string name, std::vector<Death>& deaths)
        : TGIFSubImage(&image), name_(std::move(name)), deaths_(deaths) {}
    ~TrackedFrame() override {
        // This runs before the base class destructor, so the frame still knows its image and can
        // ask where it stands. It also means that the image has to be alive whenever a tracked
        // frame dies.
        deaths_.push_back({name_, gifImage()->frames().indexOf(this), gifImage()->frames().count()});
    }

private:
    std::string name_;
    std::vector<Death>& deaths_;
};

void PrintTo(const TrackedFrame::Death& death, std::ostream* out) {
    *out << "{" << death.name << ", index " << death.indexInFrames << ", left " << death.framesLeft << "}";
}

// A comment that counts its destruction.
class CountedComment : public TGIFCommentExtension {
public:
    // The counter belongs to the test and is raised once per destroyed object, so a count above
    // the number of comments made would reveal a double destruction.
    CountedComment(TGIFSubImage* frame, int& destroyed) : TGIFCommentExtension(frame), destroyed_(destroyed) {}
    ~CountedComment() override { ++destroyed_; }

private:
    int& destroyed_;
};

// --- what a program reaches of the model: the image loads and saves itself; the loader's and writer's hooks
// are the engine's own (checked here as the compiler sees a program's code)

template <class Frame>
concept FrameWritesWithAnEncoder = requires(const Frame& frame, TStream& stream, LzwEncoder& encoder) {
    // A private or missing member makes the requires-expression false instead of stopping the
    // build, but only because it depends on a template parameter. That is why these checks are
    // templates and not plain expressions on the concrete class.
    frame.saveToStream(stream, encoder);
};
template <class Frame>
concept FrameReadsWithAReader = requires(Frame& frame, TStream& stream, FrameReader& reader) {
    frame.loadFromStream(stream, reader);
};
template <class Frame>
concept FrameTellsItsWrittenFlags = requires(const Frame& frame) {
    frame.writtenImageFlags();
};
template <class Frame>
concept FrameTakesPixelsFromOutside = requires(Frame& frame) {
    // The argument is an empty FramePixels made on the spot, so what is tested is whether outside
    // code can make the call at all. Concepts are evaluated by the compiler and nothing here runs.
    frame.adoptPixels(FramePixels{});
};
template <class Image>
concept ImageTakesBudgetChargesFromOutside = requires(Image& image) {
    image.chargeFramePixels(1, 1);
};
template <class Image>
concept ImageGrowsItsScreenFromOutside = requires(Image& image) {
    image.growScreenToFrames();
};
template <class Image>
concept ImageLoadsAndSaves = requires(Image& image, TGIFSubImage& frame, TStream& stream) {
    // The counterpart of the refusals: these calls must compile from outside. It takes both the
    // image and a frame, because the one-argument load of a frame stays open to programs while the
    // load with a reader does not.
    image.loadFromStream(stream);
    image.saveToStream(stream);
    frame.loadFromStream(stream);
};
// A concept is also false when the member's name or parameters no longer match. Whoever renames
// one of these hooks must change its concept as well, or the assertion holds without saying
// anything about access.
static_assert(!FrameWritesWithAnEncoder<TGIFSubImage>);
static_assert(!FrameReadsWithAReader<TGIFSubImage>);
static_assert(!FrameTellsItsWrittenFlags<TGIFSubImage>);
static_assert(!FrameTakesPixelsFromOutside<TGIFSubImage>);
static_assert(!ImageTakesBudgetChargesFromOutside<TGIFImage>);
static_assert(!ImageGrowsItsScreenFromOutside<TGIFImage>);
static_assert(ImageLoadsAndSaves<TGIFImage>);

// --- a new image

TEST(ModelNewImage, StartsWithTheDefaultSettings) {
    const TGIFImage image;
    // Settings of different integer types are widened to long long so that they fit one table, and
    // the name is printed with a mismatch because the numbers alone would not tell which setting
    // it was.
    struct Setting {
        const char* name;
        long long actual;
        long long expected;
    };
    // The numbers are spelled out instead of taken from constants, so a changed constant shows up
    // here. The background value is the one known as NoBackground, and -1 as the forced frame
    // means that none is forced.
    const Setting settings[] = {
        {"paintFlags", image.paintFlags, 0x068F},
        {"reductionMethod", image.reductionMethod, 6},
        {"reductionBits", image.reductionBits, 8},
        {"ditherMethod", image.ditherMethod, 0},
        {"compressionMethod", image.compressionMethod, 0},
        {"painterPriority", image.painterPriority, 3},
        {"animationSpeed", image.animationSpeed, 100},
        {"forcedFrame", image.forcedFrame, -1},
        {"paintBackground", image.paintBackground, 0x1FFFFFFF},
        {"width", image.width(), 0},
        {"height", image.height(), 0},
        {"requiredVersion", image.requiredVersion(), 0},
        {"frame count", image.frames().count(), 0},
        {"screenFlags", image.header().screenFlags, 0},
        {"backgroundIndex", image.header().backgroundIndex, 0},
        {"aspectRatio", image.header().aspectRatio, 0},
        {"global colours", image.header().colorMap().count(), 0},
    };
    // EXPECT goes on after a failure, so one run lists all the settings that differ.
    for (const Setting& setting : settings) EXPECT_EQ(setting.actual, setting.expected) << setting.name;
}

TEST(ModelNewImage, StartsEmptyWithoutCachesHandlersOrPainters) {
    TGIFImage image;
    EXPECT_TRUE(image.empty());
    EXPECT_FALSE(image.insideDraw);
    EXPECT_FALSE(image.insidePaletteQuery());
    EXPECT_EQ(image.drawing.globalPalette, nullptr);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_EQ(image.drawPainter, nullptr);
    EXPECT_EQ(image.painterList.count(), 0u);
    EXPECT_FALSE(image.warningHandler);
    // A handler converts to true when it is set, so this one condition fails if any of the five
    // animation handlers is present in a new image.
    EXPECT_FALSE(image.startHandler || image.frameHandler || image.afterFrameHandler || image.loopHandler ||
                 image.endHandler);
}

TEST(ModelNewImage, DefaultPaintFlagsAreTheSevenDocumentedOnes) {
    struct Flag {
        const char* name;
        TGIFPaintFlags flag;
        TGIFPaintFlags bit;
        bool byDefault;
    };
    // clang-format off
    const Flag flags[] = {
        {"pfThreaded", pfThreaded, 0x001, true},         {"pfTransparent", pfTransparent, 0x002, true},
        {"pfAnimate", pfAnimate, 0x004, true},           {"pfRepeat", pfRepeat, 0x008, true},
        {"pfRepeatForever", pfRepeatForever, 0x010, false}, {"pfKeepCanvasValid", pfKeepCanvasValid, 0x020, false},
        {"pfDirect", pfDirect, 0x040, false},            {"pfClearOnRepeat", pfClearOnRepeat, 0x080, true},
        {"pfTile", pfTile, 0x100, false},                {"pfDither", pfDither, 0x200, true},
        {"pfAutoDither", pfAutoDither, 0x400, true},
    };
    // clang-format on
    const TGIFImage image;
    // Each flag is checked twice: its constant against the literal bit, then that bit in a new
    // image. The seven marked true are 0x00F for the first four, 0x080, 0x200 and 0x400, which add
    // up to the 0x068F expected of the paint flags.
    for (const Flag& flag : flags) {
        EXPECT_EQ(flag.flag, flag.bit) << flag.name;
        EXPECT_EQ((image.paintFlags & flag.bit) != 0, flag.byDefault) << flag.name;
    }
}

TEST(ModelNewImage, CopiesTheEngineDefaultsOnceAtCreation) {
    // The defaults are one object shared by the whole process, so whatever is changed through this
    // reference is seen by each image made afterwards, in other tests too.
    TGIFImageDefaults& defaults = gifEngine().defaults;
    // A copy, not a second reference, because it has to keep the old values while the shared
    // object is overwritten.
    const TGIFImageDefaults saved = defaults;
    const TGIFImage before;
    // The values are given in member order: paint flags, reduction method, reduction bits, dither
    // method, compression, painter priority and speed. Each differs from what a new image normally
    // has, so a setting that was not copied cannot pass by chance.
    defaults = {pfTile, 7, 4, 2, 1, 5, 250};
    const TGIFImage after;
    // Restored before the first expectation, so no failure further down can leave the changed
    // defaults to later tests. It also shows that the image made in between keeps its values after
    // the defaults change back.
    defaults = saved;

    EXPECT_EQ(after.paintFlags, pfTile);
    EXPECT_EQ(after.reductionMethod, 7);
    EXPECT_EQ(after.reductionBits, 4);
    EXPECT_EQ(after.ditherMethod, 2);
    EXPECT_EQ(after.compressionMethod, 1);
    EXPECT_EQ(after.painterPriority, 5);
    EXPECT_EQ(after.animationSpeed, 250);
    // The forced frame and the background are not part of the engine's defaults, so they keep
    // their fixed starting values although all seven defaults were changed.
    EXPECT_EQ(after.forcedFrame, -1);
    EXPECT_EQ(after.paintBackground, NoBackground);
    EXPECT_EQ(before.paintFlags, 0x068F) << "an existing image keeps what it copied";
    EXPECT_EQ(before.animationSpeed, 100);
}

// --- clearing

TEST(ModelImageClear, DropsFramesColorsSizeAndPaletteButKeepsBackgroundIndexAndAspectRatio) {
    // Counted before the palette is made, so that an equal count after clearing proves the cached
    // palette was destroyed and not just dropped from the field.
    const long palettesBefore = TPalette::liveCount();
    TGIFImage image;
    addFrame(image, 0, 0, 4, 3);
    addFrame(image, 2, 2, 5, 5);
    image.header().colorMap().addColor(rgb(1, 2, 3));
    image.header().colorMap().addColor(rgb(4, 5, 6));
    // Set by hand to a value that an empty table does not have, so that the zero after clearing
    // shows the flags were computed again rather than left alone.
    image.header().screenFlags = 0x80;
    image.header().backgroundIndex = 1;
    image.header().aspectRatio = 49;
    image.drawing.globalPalette = makePalette();
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();

    image.clear();

    EXPECT_TRUE(image.empty());
    EXPECT_EQ(image.frames().count(), 0);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.header().colorMap().count(), 0);
    EXPECT_EQ(image.header().screenFlags, 0) << "recomputed for an empty global table";
    EXPECT_EQ(image.header().backgroundIndex, 1);
    EXPECT_EQ(image.header().aspectRatio, 49);
    EXPECT_EQ(image.drawing.globalPalette, nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettesBefore);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_EQ(image.requiredVersion(), gvNone) << "the header's aspect ratio does not count without frames";
}

TEST(ModelImageClear, DestroysEveryFrameFromTheFirst) {
    std::vector<TrackedFrame::Death> deaths;
    TGIFImage image;
    // The frames stay without bounds, since only the order of destruction and the state of the
    // list matter here.
    for (const char* name : {"a", "b", "c"}) image.addFrame(std::make_unique<TrackedFrame>(image, name, deaths));

    image.clear();

    // The frames leave the list together, then are destroyed in order: each finds the list empty at once,
    // which keeps taking down thousands of frames linear.
    EXPECT_THAT(deaths, ElementsAre(TrackedFrame::Death{"a", -1, 0}, TrackedFrame::Death{"b", -1, 0},
                                    TrackedFrame::Death{"c", -1, 0}));
}

// --- the image's width and height

struct Dimension {
    const char* name;
    // Plain function pointers are enough because the lambdas in the table capture nothing. The
    // table lets one test body check width and height alike, with the image or frame passed in.
    void (*set)(TGIFImage&, int);
    int (*get)(const TGIFImage&);
    // Reads the dimension that is not being set, so the tests can show that a setter leaves the
    // other one untouched.
    int (*other)(const TGIFImage&);
    // Bounds of a frame that starts at `start` and spans `extent` along this dimension, 1 along the other.
    void (*place)(TGIFSubImage&, std::uint16_t start, std::uint16_t extent);
    // The text raised when a size lies below a frame's edge. The same text is used as an exception
    // by the image's setters and as a warning when a frame's bounds outgrow the screen.
    const char* tooSmall;
};

// In both rows place gives the frame an extent of 1 the other way, so it can only exceed the image
// along the dimension under test.
const Dimension dimensions[] = {
    {"Width", [](TGIFImage& image, int value) { image.setWidth(value); },
     [](const TGIFImage& image) { return image.width(); }, [](const TGIFImage& image) { return image.height(); },
     [](TGIFSubImage& frame, std::uint16_t start, std::uint16_t extent) { frame.setFrameBounds(start, 0, extent, 1); },
     msg::ImageWidthTooSmall},
    {"Height", [](TGIFImage& image, int value) { image.setHeight(value); },
     [](const TGIFImage& image) { return image.height(); }, [](const TGIFImage& image) { return image.width(); },
     [](TGIFSubImage& frame, std::uint16_t start, std::uint16_t extent) { frame.setFrameBounds(0, start, 1, extent); },
     msg::ImageHeightTooSmall},
};

class ModelImageSize : public ::testing::TestWithParam<Dimension> {
protected:
    // An image 20 along the dimension under test, holding frames that reach to 5 and to 12 along it.
    void SetUp() override {
        // Each frame is added without a size and placed afterwards through the table, since
        // addFrame does not know which dimension is being tested. This one reaches from 0 to 5.
        GetParam().place(addFrame(image, 0, 0, 0, 0), 0, 5);
        // It starts at 4 and spans 8, so its far edge is 4 + 8 = 12. That is the smallest size the
        // image accepts from now on: 12 passes and 11 fails. Its extent alone, 8, would not be the
        // limit.
        GetParam().place(addFrame(image, 0, 0, 0, 0), 4, 8);
        GetParam().set(image, 20);
        // Bitmap and painter are put in place after the size is set, because a new size releases
        // the one and stops the other. Set earlier, they would leave the tests with no bitmap and
        // an entry already in the log.
        image.drawing.compositeBitmap = std::make_unique<TBitmap>();
        image.drawPainter = &painter;
    }
    // The fake painter does not clear this field when asked to stop, so the fixture does, and the
    // image is destroyed without a draw painter to stop.
    void TearDown() override { image.drawPainter = nullptr; }

    // The order matters: members are destroyed in reverse, so the image goes first, then the
    // painter it may still refer to, then the log the painter writes to.
    std::vector<std::string> log;
    FakePainter painter{"draw", log};
    TGIFImage image;
};

// The value 11 is one below the far edge of the second frame. The edge has to be checked before
// anything is touched: a bitmap released or a painter stopped on the way to the error would show
// in the last two checks.
TEST_P(ModelImageSize, BelowAFrameEdgeFailsAndChangesNothing) {
    const int other = GetParam().other(image);
    ImageWatch watch(image);
    EXPECT_THAT([&] { GetParam().set(image, 11); }, ThrowsMessage<GIFException>(StrEq(GetParam().tooSmall)));
    EXPECT_EQ(GetParam().get(image), 20);
    EXPECT_EQ(GetParam().other(image), other);
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(log, IsEmpty());
}

TEST_P(ModelImageSize, TheFrameEdgeItselfIsAccepted) {
    ImageWatch watch(image);
    GetParam().set(image, 12);
    EXPECT_EQ(GetParam().get(image), 12);
    EXPECT_THAT(watch.changes, ElementsAre(&image));
}

// Setting 20 again must return early. Otherwise a program that assigns the same size repeatedly
// would lose the composite bitmap and interrupt its painter each time.
TEST_P(ModelImageSize, TheCurrentValueSendsNoNotification) {
    ImageWatch watch(image);
    GetParam().set(image, 20);
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(log, IsEmpty());
}

// A real change has four effects, each checked here: the painter is asked to stop, the composite
// bitmap goes, one notification is sent with the image as sender, and the image counts as
// modified.
TEST_P(ModelImageSize, ANewValueReleasesTheCompositeBitmapAndIsAnnounced) {
    const int other = GetParam().other(image);
    ImageWatch watch(image);
    GetParam().set(image, 30);
    EXPECT_EQ(GetParam().get(image), 30);
    EXPECT_EQ(GetParam().other(image), other);
    EXPECT_THAT(watch.changes, ElementsAre(&image));
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(log, ElementsAre("stop draw"));
    EXPECT_TRUE(image.modified());
}

TEST_P(ModelImageSize, ValuesBeyondSixteenBitsAreClampedNeverWrapped) {
    struct Case {
        int value;
        int stored;
    };
    // The first value is the largest that fits and is kept. 65536 + 12 would wrap to 12, just the
    // frames' edge, and so pass unnoticed as a legal size; 70000 would wrap to 4464. Clamping
    // gives 65535 for both.
    for (const Case& c : {Case{65535, 65535}, Case{65536 + 12, 65535}, Case{70000, 65535},
                          Case{std::numeric_limits<int>::max(), 65535}}) {
        GetParam().set(image, c.value);
        EXPECT_EQ(GetParam().get(image), c.stored) << c.value;
    }
}

TEST_P(ModelImageSize, NegativeValuesBecomeZero) {
    // An image without frames is needed, since a frame's edge would refuse a size of zero. It is
    // set to 7 first so that the -1 has something to change; cut to sixteen bits, -1 would have
    // become 65535.
    TGIFImage blank;
    GetParam().set(blank, 7);
    GetParam().set(blank, -1);
    EXPECT_EQ(GetParam().get(blank), 0);
}

// With the prefix the suite is called ModelSizes/ModelImageSize, which keeps it apart from the
// plain tests below that use the name ModelImageSize without the fixture. The rows are named Width
// and Height.
INSTANTIATE_TEST_SUITE_P(ModelSizes, ModelImageSize, ::testing::ValuesIn(dimensions), caseName<Dimension>);

TEST(ModelImageSize, EachSetterLooksOnlyAtItsOwnEdgeOfTheFrames) {
    TGIFImage image;
    // The frame is narrow and tall, 5 by 50. A width of 10 would fail if the width setter compared
    // it with the lower edge of 50, and a height of 50 is the limit itself.
    addFrame(image, 0, 0, 5, 50);
    image.setWidth(10);
    image.setHeight(60);
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 60);
    image.setHeight(50);
    EXPECT_EQ(image.height(), 50);
}

TEST(ModelImageSize, AFrameReachingBeyondSixteenBitsOneWayDoesNotBlockTheOtherSetter) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    // The lower edge is 60000 + 10000 = 70000, more than sixteen bits hold. The width is dealt
    // with first, so the image has already taken 5 when the height fails.
    EXPECT_THAT([&] { frame.setFrameBounds(0, 60000, 5, 10000); },
                ThrowsMessage<GIFException>(StrEq(msg::ImageHeightTooSmall)));
    // The frame keeps its new bounds although the call threw, with the edge at the full 70000. The
    // rest of the test depends on such a frame being in the image, hence the ASSERT.
    ASSERT_EQ(frame.boundsRect(), (TRect{0, 60000, 5, 70000}));
    EXPECT_EQ(image.width(), 5);

    image.setWidth(20);
    EXPECT_EQ(image.width(), 20);
    // Even the largest height an image can hold lies below the frame's edge of 70000, so with this
    // frame present no height is accepted, while the width above could still be set.
    EXPECT_THAT([&] { image.setHeight(65535); }, ThrowsMessage<GIFException>(StrEq(msg::ImageHeightTooSmall)));
}

// --- a frame's bounds

TEST(ModelFrameBounds, AnImageOfNoSizeTakesTheFrameEdgesSilently) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    // Installed after the frame is added, so the list of warnings is about the change of bounds
    // alone.
    ImageWatch watch(image);

    // The edges are 2 + 8 = 10 and 3 + 4 = 7, and an image of no size takes them as its own. There
    // was no real screen to exceed, so no warning is due.
    frame.setFrameBounds(2, 3, 8, 4);

    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 7);
    EXPECT_THAT(watch.warnings, IsEmpty());
    EXPECT_EQ(frame.boundsRect(), (TRect{2, 3, 10, 7}));
}

TEST(ModelFrameBounds, AFrameInsideTheImageLeavesItAlone) {
    TGIFImage image;
    image.setWidth(10);
    image.setHeight(10);
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    ImageWatch watch(image);

    // The frame ends exactly at the image's edges, 3 + 7 = 10 and 4 + 6 = 10. Touching the edge
    // counts as inside, so the image is neither grown nor announced as changed.
    frame.setFrameBounds(3, 4, 7, 6);

    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 10);
    EXPECT_THAT(watch.warnings, IsEmpty());
    EXPECT_THAT(watch.changes, IsEmpty());
}

class ModelFrameBoundsAlong : public ::testing::TestWithParam<Dimension> {};

TEST_P(ModelFrameBoundsAlong, BeyondARealScreenWarnsTwiceAndWidensTheImage) {
    TGIFImage image;
    image.setWidth(10);
    image.setHeight(10);
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    ImageWatch watch(image);

    // The far edge is 5 + 10 = 15 on a screen of 10. The image grows to 15 this way and stays 10
    // the other way.
    GetParam().place(frame, 5, 10);

    EXPECT_EQ(GetParam().get(image), 15);
    EXPECT_EQ(GetParam().other(image), 10);
    // First the warning for the dimension, then the one for the screen, both at severity 1 and
    // both from the frame, whose bounds caused them, and not from the image that grows.
    EXPECT_THAT(watch.warnings,
                ElementsAre(Warning{&frame, 1, GetParam().tooSmall}, Warning{&frame, 1, msg::ImageExceedsScreen}));
}

TEST_P(ModelFrameBoundsAlong, AnEdgeBeyondSixteenBitsFailsInTheImageSetterInsteadOfWrapping) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    ImageWatch watch(image);

    // The edge is 70000. An image can be at most 65535, which is still short of the frame, so its
    // setter refuses. Wrapped to sixteen bits the edge would have been 4464 and the image would
    // have been too small without an error.
    EXPECT_THAT([&] { GetParam().place(frame, 60000, 10000); },
                ThrowsMessage<GIFException>(StrEq(GetParam().tooSmall)));
    EXPECT_EQ(GetParam().get(image), 0) << "neither wrapped to 4464 nor clamped past the frame";
    EXPECT_THAT(watch.warnings, IsEmpty()) << "an image of no size gets no warning";
}

TEST_P(ModelFrameBoundsAlong, AnEdgeBeyondSixteenBitsOnARealScreenWarnsThenFails) {
    TGIFImage image;
    image.setWidth(10);
    image.setHeight(10);
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    ImageWatch watch(image);

    EXPECT_THAT([&] { GetParam().place(frame, 60000, 10000); },
                ThrowsMessage<GIFException>(StrEq(GetParam().tooSmall)));
    EXPECT_EQ(GetParam().get(image), 10);
    // Only the warning about the dimension arrives. The setter throws before the one about the
    // exceeded screen is reached, and the image keeps its size of 10.
    EXPECT_THAT(watch.warnings, ElementsAre(Warning{&frame, 1, GetParam().tooSmall}));
}

INSTANTIATE_TEST_SUITE_P(ModelEdges, ModelFrameBoundsAlong, ::testing::ValuesIn(dimensions), caseName<Dimension>);

TEST(ModelFrameBounds, TooLargeBothWaysWarnsForEachAndOnceForTheScreen) {
    TGIFImage image;
    image.setWidth(10);
    image.setHeight(10);
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    ImageWatch watch(image);

    // The edges are 8 + 4 = 12 and 9 + 4 = 13, both past 10. Width is reported before height, and
    // the warning about the screen follows once for the two together.
    frame.setFrameBounds(8, 9, 4, 4);

    EXPECT_EQ(image.width(), 12);
    EXPECT_EQ(image.height(), 13);
    EXPECT_THAT(watch.warnings,
                ElementsAre(Warning{&frame, 1, msg::ImageWidthTooSmall}, Warning{&frame, 1, msg::ImageHeightTooSmall},
                            Warning{&frame, 1, msg::ImageExceedsScreen}));
}

struct BoundsChange {
    const char* name;
    // Each row starts from the same frame, at 1, 2 with 4 by 3 pixels, and makes a single call on
    // it.
    void (*change)(TGIFSubImage&);
    // The bounds expected afterwards, as left, top, right and bottom edges and not as a size: {1,
    // 2, 6, 5} is a frame of 5 by 3 at 1, 2.
    TRect bounds;
    bool renewsPixels;
};

class ModelFrameResize : public ::testing::TestWithParam<BoundsChange> {};

TEST_P(ModelFrameResize, ANewSizeRenewsPixelsBitmapAndMask) {
    TGIFImage image;
    // The screen is larger than any bounds in the table, so no row makes the image grow.
    image.setWidth(40);
    image.setHeight(40);
    TGIFSubImage& frame = addFrame(image, 1, 2, 4, 3);
    // Fills the rows with 1 to 12. No pixel is zero, so a buffer that was kept cannot be mistaken
    // for a fresh one, and a shift of rows would show in the order.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) frame.scanLine(y)[x] = static_cast<std::uint8_t>(1 + x + 4 * y);
    frame.drawing.bitmap = std::make_unique<TBitmap>();
    frame.drawing.mask = std::make_unique<TBitmap>();
    // Set as if the mask had been made, so that the test can see whether the resize asks for a new
    // one.
    frame.drawing.needMask = false;

    GetParam().change(frame);

    const TRect bounds = GetParam().bounds;
    EXPECT_EQ(frame.boundsRect(), bounds);
    // An ASSERT, because the pixels are copied below by this count and a wrong count or a null
    // buffer would read outside the memory.
    ASSERT_EQ(frame.pixelCount(), bounds.width() * bounds.height());
    ASSERT_NE(frame.pixels(), nullptr);
    const std::vector<std::uint8_t> pixels(frame.pixels(), frame.pixels() + frame.pixelCount());
    if (GetParam().renewsPixels) {
        EXPECT_EQ(pixels, std::vector<std::uint8_t>(pixels.size(), 0));
        EXPECT_EQ(frame.drawing.bitmap, nullptr);
        EXPECT_EQ(frame.drawing.mask, nullptr);
        EXPECT_TRUE(frame.drawing.needMask);
    } else {
        EXPECT_EQ(pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_NE(frame.drawing.bitmap, nullptr);
        EXPECT_NE(frame.drawing.mask, nullptr);
        EXPECT_FALSE(frame.drawing.needMask);
    }
}

// The third row is there for a check by area: 4 by 3 and 3 by 4 are both 12 pixels, yet the rows
// have another length, so the old pixels would be read askew. The last three rows leave the size
// alone and must keep pixels and caches.
const BoundsChange boundsChanges[] = {
    {"OnlyTheWidth", [](TGIFSubImage& frame) { frame.setWidth(5); }, {1, 2, 6, 5}, true},
    {"OnlyTheHeight", [](TGIFSubImage& frame) { frame.setHeight(2); }, {1, 2, 5, 4}, true},
    {"SameAreaOtherShape", [](TGIFSubImage& frame) { frame.setFrameBounds(1, 2, 3, 4); }, {1, 2, 4, 6}, true},
    {"OnlyTheLeft", [](TGIFSubImage& frame) { frame.setLeft(9); }, {9, 2, 13, 5}, false},
    {"OnlyTheTop", [](TGIFSubImage& frame) { frame.setTop(0); }, {1, 0, 5, 3}, false},
    {"SameBoundsAgain", [](TGIFSubImage& frame) { frame.setFrameBounds(1, 2, 4, 3); }, {1, 2, 5, 5}, false},
};
INSTANTIATE_TEST_SUITE_P(ModelChanges, ModelFrameResize, ::testing::ValuesIn(boundsChanges), caseName<BoundsChange>);

TEST(ModelFrameClear, DropsExtensionsColorsPixelsSizeAndCachesButKeepsThePosition) {
    TGIFImage image;
    image.setWidth(20);
    image.setHeight(20);
    TGIFSubImage& frame = addFrame(image, 3, 4, 5, 6);
    frame.colorMap().addColor(rgb(1, 2, 3));
    frame.colorMap().addColor(rgb(4, 5, 6));
    // Adding the control extension is what sets the frame's transparent flag and its
    // graphicControl pointer; the two asserts before the call to clear confirm it, so that their
    // reset afterwards means something.
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    control->setTransparent(true);
    frame.extensions().add(std::move(control));
    int destroyed = 0;
    frame.extensions().add(std::make_unique<CountedComment>(&frame, destroyed));
    frame.drawing.bitmap = std::make_unique<TBitmap>();
    frame.drawing.mask = std::make_unique<TBitmap>();
    frame.drawing.needMask = false;
    ASSERT_TRUE(frame.transparent);
    ASSERT_NE(frame.graphicControl, nullptr);

    frame.clear();

    EXPECT_EQ(frame.extensions().count(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(frame.colorMap().count(), 0);
    EXPECT_EQ(frame.pixels(), nullptr);
    EXPECT_EQ(frame.pixelCount(), 0);
    EXPECT_TRUE(frame.empty());
    // The frame shrinks to nothing in place: left and right are both 3, top and bottom both 4.
    EXPECT_EQ(frame.boundsRect(), (TRect{3, 4, 3, 4}));
    EXPECT_FALSE(frame.transparent);
    EXPECT_EQ(frame.graphicControl, nullptr);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_EQ(frame.drawing.mask, nullptr);
    EXPECT_TRUE(frame.drawing.needMask);
    // Clearing a frame does not shrink the image, although nothing reaches its edges any more.
    EXPECT_EQ(image.width(), 20);
    EXPECT_EQ(image.height(), 20);
}

// --- a frame's pixels

struct EmptyShape {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
};

class ModelEmptyFrame : public ::testing::TestWithParam<EmptyShape> {};

TEST_P(ModelEmptyFrame, HasNoPixelBufferAndCannotBeGivenOne) {
    TGIFImage image;
    // One dimension of zero is enough for a frame to have no area. Requiring pixels must then fail
    // with an error, since a buffer of no bytes could not be told from a missing one by the
    // callers that test for null.
    TGIFSubImage& frame = addFrame(image, 0, 0, GetParam().width, GetParam().height);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.pixels(), nullptr);
    EXPECT_EQ(frame.pixelCount(), 0);
    EXPECT_THAT([&] { frame.requirePixels(); }, ThrowsMessage<GIFException>(StrEq(msg::ImageIsEmpty)));
}

INSTANTIATE_TEST_SUITE_P(ModelShapes, ModelEmptyFrame,
                         ::testing::Values(EmptyShape{"NoArea", 0, 0}, EmptyShape{"NoWidth", 0, 5},
                                           EmptyShape{"NoHeight", 5, 0}),
                         caseName<EmptyShape>);

// Rows follow one another without gaps, so a row starts at y times the width. Writing column 2 of
// row 1 therefore lands at 1 * 3 + 2 = 5 in the whole buffer, which the last check reads back.
TEST(ModelFramePixels, AFrameWithAnAreaHasAZeroFilledRowMajorBuffer) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 3, 2);
    EXPECT_FALSE(frame.empty());
    ASSERT_EQ(frame.pixelCount(), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(frame.pixels(), frame.pixels() + 6), std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(frame.scanLine(0), frame.pixels());
    EXPECT_EQ(frame.scanLine(1), frame.pixels() + 3);

    frame.scanLine(1)[2] = 9;
    frame.scanLine(0)[1] = 4;
    EXPECT_EQ(frame.pixel(2, 1), 9);
    EXPECT_EQ(frame.pixel(1, 0), 4);
    EXPECT_EQ(frame.pixels()[5], 9);
}

TEST(ModelFramePixels, ReleasedPixelsMakeTheFrameEmptyUntilTheyAreRequiredAgain) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 3, 2);
    // A marker: if the later read found the 7 again, the old buffer would have been brought back
    // instead of a fresh one made.
    frame.scanLine(0)[0] = 7;

    // The bounds stay at 3 by 2 and only the buffer goes. The pixel count follows the buffer and
    // drops to zero, and the size that is kept is what allows the next access to allocate six
    // pixels again.
    frame.releasePixels();
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(frame.pixels(), nullptr);
    EXPECT_EQ(frame.pixelCount(), 0);

    EXPECT_EQ(frame.pixel(0, 1), 0) << "a row read allocates a fresh buffer";
    EXPECT_FALSE(frame.empty());
    EXPECT_EQ(frame.pixelCount(), 6);
    EXPECT_EQ(frame.pixel(0, 0), 0);
}

TEST(ModelFramePixels, CoordinatesOutsideTheFrameAreRefused) {
    TGIFImage image;
    // Legal columns are 0 to 2 and legal rows 0 and 1, so each access in the table is just one
    // step outside on one side.
    TGIFSubImage& frame = addFrame(image, 0, 0, 3, 2);
    struct Access {
        const char* name;
        void (*call)(TGIFSubImage&);
    };
    // clang-format off
    const Access accesses[] = {
        {"row -1", [](TGIFSubImage& f) { f.scanLine(-1); }},  {"row 2", [](TGIFSubImage& f) { f.scanLine(2); }},
        {"x -1", [](TGIFSubImage& f) { f.pixel(-1, 0); }},    {"x 3", [](TGIFSubImage& f) { f.pixel(3, 0); }},
        {"y -1", [](TGIFSubImage& f) { f.pixel(0, -1); }},    {"y 2", [](TGIFSubImage& f) { f.pixel(0, 2); }},
    };
    // clang-format on
    for (const Access& access : accesses)
        EXPECT_THAT([&] { access.call(frame); }, ThrowsMessage<GIFException>(StrEq(msg::InvalidPixelCoordinates)))
            << access.name;
}

TEST(ModelFramePixels, ARowOfAFrameWithoutWidthIsEmpty) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 3);
    // Row 1 exists in a frame three rows high, so the row check passes and the error comes from
    // the missing pixels. Reading a pixel fails earlier, on the coordinates, because no column is
    // legal when the width is zero.
    EXPECT_THAT([&] { frame.scanLine(1); }, ThrowsMessage<GIFException>(StrEq(msg::ImageIsEmpty)));
    EXPECT_THAT([&] { frame.pixel(0, 1); }, ThrowsMessage<GIFException>(StrEq(msg::InvalidPixelCoordinates)));
}

// --- colour tables and versions

TEST(ModelActiveColorMap, LocalWhenItHasEntriesElseGlobalWhenThatHasEntriesElseTheEmptyLocal) {
    // The two tables are compared by address. When neither has entries the local one is expected,
    // so a caller gets a table in each case and does not have to check for null.
    struct Case {
        const char* name;
        int localColors;
        int globalColors;
        bool expectLocal;
    };
    const Case cases[] = {
        {"neither", 0, 0, true}, {"local only", 2, 0, true}, {"global only", 0, 3, false}, {"both", 2, 3, true}};
    for (const Case& c : cases) {
        TGIFImage image;
        TGIFSubImage& frame = addFrame(image, 0, 0, 1, 1);
        // Local and global colours differ in red and green, and the blue value counts up, so no
        // two entries of the tables are equal.
        for (int i = 0; i < c.localColors; ++i) frame.colorMap().addColor(rgb(1, 1, static_cast<std::uint8_t>(i)));
        for (int i = 0; i < c.globalColors; ++i)
            image.header().colorMap().addColor(rgb(2, 2, static_cast<std::uint8_t>(i)));
        const TGIFColorMap* expected =
            c.expectLocal ? static_cast<TGIFColorMap*>(&frame.colorMap()) : &image.header().colorMap();
        EXPECT_EQ(&frame.activeColorMap(), expected) << c.name;
    }
}

TEST(ModelActiveColorMap, AFrameWithoutImageUsesItsOwnTable) {
    // Without an image there is no global table to fall back on, so even an empty local table has
    // to be the answer.
    TGIFSubImage frame(nullptr);
    EXPECT_EQ(&frame.activeColorMap(), &frame.colorMap());
}

// An image whose global table of two colours is sorted: one frame uses the second colour only, and
// optimising moves it to the front.
void sortGlobalColors(TGIFImage& image) {
    image.header().colorMap().addColor(rgb(1, 1, 1));
    image.header().colorMap().addColor(rgb(2, 2, 2));
    // The single pixel uses index 1, so the second colour is used once and the first not at all.
    // That makes the table's order wrong for a sorted one and gives optimize something to do.
    addFrame(image, 0, 0, 1, 1).scanLine(0)[0] = 1;
    // ASSERT needs a function that returns void, and a failure leaves this helper, not the test
    // that called it.
    ASSERT_TRUE(image.header().colorMap().optimize());
    ASSERT_TRUE(image.header().colorMap().sorted());
}

TEST(ModelVersions, TheHeaderNeeds89aForASortedTableOrAnAspectRatio) {
    TGIFImage plain;
    // One colour, no aspect ratio and no sorting: nothing here goes beyond what the older version
    // can express.
    plain.header().colorMap().addColor(rgb(1, 1, 1));
    EXPECT_EQ(plain.header().requiredVersion(), gv87a);

    TGIFImage withAspect;
    withAspect.header().aspectRatio = 1;
    EXPECT_EQ(withAspect.header().requiredVersion(), gv89a);

    TGIFImage sorted;
    sortGlobalColors(sorted);
    EXPECT_EQ(sorted.header().requiredVersion(), gv89a);
}

TEST(ModelVersions, AFrameNeeds89aForASortedTableOrAnyExtension) {
    TGIFImage image;
    TGIFSubImage& plain = addFrame(image, 0, 0, 2, 1);
    plain.colorMap().addColor(rgb(1, 1, 1));
    plain.colorMap().addColor(rgb(2, 2, 2));
    EXPECT_EQ(plain.requiredVersion(), gv87a);

    TGIFSubImage& sorted = addFrame(image, 0, 0, 2, 1);
    sorted.colorMap().addColor(rgb(1, 1, 1));
    sorted.colorMap().addColor(rgb(2, 2, 2));
    // Both pixels use the second colour and none the first, so optimising has to reorder the table
    // and mark it sorted, as in the helper above but on the frame's own table.
    sorted.scanLine(0)[0] = 1;
    sorted.scanLine(0)[1] = 1;
    ASSERT_TRUE(sorted.colorMap().optimize());
    EXPECT_EQ(sorted.requiredVersion(), gv89a);

    TGIFSubImage& commented = addFrame(image, 0, 0, 2, 1);
    // The comment has no text; the mere presence of an extension raises the version.
    commented.extensions().add(std::make_unique<TGIFCommentExtension>(&commented));
    EXPECT_EQ(commented.requiredVersion(), gv89a);
}

// A frame that counts how often its version is asked for.
class AskedFrame : public TGIFSubImage {
public:
    // The counter is a reference to the test's own variable, so it can be raised from the const
    // method and read or reset after the image has taken over the frame.
    AskedFrame(TGIFImage& image, int& asked) : TGIFSubImage(&image), asked_(asked) {}
    int requiredVersion() const override {
        ++asked_;
        // Passes the question on, so the count is the only difference from an ordinary frame and
        // the image's result stays real.
        return TGIFSubImage::requiredVersion();
    }

private:
    int& asked_;
};

TEST(ModelVersions, TheImageTakesTheHighestFrameVersionAndStopsAtThe89aFrame) {
    TGIFImage image;
    image.header().aspectRatio = 49;  // the header's own version does not take part
    int firstAsked = 0;
    int lastAsked = 0;
    image.addFrame(std::make_unique<AskedFrame>(image, firstAsked));
    EXPECT_EQ(image.requiredVersion(), gv87a);

    // This plain frame stands between the two counting ones. It later gets the extension, so the
    // frame before it must still be asked and the one after it must not.
    TGIFSubImage& second = addFrame(image, 0, 0, 1, 1);
    image.addFrame(std::make_unique<AskedFrame>(image, lastAsked));
    EXPECT_EQ(image.requiredVersion(), gv87a);
    EXPECT_EQ(lastAsked, 1);

    second.extensions().add(std::make_unique<TGIFCommentExtension>(&second));
    // Both counters are reset because the earlier calls have already raised them; what follows
    // counts a single question to the image.
    firstAsked = 0;
    lastAsked = 0;
    EXPECT_EQ(image.requiredVersion(), gv89a);
    EXPECT_EQ(firstAsked, 1);
    EXPECT_EQ(lastAsked, 0) << "frames after the first 89a frame are not asked";
}

TEST(ModelVersions, BitsPerPixelAndColorResolutionAreTheLargestOfHeaderAndFrames) {
    TGIFImage image;
    EXPECT_EQ(image.bitsPerPixel(), 0);
    EXPECT_EQ(image.colorResolution(), -1);
    EXPECT_EQ(image.header().colorResolution(), -1);

    // Five colours need 3 bits, since 2 bits hold only 4. The colour resolution is one less than
    // the bits, 2 here, which is also why it is -1 where there are no colours.
    for (int i = 0; i < 5; ++i) image.header().colorMap().addColor(rgb(0, 0, static_cast<std::uint8_t>(i)));
    EXPECT_EQ(image.header().bitsPerPixel(), 3);
    EXPECT_EQ(image.header().colorResolution(), 2);
    EXPECT_EQ(image.bitsPerPixel(), 3);
    EXPECT_EQ(image.colorResolution(), 2);

    TGIFSubImage& small = addFrame(image, 0, 0, 1, 1);
    small.colorMap().addColor(rgb(1, 0, 0));
    TGIFSubImage& large = addFrame(image, 0, 0, 1, 1);
    // Twenty colours need 5 bits, more than the 3 of the global table and the 1 of the small
    // frame, so the last two checks of the test must give 5 and 4.
    for (int i = 0; i < 20; ++i) large.colorMap().addColor(rgb(2, 0, static_cast<std::uint8_t>(i)));
    // This frame has no table of its own. It answers 0 and -1 instead of the figures of the global
    // table it would be drawn with.
    const TGIFSubImage& none = addFrame(image, 0, 0, 1, 1);

    EXPECT_EQ(small.bitsPerPixel(), 1);
    EXPECT_EQ(small.colorResolution(), 0);
    EXPECT_EQ(large.bitsPerPixel(), 5);
    EXPECT_EQ(large.colorResolution(), 4);
    EXPECT_EQ(none.bitsPerPixel(), 0);
    EXPECT_EQ(none.colorResolution(), -1);
    EXPECT_EQ(image.bitsPerPixel(), 5);
    EXPECT_EQ(image.colorResolution(), 4);
}

TEST(ModelBackgroundColor, IsTheGlobalColorAtTheBackgroundIndex) {
    TGIFImage image;
    ImageWatch watch(image);
    TGIFGlobalColorMap& colors = image.header().colorMap();
    colors.addColor(rgb(10, 20, 30));
    colors.addColor(rgb(40, 50, 60));

    image.header().backgroundIndex = 1;
    EXPECT_EQ(image.backgroundColor(), rgb(40, 50, 60));
    EXPECT_THAT(watch.warnings, IsEmpty());

    // With two colours the legal indices are 0 and 1, so 2 is the first one past the end. The
    // colour table itself sends the warning.
    image.header().backgroundIndex = 2;
    EXPECT_EQ(image.backgroundColor(), rgb(10, 20, 30)) << "entry 0 stands in for a missing one";
    EXPECT_THAT(watch.warnings, ElementsAre(Warning{&colors, 1, msg::InvalidColorIndex}));
}

TEST(ModelBackgroundColor, WithoutGlobalColorsWarnsThenFails) {
    TGIFImage image;
    ImageWatch watch(image);
    // The index is found to be wrong first, which gives the same warning as with colours present.
    // Then there is no entry 0 to stand in either, so the call has to throw.
    EXPECT_THAT([&] { image.backgroundColor(); }, ThrowsMessage<GIFException>(StrEq(msg::ColorTableEmpty)));
    EXPECT_THAT(watch.warnings, ElementsAre(Warning{&image.header().colorMap(), 1, msg::InvalidColorIndex}));
}

// --- adding frames

TEST(ModelAddFrame, AppendsAnswersTheIndexAndAnnouncesTheChange) {
    std::vector<std::string> log;
    FakePainter painter("draw", log);
    TGIFImage image;
    image.drawPainter = &painter;
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();
    ImageWatch watch(image);

    auto first = std::make_unique<TGIFSubImage>(&image);
    auto second = std::make_unique<TGIFSubImage>(&image);
    // The addresses are noted before the moves, which leave both unique pointers empty. They serve
    // to show that the image stores the very frames given to it and no copies.
    const TGIFSubImage* firstFrame = first.get();
    const TGIFSubImage* secondFrame = second.get();
    EXPECT_EQ(image.addFrame(std::move(first)), 0);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_EQ(image.addFrame(std::move(second)), 1);

    EXPECT_EQ(image.frames().frame(0), firstFrame);
    EXPECT_EQ(image.frames().frame(1), secondFrame);
    EXPECT_FALSE(image.empty());
    EXPECT_THAT(watch.changes, ElementsAre(&image, &image));
    // The second frame stops the painter too, although the first had already released the
    // composite bitmap. The request does not depend on there being a bitmap to release.
    EXPECT_THAT(log, ElementsAre("stop draw", "stop draw"));
    image.drawPainter = nullptr;
}

// Something that is neither a frame nor a picture.
class NotAPicture : public TPersistent {
public:
    // className is the one method this class has to supply to be created; the object exists just
    // to have a type that addFrame must turn away.
    const char* className() const override { return "NotAPicture"; }
};

// A picture that knows no way of becoming a frame.
class FakePicture : public TGraphic {
public:
    // The name matters: it appears in the text of the conversion error that is compared word for
    // word below. The other methods are there because a picture must have them.
    const char* className() const override { return "FakePicture"; }
    int width() const override { return 1; }
    int height() const override { return 1; }
    void setWidth(int) override {}
    void setHeight(int) override {}
    bool empty() const override { return false; }
    void loadFromStream(TStream&) override {}
    void saveToStream(TStream&) override {}
    void draw(TCanvas&, const TRect&) override {}
};

TEST(ModelAddFrame, RefusesWhatIsNotAFrameOfThisImageAndLeavesTheFramesAlone) {
    TGIFImage image;
    TGIFImage other;
    addFrame(image, 0, 0, 1, 1);
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();
    ImageWatch watch(image);
    const NotAPicture notAPicture;

    struct Attempt {
        const char* name;
        // A std::function, because these calls capture the image and other locals, which a plain
        // function pointer could not.
        std::function<void()> call;
    };
    const Attempt attempts[] = {
        {"not a picture", [&] { image.addFrame(notAPicture); }},
        {"no frame", [&] { image.addFrame(std::unique_ptr<TGIFSubImage>()); }},
        {"another image's frame", [&] { image.addFrame(std::make_unique<TGIFSubImage>(&other)); }},
    };
    for (const Attempt& attempt : attempts) {
        // All three attempts end in the same error. The count after each one shows that the frame
        // was refused before it got into the list.
        EXPECT_THAT(attempt.call, ThrowsMessage<GIFException>(StrEq(msg::UnsupportedObjectType))) << attempt.name;
        EXPECT_EQ(image.frames().count(), 1) << attempt.name;
    }
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
}

TEST(ModelAddFrame, AFailedConversionPassesTheErrorOnAndAddsNothing) {
    TGIFImage image;
    ImageWatch watch(image);
    const FakePicture picture;
    // A picture is of a kind that addFrame accepts, so the error comes from turning it into a
    // frame and not from the check of the type. It must arrive unchanged, naming both classes.
    EXPECT_THAT([&] { image.addFrame(picture); },
                ThrowsMessage<EConvertError>(StrEq("Cannot assign a FakePicture to a TGIFSubImage")));
    EXPECT_TRUE(image.empty());
    EXPECT_THAT(watch.changes, IsEmpty());
}

// --- ownership and the owning lists

TEST(ModelOwnership, AFrameDestroyedFromOutsideLeavesItsImageWhichThenLeavesItAlone) {
    // Declared outside the block, because the image writes to it through its frames while it is
    // being destroyed at the end of the block.
    std::vector<TrackedFrame::Death> deaths;
    {
        TGIFImage image;
        for (const char* name : {"a", "b", "c"}) image.addFrame(std::make_unique<TrackedFrame>(image, name, deaths));
        TGIFSubImage* middle = image.frames().frame(1);

        // The frame's destructor takes it off the image's list. Without that the list would keep a
        // dangling pointer and destroy the frame a second time when the image goes.
        delete middle;

        ASSERT_EQ(image.frames().count(), 2);
        EXPECT_EQ(image.frames().indexOf(middle), -1);
        ASSERT_EQ(deaths.size(), 1u);
        EXPECT_EQ(deaths[0].name, "b");
    }
    // Destroying the image afterwards destroys each remaining frame once and never the deleted one again.
    ASSERT_EQ(deaths.size(), 3u);
    EXPECT_EQ(deaths[1], (TrackedFrame::Death{"a", -1, 0}));
    EXPECT_EQ(deaths[2], (TrackedFrame::Death{"c", -1, 0}));
}

TEST(ModelOwnership, AnExtensionDestroyedFromOutsideLeavesItsFrame) {
    int destroyed = 0;
    {
        TGIFImage image;
        TGIFSubImage& frame = addFrame(image, 0, 0, 1, 1);
        frame.extensions().add(std::make_unique<CountedComment>(&frame, destroyed));
        frame.extensions().add(std::make_unique<CountedComment>(&frame, destroyed));
        // Both pointers are taken before anything is deleted, because deleting the first extension
        // moves the other from index 1 to 0.
        TGIFExtension* last = frame.extensions().extension(1);
        TGIFExtension* first = frame.extensions().extension(0);

        delete first;

        EXPECT_EQ(destroyed, 1);
        ASSERT_EQ(frame.extensions().count(), 1);
        EXPECT_EQ(frame.extensions().extension(0), last);
        // The version follows the extensions the frame holds at the moment: one left still means
        // 89a, and when the last is deleted the answer falls back to 87a.
        EXPECT_EQ(frame.requiredVersion(), gv89a);

        delete last;
        EXPECT_EQ(frame.extensions().count(), 0);
        EXPECT_EQ(frame.requiredVersion(), gv87a);
        // A third comment, left in the list on purpose, so that the end of the block shows the
        // frame destroying what it still owns. Two deleted by hand and this one make the final
        // count of 3.
        frame.extensions().add(std::make_unique<CountedComment>(&frame, destroyed));
    }
    EXPECT_EQ(destroyed, 3) << "the frame destroys what its list still holds, once";
}

class ModelList : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c"}) image.addFrame(std::make_unique<TrackedFrame>(image, name, deaths));
        a = image.frames().frame(0);
        b = image.frames().frame(1);
        c = image.frames().frame(2);
    }
    // Collects the frames by iterating, so a check on the result covers the list's iterators as
    // well as its order.
    std::vector<TGIFSubImage*> items() const {
        std::vector<TGIFSubImage*> result;
        for (TGIFSubImage& frame : image.frames()) result.push_back(&frame);
        return result;
    }

    // Must stay above the image: the frames write their records here when the image destroys them
    // at the end of a test.
    std::vector<TrackedFrame::Death> deaths;
    TGIFImage image;
    TGIFSubImage* a = nullptr;
    TGIFSubImage* b = nullptr;
    TGIFSubImage* c = nullptr;
};

TEST_F(ModelList, ItemsKeepTheirOrderAndAreFoundByIdentity) {
    EXPECT_EQ(image.frames().count(), 3);
    EXPECT_EQ(image.frames().item(1), b);
    EXPECT_EQ(image.frames().indexOf(c), 2);
    // This frame was made for the image but not added to it. That it is not found shows that the
    // list compares addresses and does not go by the image a frame belongs to.
    TGIFSubImage stranger(&image);
    EXPECT_EQ(image.frames().indexOf(&stranger), -1);
    EXPECT_EQ(image.frames().indexOf(nullptr), -1);
}

TEST_F(ModelList, ABadIndexRaisesTheListErrorAndChangesNothing) {
    struct Access {
        const char* name;
        void (*call)(TGIFImageList&);
        const char* message;
    };
    // Legal indices are 0 to 2, so -1 and 3 are the nearest bad ones. The message carries the
    // index that was asked for, and frame raises the same error as item.
    const Access accesses[] = {
        {"item(-1)", [](TGIFImageList& list) { list.item(-1); }, "List index out of bounds (-1)"},
        {"item(3)", [](TGIFImageList& list) { list.item(3); }, "List index out of bounds (3)"},
        {"frame(7)", [](TGIFImageList& list) { list.frame(7); }, "List index out of bounds (7)"},
        {"deleteAt(-1)", [](TGIFImageList& list) { list.deleteAt(-1); }, "List index out of bounds (-1)"},
        {"deleteAt(3)", [](TGIFImageList& list) { list.deleteAt(3); }, "List index out of bounds (3)"},
    };
    for (const Access& access : accesses)
        EXPECT_THAT([&] { access.call(image.frames()); }, ThrowsMessage<EListError>(StrEq(access.message)))
            << access.name;
    EXPECT_THAT(items(), ElementsAre(a, b, c));
    EXPECT_THAT(deaths, IsEmpty());
}

TEST_F(ModelList, DeleteAtTakesTheItemOutThenDestroysIt) {
    image.frames().deleteAt(1);
    EXPECT_THAT(items(), ElementsAre(a, c));
    // The record shows the order of the two steps: when the frame died it was no longer in the
    // list, which held two frames. A destructor that looked at the list could not find itself
    // there.
    EXPECT_THAT(deaths, ElementsAre(TrackedFrame::Death{"b", -1, 2}));
}

TEST_F(ModelList, RemoveHandsTheItemOverWithoutDestroyingIt) {
    // The answer is the index the item had. From here on the frame belongs to the caller, who has
    // to destroy it.
    EXPECT_EQ(image.frames().remove(b), 1);
    EXPECT_THAT(items(), ElementsAre(a, c));
    EXPECT_THAT(deaths, IsEmpty());
    EXPECT_EQ(image.frames().remove(b), -1) << "removing an absent item is harmless";

    // Takes over the ownership that remove gave up. The frame is destroyed while the image is
    // still alive, because its destructor asks the image for its list.
    std::unique_ptr<TGIFSubImage> taken(b);
    taken.reset();
    EXPECT_THAT(deaths, ElementsAre(TrackedFrame::Death{"b", -1, 2}));
    EXPECT_THAT(items(), ElementsAre(a, c));
}

TEST_F(ModelList, ClearEmptiesTheListThenDestroysFromTheFirst) {
    image.frames().clear();
    EXPECT_EQ(image.frames().count(), 0);
    EXPECT_THAT(deaths, ElementsAre(TrackedFrame::Death{"a", -1, 0}, TrackedFrame::Death{"b", -1, 0},
                                    TrackedFrame::Death{"c", -1, 0}));
}

// --- warnings

TEST(ModelWarnings, ReachTheHandlerWithTheirSenderSeverityAndText) {
    TGIFImage image;
    TGIFSubImage& frame = addFrame(image, 0, 0, 1, 1);
    // Both colour tables get one entry, since an empty table would throw after its warning and end
    // the test. With an entry the bad index 5 or -1 is answered by entry 0.
    frame.colorMap().addColor(rgb(1, 2, 3));
    image.header().colorMap().addColor(rgb(4, 5, 6));
    ImageWatch watch(image);

    struct Source {
        const char* name;
        std::function<void()> raise;
        const TObject* sender;
        const char* text;
    };
    // clang-format off
    const Source sources[] = {
        {"frame", [&] { frame.reportWarning(1, msg::UnknownBlockType); }, &frame, msg::UnknownBlockType},
        {"header", [&] { image.header().reportWarning(1, msg::InvalidTrailer); }, &image.header(),
         msg::InvalidTrailer},
        {"frame list", [&] { image.frames().reportWarning(1, msg::ImageExceedsScreen); }, &image.frames(),
         msg::ImageExceedsScreen},
        {"extension list", [&] { frame.extensions().reportWarning(1, msg::InvalidExtensionIntroducer); },
         &frame.extensions(), msg::InvalidExtensionIntroducer},
        {"global colours", [&] { image.header().colorMap().colorAt(5); }, &image.header().colorMap(),
         msg::InvalidColorIndex},
        {"local colours", [&] { frame.colorMap().colorAt(-1); }, &frame.colorMap(), msg::InvalidColorIndex},
    };
    // clang-format on
    for (const Source& source : sources) {
        // Emptied for each source, so that the check after it allows exactly the one warning from
        // this round.
        watch.warnings.clear();
        source.raise();
        EXPECT_THAT(watch.warnings, ElementsAre(Warning{source.sender, 1, source.text})) << source.name;
    }
}

TEST(ModelWarnings, WithoutAHandlerTheyVanishAndTheOperationGoesOn) {
    TGIFImage image;
    image.setWidth(10);
    image.setHeight(10);
    TGIFSubImage& frame = addFrame(image, 0, 0, 0, 0);
    // The edges are 15 on a screen of 10, which would give three warnings. With no handler set the
    // call must neither fail nor stop halfway, and the image still grows.
    frame.setFrameBounds(5, 5, 10, 10);
    EXPECT_EQ(image.width(), 15);
    EXPECT_EQ(image.height(), 15);

    image.header().colorMap().addColor(rgb(7, 8, 9));
    // Index 3 is past the single entry, so entry 0 is given back just as it is when somebody
    // listens.
    EXPECT_EQ(image.header().colorMap().colorAt(3), rgb(7, 8, 9));

    ImageWatch watch(image);
    image.header().colorMap().colorAt(4);
    EXPECT_THAT(watch.warnings, ElementsAre(Warning{&image.header().colorMap(), 1, msg::InvalidColorIndex}))
        << "a handler set later receives its own warnings and nothing from before";
}

// --- the image palette and a frame's palette

class ModelImagePalette : public ::testing::Test {
protected:
    // The painter is set so that the log can show whether a change of palette interrupts a running
    // draw. It is taken out again after the test, because the fake does not clear the field
    // itself.
    void SetUp() override { image.drawPainter = &painter; }
    void TearDown() override { image.drawPainter = nullptr; }

    std::vector<std::string> log;
    FakePainter painter{"draw", log};
    TGIFImage image;
};

TEST_F(ModelImagePalette, NoneForNoneDoesNothing) {
    // The bitmap has a palette of its own, which differs from the none being set. It survives
    // because nothing changes on the image, so the bitmap's palette does not come into question.
    image.drawing.compositeBitmap = bitmapWith(makePalette());
    ImageWatch watch(image);
    image.setPalette(nullptr);
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_FALSE(image.paletteModified());
}

TEST_F(ModelImagePalette, TheSamePaletteChangesNothing) {
    image.setPalette(makePalette());
    // A plain pointer for comparing; the image still owns the palette.
    TPalette* cached = image.drawing.globalPalette.get();
    image.drawing.compositeBitmap = bitmapWith(makePalette());
    const long palettes = TPalette::liveCount();
    ImageWatch watch(image);

    // The argument holds the very palette the image already owns. The setter has to notice this
    // and let the argument go without deleting, or the cache would be left dangling. The live
    // count and the colour read back below show that the palette is still there.
    image.setPalette(PalettePtr(cached));

    EXPECT_EQ(image.drawing.globalPalette.get(), cached);
    EXPECT_EQ(TPalette::liveCount(), palettes);
    EXPECT_EQ(image.drawing.globalPalette->entries()[0].red, 10) << "the cached palette is still alive";
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(ModelImagePalette, ANewPaletteDeletesTheOldOne) {
    const long palettes = TPalette::liveCount();
    image.setPalette(makePalette(1));
    // One more than at the start after the first palette, still one more after it is replaced, and
    // back to the start after none is set: the image holds one palette at a time and deletes the
    // one it gives up.
    EXPECT_EQ(TPalette::liveCount(), palettes + 1);
    PalettePtr replacement = makePalette(2);
    TPalette* newOne = replacement.get();

    image.setPalette(std::move(replacement));

    EXPECT_EQ(image.drawing.globalPalette.get(), newOne);
    EXPECT_EQ(TPalette::liveCount(), palettes + 1);
    image.setPalette(nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes);
}

TEST_F(ModelImagePalette, ACompositeBitmapWithAnotherPaletteIsReleasedAndThePaletteChangeSignalled) {
    image.drawing.compositeBitmap = bitmapWith(makePalette());
    ImageWatch watch(image);

    // The new palette has the same colours as the bitmap's but is another object, and that is
    // enough to release the bitmap. The draw is stopped, the change of palette is marked and one
    // notification goes out.
    image.setPalette(makePalette());

    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_TRUE(image.paletteModified());
    EXPECT_THAT(watch.changes, ElementsAre(&image));
    EXPECT_THAT(log, ElementsAre("stop draw"));
}

TEST_F(ModelImagePalette, ACompositeBitmapWithoutPaletteSurvivesDroppingTheImagePalette) {
    image.setPalette(makePalette());
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();
    ImageWatch watch(image);

    // The bitmap has no palette and the image is about to have none, so the two agree and the
    // bitmap may stay. Nothing it shows has changed, so nothing is signalled.
    image.setPalette(nullptr);

    EXPECT_EQ(image.drawing.globalPalette, nullptr);
    EXPECT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_FALSE(image.paletteModified());
    EXPECT_THAT(watch.changes, IsEmpty());
}

TEST_F(ModelImagePalette, WithoutCompositeBitmapNothingIsSignalled) {
    ImageWatch watch(image);
    // The palette is stored, but with no bitmap made from an older one there is nothing to replace
    // and nobody to tell.
    image.setPalette(makePalette());
    EXPECT_NE(image.drawing.globalPalette, nullptr);
    EXPECT_FALSE(image.paletteModified());
    EXPECT_THAT(watch.changes, IsEmpty());
    EXPECT_THAT(log, IsEmpty());
}

class ModelFramePalette : public ::testing::Test {
protected:
    TGIFImage image;
    // Initialised after the image because it is declared after it; the other way round the frame
    // would be added to an image that does not exist yet.
    TGIFSubImage& frame = addFrame(image, 0, 0, 2, 2);
};

TEST_F(ModelFramePalette, ABitmapWithAnotherPaletteIsReleasedTheMaskKeptAndTheImageTold) {
    frame.drawing.bitmap = bitmapWith(makePalette());
    frame.drawing.mask = std::make_unique<TBitmap>();
    frame.drawing.needMask = false;
    ImageWatch watch(image);

    frame.setLocalPalette(makePalette());

    EXPECT_NE(frame.drawing.localPalette, nullptr);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_NE(frame.drawing.mask, nullptr);
    EXPECT_FALSE(frame.drawing.needMask);
    EXPECT_TRUE(image.paletteModified());
    // The sender is the frame, though the notification arrives through the image's handler. A
    // change of the image's own palette names the image instead.
    EXPECT_THAT(watch.changes, ElementsAre(&frame));
}

TEST_F(ModelFramePalette, TheSamePaletteChangesNothing) {
    frame.setLocalPalette(makePalette());
    TPalette* cached = frame.drawing.localPalette.get();
    frame.drawing.bitmap = bitmapWith(makePalette());
    const long palettes = TPalette::liveCount();
    ImageWatch watch(image);

    // The same handover as for the image: the argument owns the palette that is already cached,
    // and the setter must give it up without deleting it.
    frame.setLocalPalette(PalettePtr(cached));

    EXPECT_EQ(frame.drawing.localPalette.get(), cached);
    EXPECT_EQ(TPalette::liveCount(), palettes);
    EXPECT_EQ(frame.drawing.localPalette->entries()[0].red, 10) << "the cached palette is still alive";
    EXPECT_NE(frame.drawing.bitmap, nullptr);
    EXPECT_THAT(watch.changes, IsEmpty());
}

TEST_F(ModelFramePalette, ANewPaletteDeletesTheOldOne) {
    const long palettes = TPalette::liveCount();
    frame.setLocalPalette(makePalette(1));
    frame.setLocalPalette(makePalette(2));
    // Two palettes were made and one is left. The red value 2 confirms that the newer one was
    // kept.
    EXPECT_EQ(TPalette::liveCount(), palettes + 1);
    EXPECT_EQ(frame.drawing.localPalette->entries()[0].red, 2);
    frame.setLocalPalette(nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes);
}

TEST_F(ModelFramePalette, ABitmapWithoutPaletteStaysAndNothingIsSignalled) {
    frame.setLocalPalette(makePalette());
    frame.drawing.bitmap = std::make_unique<TBitmap>();
    ImageWatch watch(image);

    frame.setLocalPalette(nullptr);

    EXPECT_EQ(frame.drawing.localPalette, nullptr);
    EXPECT_NE(frame.drawing.bitmap, nullptr);
    EXPECT_FALSE(image.paletteModified());
    EXPECT_THAT(watch.changes, IsEmpty());
}

TEST(ModelFramePaletteAlone, AFrameWithoutImageStillDropsItsBitmap) {
    TGIFSubImage frame(nullptr);
    frame.drawing.bitmap = bitmapWith(makePalette());
    // There is no image to mark or to notify here, so the setter has to do its work on the frame
    // without relying on one.
    frame.setLocalPalette(makePalette());
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_NE(frame.drawing.localPalette, nullptr);
}

// --- the painters of an image

TEST(ModelPainters, HaltAllPaintersStopsEveryListedPainterFromTheLast) {
    std::vector<std::string> log;
    FakePainter first("first", log), second("second", log), third("third", log);
    TGIFImage image;
    // The list holds plain pointers and does not own the painters, which live in the test. They
    // were added in the order first, second, third, so the log has to show them reversed.
    for (TGIFPainterControl* painter : {&first, &second, &third}) image.painterList.add(painter);
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();

    image.haltAllPainters();

    EXPECT_THAT(log, ElementsAre("stop third", "stop second", "stop first"));
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    // Painters without a thread end when control returns to them; the image does not wait for them.
    EXPECT_EQ(image.painterList.count(), 3u);
    // The fakes do not leave the list by themselves. Taken out here, they are not stopped again or
    // told to forget the image when it is destroyed.
    for (TGIFPainterControl* painter : {&first, &second, &third}) image.painterList.remove(painter);
}

TEST(ModelPainters, ReleasingTheCompositeBitmapAsksTheDrawPainterToStopWithoutWaiting) {
    std::vector<std::string> log;
    FakePainter draw("draw", log);
    TGIFImage image;
    image.drawPainter = &draw;
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();

    image.releaseCompositeBitmap();

    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(log, ElementsAre("stop draw"));
    EXPECT_EQ(image.drawPainter, &draw) << "the painter clears the field itself when it leaves";
    image.drawPainter = nullptr;

    // The second round has no draw painter. The bitmap must go all the same, and the log must
    // still hold just the one request from before.
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();
    image.releaseCompositeBitmap();
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_THAT(log, ElementsAre("stop draw"));
}

TEST(ModelPainters, ClearingStopsThePaintersFirst) {
    std::vector<std::string> log;
    FakePainter painter("listed", log);
    TGIFImage image;
    image.painterList.add(&painter);
    addFrame(image, 0, 0, 1, 1);

    image.clear();

    ASSERT_FALSE(log.empty());
    // Only the first entry is looked at, because clearing may ask the same painter more than once.
    EXPECT_EQ(log.front(), "stop listed");
    EXPECT_TRUE(image.empty());
    image.painterList.remove(&painter);
}

TEST(ModelPainters, PaintersStillListedAtDestructionAreStoppedThenToldToForgetTheImage) {
    std::vector<std::string> log;
    // The painters are declared outside the block so that they outlive the image, which speaks to
    // them while it is being destroyed.
    FakePainter first("first", log), second("second", log);
    {
        TGIFImage image;
        image.painterList.add(&first);
        image.painterList.add(&second);
    }
    ASSERT_GE(log.size(), 4u);
    // Two passes: all painters are asked to stop, from the last to the first, and only then are
    // they told to forget the image, from the first on. Later entries are allowed, but the counts
    // below insist on one forget for each painter.
    EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + 4),
                ElementsAre("stop second", "stop first", "forget first", "forget second"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "forget first"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "forget second"), 1);
}

// A painter with a worker thread. Asked to stop, the worker leaves the image's painter list from a call
// it hands to the main thread, as a real painter detaches.
class ThreadedPainter : public TGIFPainterControl {
public:
    explicit ThreadedPainter(TGIFImage& image) : image_(image) {
        // Listed before the thread starts, so the worker cannot try to leave a list it has not
        // joined yet.
        image_.painterList.add(this);
        worker_ = std::thread([this] {
            // The worker sleeps here until the first request to stop. A request that comes before
            // it gets this far is not lost, because the promise keeps its value.
            stopRequested_.get_future().wait();
            // The worker blocks until the main thread has run this call. An image that waits for
            // its painters on the main thread must therefore go on running such calls, or the two
            // would wait for each other without end.
            synchronize([this] {
                unlistedOnMainThread = isMainThread();
                image_.painterList.remove(this);
            });
        });
    }
    // The join returns only after a stop was requested and the worker has left the list. Each test
    // therefore has to halt the painters or destroy the image before its painter goes out of
    // scope.
    ~ThreadedPainter() override { worker_.join(); }

    void requestStop() override {
        ++stopRequests;
        // The flag lets just the first request through. The image may ask several times, and
        // setting a promise a second time throws.
        if (!stopping_.exchange(true)) stopRequested_.set_value();
    }
    bool hasThread() const override { return true; }
    void forgetImage() override { ++forgotten; }

    // Atomic so that requests can be counted from whichever thread they come. The two fields below
    // are plain, as they are written and read on the main thread.
    std::atomic<int> stopRequests{0};
    int forgotten = 0;
    bool unlistedOnMainThread = false;

private:
    TGIFImage& image_;
    std::atomic<bool> stopping_{false};
    std::promise<void> stopRequested_;
    // Declared last and started in the constructor's body, so the flag and the promise the worker
    // uses exist before it runs.
    std::thread worker_;
};

TEST(ModelPainters, HaltAllPaintersWaitsUntilAThreadedPainterHasLeft) {
    TGIFImage image;
    ThreadedPainter painter(image);

    image.haltAllPainters();

    EXPECT_EQ(image.painterList.count(), 0u);
    EXPECT_TRUE(painter.unlistedOnMainThread);
    // At least one, since the number of times a waiting image repeats its request is left open.
    EXPECT_GE(painter.stopRequests.load(), 1);
}

TEST(ModelPainters, DestructionWaitsForAThreadedPainterAndDoesNotTellItToForget) {
    auto image = std::make_unique<TGIFImage>();
    ThreadedPainter painter(*image);

    // Returns only when the painter has gone from the list. After that the painter still holds a
    // reference to the image but no longer uses it.
    image.reset();

    EXPECT_TRUE(painter.unlistedOnMainThread);
    // The painter had left by itself before the image came to telling the remaining ones, so it
    // must not hear of it, unlike the painters without a thread above.
    EXPECT_EQ(painter.forgotten, 0);
}

// --- the engine's start-up and shut-down

// Leaves the engine, the screen depth and the picture registry as they were found.
class ModelEngine : public ::testing::Test {
protected:
    void TearDown() override {
        // Several tests have already shut the engine down when this runs, so shutting down twice
        // in a row has to be harmless.
        shutDownGIFEngine();
        overrideScreenColorDepth(0);
        gifEngine().paletteDisplay = savedPaletteDisplay;
    }
    // Read when the fixture is built, before the test body starts the engine and may change it.
    bool savedPaletteDisplay = gifEngine().paletteDisplay;
};

TEST_F(ModelEngine, StartUpRegistersTheFileExtensionAndTheClipboardFormat) {
    startUpGIFEngine();

    const TPictureFormat* format = findFileFormat("GIF");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->description, "GIF Image");
    // The same entry is found with a leading dot and in lower case, so a file name's extension can
    // be passed as it stands.
    EXPECT_EQ(findFileFormat(".gif"), format);
    // The factory gives a picture through its base class, and the cast confirms that it really is
    // a GIF image. The caller owns it.
    const std::unique_ptr<TGraphic> made = format->factory();
    EXPECT_NE(dynamic_cast<TGIFImage*>(made.get()), nullptr);

    const unsigned clipboardFormat = gifEngine().gifClipboardFormat;
    // Registering a name that is already known must answer the same number, so the engine and
    // another user of the name agree on the format.
    EXPECT_EQ(clipboardFormat, registerClipboardFormat("GIF Image"));
    EXPECT_EQ(clipboardFormatReader(clipboardFormat), format->classKey);
}

TEST_F(ModelEngine, ShutDownWithdrawsTheRegistrations) {
    startUpGIFEngine();
    // The number is taken while the engine is up, to ask afterwards whether a reader is still
    // registered for it.
    const unsigned clipboardFormat = gifEngine().gifClipboardFormat;

    shutDownGIFEngine();

    EXPECT_EQ(findFileFormat("GIF"), nullptr);
    EXPECT_EQ(clipboardFormatReader(clipboardFormat), "");
}

TEST_F(ModelEngine, ShutDownFreesTheExtensionRegistries) {
    startUpGIFEngine();
    constexpr std::uint8_t unusedLabel = 0x42;
    // Eleven bytes, as an application extension has them: eight for the identifier and three for
    // the authentication code. The lookup compares them as a whole.
    const TGIFApplicationIdentifier ident{'T', 'A', 'R', 'V', 'O', 'T', 'S', 'T', '1', '.', '0'};
    extensionRegistry().add(TGIFCommentExtension::kind(), unusedLabel);
    appExtensionRegistry().add(TGIFUnknownAppExtension::kind(), ident);
    // The entries must be present before the shut-down, otherwise finding nothing afterwards would
    // prove nothing.
    ASSERT_EQ(extensionRegistry().find(unusedLabel), &TGIFCommentExtension::kind());
    ASSERT_EQ(appExtensionRegistry().find(ident), &TGIFUnknownAppExtension::kind());

    shutDownGIFEngine();

    // Used again, they are made afresh with their built-in entries only.
    EXPECT_EQ(extensionRegistry().find(unusedLabel), nullptr);
    EXPECT_EQ(appExtensionRegistry().find(ident), nullptr);
    EXPECT_EQ(extensionRegistry().find(TGIFCommentExtension::Label), &TGIFCommentExtension::kind());
}

TEST_F(ModelEngine, PaletteDisplayMeansEightBitsOrFewer) {
    struct Case {
        int depth;
        bool paletteDisplay;
    };
    // The limit lies between 8 and 15, the nearest depths on either side of it that the table
    // holds.
    for (const Case& c : {Case{1, true}, Case{4, true}, Case{8, true}, Case{15, false}, Case{16, false},
                          Case{24, false}, Case{32, false}}) {
        // The depth is overridden before the start-up because that is when the engine looks at it.
        // The shut-down at the end of each round makes the next start-up look again.
        overrideScreenColorDepth(c.depth);
        startUpGIFEngine();
        EXPECT_EQ(gifEngine().paletteDisplay, c.paletteDisplay) << c.depth << " bits";
        shutDownGIFEngine();
    }
}

// --- the shared routines

TEST(ModelRoutines, BitsForColorsIsTheSmallestDepthThatHoldsThem) {
    // The edges are on both sides of a power of two: 16 colours fit 4 bits and 17 need 5. No
    // colours need no bits, while a single colour still gets 1 although it has nothing to tell
    // apart.
    struct Case {
        int colors;
        int bits;
    };
    const Case cases[] = {{0, 0}, {1, 1},  {2, 1},  {3, 2},   {4, 2},   {5, 3},   {8, 3},
                          {9, 4}, {16, 4}, {17, 5}, {128, 7}, {129, 8}, {255, 8}, {256, 8}};
    for (const Case& c : cases) EXPECT_EQ(bitsForColors(c.colors), c.bits) << c.colors << " colours";
}

TEST(ModelRoutines, MulDivRoundsHalvesAwayFromZero) {
    // The square of this is about 4.6e18, beyond 32 bits but within a signed 64-bit product, so
    // dividing by the same number has to give it back unharmed.
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        std::int32_t a, b, c;
        std::int32_t expected;
    };
    // The result is a times b divided by c. 10 * 3 / 4 is 7.5 and gives 8, and with -10 it gives
    // -8, so halves go away from zero. A divisor of zero answers -1, even for a zero product. The
    // last row comes to 99.99999995 and rounds to 100.
    const Case cases[] = {
        {"exact", 6, 4, 3, 8},
        {"below half", 7, 1, 3, 2},
        {"above half", 8, 1, 3, 3},
        {"half up", 5, 1, 2, 3},
        {"half of a negative product", -5, 1, 2, -3},
        {"half with a negative divisor", 5, 1, -2, -3},
        {"half with both negative", -5, 1, -2, 3},
        {"7.5", 10, 3, 4, 8},
        {"-7.5", -10, 3, 4, -8},
        {"-2.33", -7, 1, 3, -2},
        {"-2.67", -8, 1, 3, -3},
        {"zero product", 0, 99, 7, 0},
        {"no divisor", 5, 5, 0, -1},
        {"no divisor, zero product", 0, 0, 0, -1},
        {"product beyond 32 bits", 100000, 300000, 1000, 30000000},
        {"largest values", big, big, big, big},
        {"negative product beyond 32 bits", -2000000000, 3, 4, -1500000000},
        {"percent of a big count", 1999999999, 100, 2000000000, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.name;
}

TEST(ModelRoutines, WebPaletteIsTheSixLevelColorCube) {
    const long palettes = TPalette::liveCount();
    PalettePtr palette = webPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes + 1) << "a new palette for the caller";
    EXPECT_EQ(palette->version(), 0x300);
    ASSERT_EQ(palette->entryCount(), 216);
    // Red changes slowest and blue fastest, and the levels are 51 apart so that the sixth is 5 *
    // 51 = 255. Red 1, green 2, blue 3 is entry 36 + 12 + 3 = 51 and has the colour 51, 102, 153.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const TPaletteEntry expected{static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                             static_cast<std::uint8_t>(51 * b), 0};
                EXPECT_EQ(palette->entries()[static_cast<std::size_t>(36 * r + 6 * g + b)], expected)
                    << r << "," << g << "," << b;
            }
}

TEST(ModelRoutines, ReadExactInsistsOnEveryByte) {
    TMemoryStream stream(std::vector<std::uint8_t>{1, 2, 3});
    std::uint8_t buffer[4] = {};
    // Three bytes are there and four are asked for, which must be an error and not a short read
    // that goes unnoticed.
    EXPECT_THAT([&] { readExact(stream, buffer, 4); }, ThrowsMessage<EInvalidGraphic>(StrEq(msg::PrematureEndOfData)));

    // The position is set explicitly, since the failed read may have moved it.
    stream.setPosition(0);
    readExact(stream, buffer, 3);
    // The fourth byte of the buffer was not asked for and keeps its zero.
    EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 0));
    std::uint8_t byte = 0;
    // The reader of single bytes answers false at the end where readExact throws, so a caller can
    // use it to test for the end of the data.
    EXPECT_FALSE(readByte(stream, byte)) << "the stream has ended";
    stream.setPosition(1);
    EXPECT_TRUE(readByte(stream, byte));
    EXPECT_EQ(byte, 2);
}

TEST(ModelRoutines, CheckGDIPassesValuesAndTurnsZeroIntoAnOutOfResourcesError) {
    EXPECT_EQ(checkGDI(42), 42);
    // A number and a pointer both go through, since handles come in either form; the value is
    // handed back so that the check can wrap the call that made it.
    int handle = 0;
    EXPECT_EQ(checkGDI(&handle), &handle);

    // Cleared first, because the text of the error depends on errno and a code left by an earlier
    // call would change it. Zero gives the general text, and a real code gives the system's text
    // for it.
    errno = 0;
    EXPECT_THAT([] { checkGDI(0); }, ThrowsMessage<EOutOfResources>(StrEq("Out of system resources")));
    errno = ENOMEM;
    EXPECT_THAT([] { checkGDI(0); }, ThrowsMessage<EOutOfResources>(StrEq(systemErrorText(ENOMEM))));
}

}  // namespace
}  // namespace tarvo
