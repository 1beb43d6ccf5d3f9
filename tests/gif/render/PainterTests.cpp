// Painters: how the image's draw starts, shows and stops them, what they compose with each disposal
// method, how many passes they play, their notifications, waits and errors. Every case runs threads;
// CI runs them under ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "gif/Extensions.h"
#include "gif/render/DrawingEntry.h"
#include "gif/render/Painter.h"
#include "platform/core/ApplicationError.h"
#include "platform/core/Exceptions.h"
#include "platform/core/MessageQueue.h"
#include "platform/graphics/Canvas.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// Colours 0..4 of every test GIF; '.' is the grey the target canvas starts with.
const std::vector<Rgb> palette{{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {255, 255, 255}};
// Position i names palette entry i. W stands for index 4, so it appears in a picture just where
// transparent pixels were drawn as a colour.
constexpr char letters[] = "RBGYW";

// The defaults give a red 4 x 1 frame that covers the default screen, is kept and lasts one delay
// unit. Designated initializers must name the fields in the order declared here, so moving a field
// breaks the frame lists below.
struct Frame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint8_t color = 0;  // every pixel, except those listed as holes
    std::uint8_t disposal = 1;
    std::optional<std::uint8_t> laterDisposal{};  // a second graphic control after the first, with this disposal
    std::uint16_t delay = 1;
    std::uint16_t width = 4;
    std::uint16_t height = 1;
    // Numbers count within the frame, row by row from 0: in a frame 4 wide, hole 6 is column 2 of
    // row 1, wherever the frame lies on the screen.
    std::vector<int> holes{};  // pixels of index 4, the transparent one
    bool graphicControl = true;
    std::optional<std::uint16_t> loops{};  // a looping extension ahead of this frame
};

// A GIF of a 4 x 1 screen (unless said otherwise) with the five colours and transparent index 4.
Bytes animation(const std::vector<Frame>& frames, std::uint16_t width = 4, std::uint16_t height = 1) {
    GifBuilder gif;
    // Background index 3 is yellow, the colour that restored areas take when the image is played
    // without transparency.
    gif.header().screen(width, height, {.backgroundIndex = 3}).globalColors(palette);
    for (const Frame& frame : frames) {
        // The extension is written before the frame's own controls, so it belongs to this frame;
        // later passes start at the frame that carries it.
        if (frame.loops) gif.netscapeLoop(*frame.loops);
        if (frame.graphicControl)
            gif.graphicControl({.disposal = frame.disposal, .delay = frame.delay, .transparentIndex = 4});
        // Written after the first control and before the image, so the frame has two controls and
        // the later one decides its disposal.
        if (frame.laterDisposal)
            gif.graphicControl({.disposal = *frame.laterDisposal, .delay = frame.delay, .transparentIndex = 4});
        // The frame's colour fills it first and the holes are overwritten afterwards, so a hole
        // wins whatever the colour is.
        Bytes pixels(std::size_t(frame.width) * frame.height, frame.color);
        for (int hole : frame.holes) pixels[std::size_t(hole)] = 4;
        gif.image(frame.left, frame.top, frame.width, frame.height).pixels(pixels);
    }
    return gif.trailer().bytes();
}

// Rows are joined by '/' with none at the end, so a picture has width + 1 characters per row
// except the last, and pixel (x, y) is found at y * (width + 1) + x.
std::string pictureOf(const TBitmap& bitmap) {
    std::map<TColor, char> names{{grey, '.'}};
    for (std::size_t i = 0; i < palette.size(); ++i) names[colorOf(palette[i])] = letters[i];
    std::string picture;
    for (int y = 0; y < bitmap.height(); ++y) {
        if (y > 0) picture += '/';
        for (int x = 0; x < bitmap.width(); ++x) {
            const auto found = names.find(bitmap.pixelColor(x, y));
            picture += found == names.end() ? '?' : found->second;
        }
    }
    return picture;
}

// Runs the calls the painters hand to the main thread until the condition holds; fails after 20 s.
template <typename Condition>
bool pumpUntil(Condition&& done) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline, so one that already holds returns true without running any call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        checkSynchronize(5);
    }
    return true;
}

// Both have to be gone: drawPainter is the one the draw calls look at, while the list holds the
// painters still attached to the image.
bool playedToTheEnd(TGIFImage& image) {
    return pumpUntil([&] { return image.drawPainter == nullptr && image.painterList.count() == 0; });
}

// An image ready to play without waits, recording the composition after every frame.
struct Player {
    TGIFImage image;
    std::unique_ptr<TBitmap> target;
    std::vector<std::string> composed;
    std::vector<int> paintedFrames;

    // The default flags leave out pfRepeat, so a player makes one pass even when a frame carries a
    // loop count. Cases about later passes hand in their own flags.
    explicit Player(const Bytes& bytes, TGIFPaintFlags flags = pfThreaded | pfTransparent | pfAnimate) {
        loadGif(image, bytes);
        image.paintFlags = flags;
        image.animationSpeed = -1;
        // The handler captures this, so a Player has to stay where it was constructed. It also
        // reads the composite bitmap, which direct painting does not create; the tests with
        // pfDirect set up their own handler.
        image.afterFrameHandler = [this](TGIFPainter& painter) {
            paintedFrames.push_back(painter.currentFrame());
            composed.push_back(pictureOf(*image.drawing.compositeBitmap));
        };
        target = greyCanvas(image.width(), image.height());
    }

    // ASSERT_TRUE in here leaves just this function: after a timeout the calling test goes on and
    // its own comparisons fail as well.
    void play() {
        image.draw(target->canvas(), {0, 0, image.width(), image.height()});
        ASSERT_TRUE(playedToTheEnd(image));
    }
};

// --- what a program reaches of a painter: the notifications' accessors and setters, start and stop; its
// run, its paints and its fields are its own (checked here as the compiler sees a program's code)

template <class Painter>
concept RunsFromOutside = requires(Painter& painter) {
    // The painter's type is a template parameter, so a member that cannot be reached makes the
    // concept false instead of stopping the compilation. That is what allows the checks below to
    // assert that something is not callable.
    painter.run();
};
template <class Painter>
concept PaintsFromOutside = requires(Painter& painter, TGIFSubImage& frame) {
    painter.paintFrame(frame);
};
template <class Painter>
concept WritesItsFieldsFromOutside = requires(Painter& painter) {
    painter.image = nullptr;
    painter.targetRect = TRect{};
};
template <class Painter>
concept DetachesFromOutside = requires(Painter& painter) {
    painter.detach();
};
template <class Painter>
concept ServesNotifications = requires(Painter& painter, const Painter& seen) {
    // The accessors are called through a const reference, so they must stay const members, while
    // the setters and the stop request need the painter itself.
    seen.currentFrame();
    painter.setCurrentFrame(0);
    painter.setSpeed(100);
    seen.lastComputedWaitMs();
    seen.lastPaintAreas();
    seen.hasPainted();
    seen.restingWithoutFrames();
    painter.requestStop();
};
// These are decided at compile time. A concept is false for a missing name as well as for a
// private one, so a renamed member has to be renamed in its concept too, or the assertion no
// longer checks access.
static_assert(!RunsFromOutside<TGIFPainter>);
static_assert(!PaintsFromOutside<TGIFPainter>);
static_assert(!WritesItsFieldsFromOutside<TGIFPainter>);
static_assert(!DetachesFromOutside<TGIFPainter>);
static_assert(ServesNotifications<TGIFPainter>);

// --- the drawing entry

TEST(DrawingEntry, AOneFrameGifIsDrawnDirectlyWithoutPainterOrComposition) {
    TGIFImage image;
    loadGif(image, animation({{.color = 1}}));
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(pictureOf(*target), "BBBB");
    // No composition is created, since a single frame has nothing to be composed with; the canvas
    // already holds the result when the call returns.
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_EQ(image.painterList.count(), 0u);
}

TEST(DrawingEntry, WithoutAnimationTheForcedFrameOrFrameZeroIsDrawn) {
    TGIFImage image;
    loadGif(image, animation({{.color = 0}, {.color = 1}, {.color = 2}, {.color = 3}, {.color = 4, .holes = {}}}));
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfAnimate);
    // Index 2 exists and is shown. Index 7 lies past the five frames and -1 forces nothing, so
    // both give frame 0.
    for (const auto& [forced, picture] :
         std::vector<std::pair<int, std::string>>{{2, "GGGG"}, {7, "RRRR"}, {-1, "RRRR"}}) {
        image.forcedFrame = forced;
        auto target = greyCanvas(4, 1);
        image.draw(target->canvas(), {0, 0, 4, 1});
        EXPECT_EQ(pictureOf(*target), picture) << "forced frame " << forced;
        EXPECT_EQ(image.painterList.count(), 0u);
    }
}

TEST(DrawingEntry, TheFirstDrawReturnsWithTheFirstFrameComposedAndLaterDrawsStartNoOtherPainter) {
    TGIFImage image;
    // Delays of 100 hundredths keep frame 0 on show for a second, long enough for the later draws
    // to find the same composition.
    loadGif(image, animation({{.color = 0, .delay = 100}, {.color = 1, .delay = 100}, {.color = 2}}));
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(pictureOf(*target), "RRRR") << "the first frame, drawn by the first call";
    ASSERT_NE(image.drawPainter, nullptr);
    TGIFPainterControl* painter = image.drawPainter;
    for (int i = 0; i < 3; ++i) {
        // The canvas has twice the width and height of the first. The draw stretches the
        // composition onto it, and the new size is no reason to start over.
        auto again = greyCanvas(8, 2);
        image.draw(again->canvas(), {0, 0, 8, 2});
        EXPECT_EQ(pictureOf(*again), "RRRRRRRR/RRRRRRRR") << "the composition, stretched";
    }
    EXPECT_EQ(image.drawPainter, painter);
    EXPECT_EQ(image.painterList.count(), 1u);
}

TEST(DrawingEntry, AnEndedAnimationKeepsShowingItsLastComposition) {
    Player player(animation({{.color = 0}, {.color = 1, .width = 2}}));
    player.play();
    // Frame 1 covers the left two pixels of the kept frame 0, which gives BBRR. The fresh canvas
    // gets it from the composition, as the painter is gone by now.
    auto again = greyCanvas(4, 1);
    player.image.draw(again->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(pictureOf(*again), "BBRR");
    EXPECT_EQ(player.image.painterList.count(), 0u) << "no new painter";
}

TEST(DrawingEntry, DirectPaintingRestartsOnAnotherRectangleOnly) {
    TGIFImage image;
    loadGif(image, animation({{.color = 0, .delay = 500}, {.color = 1, .delay = 500}}));
    // The flag is added to the image's defaults, so the painter still runs on a thread but paints
    // on the caller's canvas instead of a composition.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags | pfDirect);
    auto target = greyCanvas(8, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    // Nothing is composed that the draw call could copy, so the canvas is watched until the
    // painter's own paint has arrived.
    ASSERT_TRUE(pumpUntil([&] { return pictureOf(*target) == "RRRR...."; }));
    TGIFPainterControl* first = image.drawPainter;
    ASSERT_NE(first, nullptr);
    image.draw(target->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(image.drawPainter, first) << "same canvas and rectangle: the painter already paints there";
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);

    // The right half of the same canvas is a different rectangle, so the running painter cannot
    // serve it and a new one takes its place.
    image.draw(target->canvas(), {4, 0, 8, 1});
    // The left half keeps what the first painter left there. Frame 0 is held for 5 s, so a right
    // half turning red shows the new run began at frame 0 and not at the blue frame 1.
    ASSERT_NE(dynamic_cast<TGIFPainter*>(image.drawPainter), nullptr);
    // The new painter shows frame 0 on the new rectangle only.
    ASSERT_TRUE(pumpUntil([&] { return pictureOf(*target) == "RRRRRRRR"; })) << "from frame 0 again";
    EXPECT_EQ(image.painterList.count(), 1u) << "the old painter has detached";
}

TEST(DrawingEntry, ClearingOrDestroyingAPlayingImageStopsItsPainters) {
    auto image = std::make_unique<TGIFImage>();
    loadGif(*image, animation({{.color = 0, .delay = 5000}, {.color = 1, .delay = 5000}}));
    auto target = greyCanvas(4, 1);
    image->draw(target->canvas(), {0, 0, 4, 1});
    ASSERT_EQ(image->painterList.count(), 1u);
    // The clear stops the painter, empties the list and drops the composition before it returns,
    // so the checks below need no pumping.
    image->clear();
    EXPECT_EQ(image->painterList.count(), 0u);
    EXPECT_EQ(image->drawPainter, nullptr);
    EXPECT_EQ(image->drawing.compositeBitmap, nullptr);

    // The same image object is loaded and drawn again, which shows that a clear leaves it able to
    // start a new painter.
    loadGif(*image, animation({{.color = 0, .delay = 5000}, {.color = 1, .delay = 5000}}));
    image->draw(target->canvas(), {0, 0, 4, 1});
    ASSERT_EQ(image->painterList.count(), 1u);
    image.reset();  // waits for the painter, which is in a 60 s wait, to detach
}

TEST(DrawingEntry, DestroyingAnImageWhosePainterNeverStartedCompletes) {
    auto image = std::make_unique<TGIFImage>();
    loadGif(*image, animation({{.color = 0}, {.color = 1}}));
    int ends = 0;
    image->endHandler = [&](TGIFPainter&) { ++ends; };
    auto target = greyCanvas(4, 1);
    // The painter is created and attached to the image, but nobody resumes it, so its run never
    // begins. Destroying the image must still get it detached and not wait for a run that will not
    // come.
    TGIFPainter* painter = spawnPainter(*image, nullptr, target->canvas(), image->paintFlags, {0, 0, 4, 1});
    ASSERT_NE(painter, nullptr);
    EXPECT_FALSE(painter->started());
    image.reset();
    EXPECT_EQ(ends, 0) << "a stopped run skips its end notification";
}

TEST(DrawingEntry, AStopDuringALongWaitReturnsAtOnce) {
    auto image = std::make_unique<TGIFImage>();
    // Delay 5000: a threaded painter waits the whole 60 s.
    loadGif(*image, animation({{.color = 0, .delay = 5000}, {.color = 1, .delay = 5000}}));
    auto target = greyCanvas(4, 1);
    image->draw(target->canvas(), {0, 0, 4, 1});
    // These two lines give the painter time to finish the first frame and enter its wait; a stop
    // that came earlier would not test the interruption.
    ASSERT_TRUE(pumpUntil([&] { return image->painterList.count() == 1; }));
    checkSynchronize(50);
    const auto before = std::chrono::steady_clock::now();
    image.reset();
    // Generous: only a wait that was not cut short comes near a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

// --- compositing

struct CompositionCase {
    const char* name;
    std::vector<Frame> frames;
    TGIFPaintFlags flags;
    // The list needs one entry per paint, so two frames over two passes take four pictures.
    std::vector<std::string> composed;  // after each frame, over every pass
    std::uint16_t screenHeight = 1;     // of a screen 4 pixels wide
};

// No pfRepeat here, so these cases play one pass. Adding pfRepeat gives further passes where a
// frame carries a looping extension asking for them.
const TGIFPaintFlags threadedTransparent = pfThreaded | pfTransparent | pfAnimate;
// The image defaults without and with pfClearOnRepeat: 0x060F and 0x068F.
const TGIFPaintFlags defaultsWithoutClearing = threadedTransparent | pfRepeat | pfDither | pfAutoDither;
const TGIFPaintFlags defaults = defaultsWithoutClearing | pfClearOnRepeat;

// The pixels of the right half of a 4 x 4 frame.
const std::vector<int> rightHalf{2, 3, 6, 7, 10, 11, 14, 15};

// As an example, take two_restore_to_previous_frames_in_a_row: blue on the left gives BBRR and is
// undone to RRRR, green on the right gives RRGG and is undone again, and yellow at column 3 ends
// with RRRY.
class Compositing : public ::testing::TestWithParam<CompositionCase> {};

// With pfClearOnRepeat and a last frame that is kept, the second pass clears just frame 0's two
// columns: BBBB becomes ..BB, and red with its hole at column 1 makes R.BB.
TEST_P(Compositing, ComposesEachFrameWithItsDisposal) {
    const CompositionCase& row = GetParam();
    Player player(animation(row.frames, 4, row.screenHeight), row.flags);
    player.play();
    // Comparing the whole list also checks how many paints took place, so a missing or extra pass
    // fails even if its pictures would be right.
    EXPECT_EQ(player.composed, row.composed);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Disposals, Compositing,
    ::testing::Values(
        // Without restoring disposals the painter has no buffers and frames pile up.
        CompositionCase{"kept_frames_pile_up", {{.color = 0}, {.color = 1, .width = 2}}, threadedTransparent,
                        {"RRRR", "BBRR"}},
        CompositionCase{"restore_to_background_shows_the_next_frame_alone",
                        {{.color = 0, .disposal = 2}, {.left = 1, .color = 1, .width = 2}},
                        threadedTransparent, {"RRRR", ".BB."}},
        CompositionCase{"restore_to_previous_shows_the_next_frame_over_the_state_before",
                        {{.color = 0}, {.color = 1, .disposal = 3, .width = 2}, {.left = 3, .color = 2, .width = 1}},
                        threadedTransparent, {"RRRR", "BBRR", "RRRG"}},
        CompositionCase{"two_restore_to_previous_frames_in_a_row",
                        {{.color = 0},
                         {.color = 1, .disposal = 3, .width = 2},
                         {.left = 2, .color = 2, .disposal = 3, .width = 2},
                         {.left = 3, .color = 3, .width = 1}},
                        threadedTransparent, {"RRRR", "BBRR", "RRGG", "RRRY"}},
        CompositionCase{"transparent_pixels_show_what_the_target_showed",
                        {{.color = 0, .disposal = 2, .holes = {1, 2}}, {.left = 2, .color = 1, .width = 2, .holes = {1}}},
                        threadedTransparent, {"R..R", "..B."}},
        // Without transparency a restored area takes the GIF's background colour (index 3, yellow).
        CompositionCase{"without_transparency_restoring_fills_with_the_background_colour",
                        {{.color = 0, .disposal = 2}, {.left = 3, .color = 1, .width = 1}},
                        pfThreaded | pfAnimate, {"RRRR", "YYYB"}},
        CompositionCase{"clear_on_repeat_composes_through_buffers_even_without_restoring_frames",
                        {{.color = 0}, {.color = 1, .width = 2}}, threadedTransparent | pfClearOnRepeat,
                        {"RRRR", "BBRR"}},
        // Undefined disposals keep the frame, like 1, and never stop the painter.
        CompositionCase{"undefined_disposals_keep_the_frame",
                        {{.color = 0, .disposal = 5}, {.color = 1, .disposal = 7, .width = 2},
                         {.left = 3, .color = 2, .disposal = 3, .width = 1}, {.left = 2, .color = 3, .width = 1}},
                        threadedTransparent | pfClearOnRepeat, {"RRRR", "BBRR", "BBRG", "BBYR"}},
        // Two passes (loop count 2): restoring frame 0's area for a new pass leaves the target showing the
        // previous pass's last frame, so a restore-to-previous frame 0 must not be drawn straight onto it.
        CompositionCase{"clear_on_repeat_shows_a_restore_to_previous_first_frame_alike_in_every_pass",
                        {{.color = 0, .disposal = 3, .width = 4, .height = 4, .holes = rightHalf, .loops = 2},
                         {.color = 1, .width = 4, .height = 4}},
                        defaults,
                        {"RR../RR../RR../RR..", "BBBB/BBBB/BBBB/BBBB", "RR../RR../RR../RR..", "BBBB/BBBB/BBBB/BBBB"},
                        4},
        CompositionCase{"clear_on_repeat_after_a_last_frame_with_disposal_0_restores_only_the_first_frames_area",
                        {{.color = 0, .disposal = 3, .width = 2, .holes = {1}, .loops = 2},
                         {.color = 1, .disposal = 0}},
                        defaults, {"R...", "BBBB", "R.BB", "BBBB"}},
        CompositionCase{"without_clear_on_repeat_a_later_pass_composes_frame_0_over_the_last_frame",
                        {{.color = 0, .disposal = 3, .width = 4, .height = 4, .holes = rightHalf, .loops = 2},
                         {.color = 1, .width = 4, .height = 4}},
                        defaultsWithoutClearing,
                        {"RR../RR../RR../RR..", "BBBB/BBBB/BBBB/BBBB", "RRBB/RRBB/RRBB/RRBB", "BBBB/BBBB/BBBB/BBBB"},
                        4},
        // A frame plays with the disposal of its last graphic control, whatever the flags.
        CompositionCase{"a_later_graphic_control_restores_to_background_without_clear_on_repeat",
                        {{.color = 0, .disposal = 0, .laterDisposal = 2, .width = 4, .height = 4},
                         {.color = 1, .width = 1}},
                        defaultsWithoutClearing, {"RRRR/RRRR/RRRR/RRRR", "B.../..../..../...."}, 4},
        CompositionCase{"a_later_graphic_control_restores_to_background_with_clear_on_repeat",
                        {{.color = 0, .disposal = 0, .laterDisposal = 2, .width = 4, .height = 4},
                         {.color = 1, .width = 1}},
                        defaults, {"RRRR/RRRR/RRRR/RRRR", "B.../..../..../...."}, 4},
        CompositionCase{"a_later_graphic_control_keeps_a_frame_whose_first_restores_to_background",
                        {{.color = 0, .disposal = 2, .laterDisposal = 1}, {.color = 1, .width = 1}},
                        defaultsWithoutClearing, {"RRRR", "BRRR"}},
        CompositionCase{"later_graphic_controls_restore_to_previous_twice_in_a_row",
                        {{.color = 0},
                         {.color = 1, .disposal = 0, .laterDisposal = 3, .width = 2},
                         {.left = 2, .color = 2, .disposal = 0, .laterDisposal = 3, .width = 2},
                         {.left = 3, .color = 3, .width = 1}},
                        defaultsWithoutClearing, {"RRRR", "BBRR", "RRGG", "RRRY"}}),
    caseName<CompositionCase>);
// clang-format on

// The set-up makes buffers for the disposals the frames have when the painter starts; the main thread owns
// the model and may change one in a handler while the animation plays.
TEST(Compositing, ARestoreToPreviousGivenByAHandlerDuringPlayIsPlayed) {
    Player player(
        animation({{.color = 0, .disposal = 2}, {.color = 1, .width = 2}, {.left = 3, .color = 2, .width = 1}}));
    player.image.frameHandler = [&image = player.image](TGIFPainter& painter) {
        // The frame handler runs before the frame is painted, so the change applies to the frame
        // about to be shown.
        if (painter.currentFrame() == 1) image.frames().frame(1)->graphicControl->setDisposal(3);
    };
    player.play();
    // Frame 0 is cleared, leaving BB.. for frame 1. Its new disposal then brings back the empty
    // state, so green stands alone; with the disposal it was loaded with, the last picture would
    // be BB.G.
    EXPECT_EQ(player.composed, (std::vector<std::string>{"RRRR", "BB..", "...G"}));
}

TEST(Compositing, ATargetThatIsNoWindowStopsAKeepCanvasValidPainterBeforeItPaints) {
    // The target is a bitmap in memory and has no window that could be checked. The painter ends
    // before its first paint, so the handler after a frame is not called.
    Player player(animation({{.color = 0, .disposal = 2}, {.color = 1}}), threadedTransparent | pfKeepCanvasValid);
    player.play();
    EXPECT_TRUE(player.composed.empty());
    EXPECT_EQ(pictureOf(*player.image.drawing.compositeBitmap), "....") << "what the target showed";
}

TEST(Compositing, AFrameOfTheCompositionShowsOnTheTargetCanvasOnlyThroughTheCompositeBitmap) {
    Player player(animation({{.color = 0, .disposal = 2}, {.left = 1, .color = 1, .width = 1}}));
    player.play();
    // The first draw copied frame 0 to the canvas. The painter then worked on the composition
    // alone, where red was cleared and blue drawn at column 1, so it takes another draw call to
    // see .B.. on a canvas.
    EXPECT_EQ(pictureOf(*player.target), "RRRR") << "the caller's canvas is drawn by the draw calls only";
    auto again = greyCanvas(4, 1);
    player.image.draw(again->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(pictureOf(*again), ".B..");
}

// --- passes and notifications

struct PassCase {
    const char* name;
    // An empty value writes no looping extension at all, which is different from an extension with
    // count 0.
    std::optional<std::uint16_t> loops;
    bool threaded;
    bool repeatForever;
    int passes;  // -1: without end (stopped by the test after 4)
};

class Passes : public ::testing::TestWithParam<PassCase> {};

TEST_P(Passes, FollowTheLoopCountAndTheFlags) {
    const PassCase& row = GetParam();
    TGIFImage image;
    loadGif(image, animation({{.color = 0, .loops = row.loops}, {.color = 1}}));
    image.paintFlags =
        static_cast<TGIFPaintFlags>(pfTransparent | pfAnimate | pfRepeat | (row.threaded ? pfThreaded : 0) |
                                    (row.repeatForever ? pfRepeatForever : 0));
    // No waits: a threaded painter skips them at a negative speed; one without thread waits about 1 ms.
    image.animationSpeed = row.threaded ? -1 : 100000;
    // The count starts at 1 because the loop notification comes at the start of a further pass,
    // not of the first: a loop count of 3 gives two notifications and ends at 3.
    int passes = 1;
    image.loopHandler = [&](TGIFPainter& painter) {
        // This stop ends the runs that would go on without limit. The finite cases end at 3 passes
        // or fewer and do not reach it.
        if (++passes == 4) painter.requestStop();
    };
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    ASSERT_TRUE(playedToTheEnd(image));
    EXPECT_EQ(passes, row.passes == -1 ? 4 : row.passes);
}

// Count 0 plays without end on a thread but just once without one, where the draw call would
// otherwise not return. pfRepeatForever overrides the count in both modes and also works without
// an extension.
INSTANTIATE_TEST_SUITE_P(LoopCounts, Passes,
                         ::testing::Values(PassCase{"no_loop_extension_threaded", {}, true, false, 1},
                                           PassCase{"no_loop_extension_without_thread", {}, false, false, 1},
                                           PassCase{"loop_count_0_threaded", 0, true, false, -1},
                                           PassCase{"loop_count_0_without_thread", 0, false, false, 1},
                                           PassCase{"loop_count_3_threaded", 3, true, false, 3},
                                           PassCase{"loop_count_3_without_thread", 3, false, false, 3},
                                           PassCase{"repeat_forever_threaded", 3, true, true, -1},
                                           PassCase{"repeat_forever_without_thread", 3, false, true, -1},
                                           PassCase{"repeat_forever_without_extension", {}, true, true, -1}),
                         caseName<PassCase>);

TEST(Passes, FurtherPassesStartAtTheFrameOfTheLoopingExtension) {
    Player player(animation({{.color = 0}, {.color = 1}, {.color = 2, .loops = 3}, {.color = 3}}),
                  pfThreaded | pfAnimate | pfRepeat);
    player.play();
    // The extension sits on frame 2 and asks for 3 passes, the first included: 0 to 3 once, then
    // frames 2 and 3 two more times.
    EXPECT_EQ(player.paintedFrames, (std::vector<int>{0, 1, 2, 3, 2, 3, 2, 3}));
}

TEST(Passes, WithoutRepeatOnePassAndWithoutAnimateOneFrame) {
    // Loop count 0 asks for endless play, but without pfRepeat the extension is ignored and one
    // pass is made.
    Player once(animation({{.color = 0, .loops = 0}, {.color = 1}}), pfThreaded | pfAnimate);
    once.play();
    EXPECT_EQ(once.paintedFrames, (std::vector<int>{0, 1}));

    // Drawn through a painter directly: the drawing entry would draw a still frame itself.
    TGIFImage image;
    loadGif(image, animation({{.color = 0}, {.color = 1}}));
    image.animationSpeed = -1;
    int paints = 0;
    image.afterFrameHandler = [&](TGIFPainter&) { ++paints; };
    auto target = greyCanvas(4, 1);
    // The flags leave out pfAnimate. pfRepeat is set to show that it adds no second pass on its
    // own.
    TGIFPainter* painter = spawnPainter(image, nullptr, target->canvas(), pfThreaded | pfRepeat, {0, 0, 4, 1});
    ASSERT_NE(painter, nullptr);
    // A spawned painter does not run until it is resumed; a draw call would have done this step.
    painter->resumeIfThreaded();
    // The test waits for the list alone, since this painter was made without going through the
    // image's draw.
    ASSERT_TRUE(pumpUntil([&] { return image.painterList.count() == 0; }));
    EXPECT_EQ(paints, 1);
}

TEST(Notifications, ArriveInOrderOnTheMainThread) {
    TGIFImage image;
    loadGif(image, animation({{.color = 0, .loops = 2}, {.color = 1}}));
    image.animationSpeed = -1;
    std::vector<std::string> events;
    // The returned handler takes name by value, as it outlives the call to record, and events by
    // reference, so all five handlers append to one list and their order can be compared.
    auto record = [&](const char* name) {
        return [&events, name](TGIFPainter& painter) {
            // The suffix appears when a handler runs on another thread, so the one comparison
            // below checks both the order and the thread.
            events.push_back(std::string(name) + " " + std::to_string(painter.currentFrame()) +
                             (isMainThread() ? "" : " off the main thread"));
        };
    };
    image.startHandler = record("start");
    image.frameHandler = record("frame");
    image.afterFrameHandler = record("after");
    image.loopHandler = record("loop");
    image.endHandler = record("end");
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    ASSERT_TRUE(playedToTheEnd(image));
    // The loop notification already reports frame 0, where the new pass begins, and comes between
    // passes but not after the last one. At the end the current frame is -1.
    EXPECT_EQ(events, (std::vector<std::string>{"start 0", "frame 0", "after 0", "frame 1", "after 1", "loop 0",
                                                "frame 0", "after 0", "frame 1", "after 1", "end -1"}));
}

TEST(Notifications, TheAfterFrameHandlerChoosesTheNextFrame) {
    Player player(animation({{.color = 0}, {.color = 1}, {.color = 2}, {.color = 3}, {.color = 4}}));
    bool jumped = false;
    // The player's own recording handler is copied first and called from the new one, so
    // paintedFrames keeps being filled.
    auto record = player.image.afterFrameHandler;
    player.image.afterFrameHandler = [&](TGIFPainter& painter) {
        record(painter);
        // Without the jumped flag frame 3 would send the painter back to 0 each time it came
        // round, and the run would not end.
        if (painter.currentFrame() == 3 && !jumped) {
            jumped = true;
            painter.setCurrentFrame(0);
        } else if (painter.currentFrame() == 1) {
            painter.setCurrentFrame(1);  // the same value: the painter still moves on
        }
    };
    player.play();
    // Play goes 0 to 3, jumps back to 0 once and then runs on through 4. Frame 1 appears once per
    // round, so setting the current index to itself does not repeat the frame.
    EXPECT_EQ(player.paintedFrames, (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3, 4}));
}

TEST(Notifications, TheStartHandlerChoosesTheFrameEveryPassStartsAt) {
    Player player(animation({{.color = 0, .loops = 2}, {.color = 1}, {.color = 2}}),
                  pfThreaded | pfTransparent | pfAnimate | pfRepeat);
    // The start notification comes before the first frame, so a frame set there is the first to be
    // painted and frame 0 is skipped.
    player.image.startHandler = [](TGIFPainter& painter) { painter.setCurrentFrame(1); };
    player.play();
    // The looping extension sits on frame 0, which never plays: one pass only.
    EXPECT_EQ(player.paintedFrames, (std::vector<int>{1, 2}));
}

// Speed 0 holds a threaded painter's first frame until a stop request; a notification that sets a negative
// speed lets it play on without waits.
TEST(Notifications, ASpeedSetByAHandlerGovernsTheFollowingWaits) {
    Player player(animation({{.color = 0}, {.color = 1}, {.color = 2}}));
    // This replaces the -1 of the Player, so without the handler's call the run would stay at
    // frame 0 until the pump gives up.
    player.image.animationSpeed = 0;
    auto record = player.image.afterFrameHandler;
    player.image.afterFrameHandler = [&](TGIFPainter& painter) {
        record(painter);
        // The handler runs after the paint and before the wait that follows, so the new speed
        // already applies to frame 0's wait.
        painter.setSpeed(-1);
    };
    player.play();
    EXPECT_EQ(player.paintedFrames, (std::vector<int>{0, 1, 2}));
}

TEST(Notifications, AStopRequestSkipsTheRestAndTheEnd) {
    TGIFImage image;
    loadGif(image, animation({{.color = 0}, {.color = 1}, {.color = 2}}));
    image.animationSpeed = -1;
    std::vector<int> frames;
    bool ended = false;
    image.frameHandler = [&](TGIFPainter& painter) {
        frames.push_back(painter.currentFrame());
        // The request comes before frame 1 is painted. The index is recorded, as its notification
        // had begun, but the paint, frame 2 and the end notification are left out.
        if (painter.currentFrame() == 1) painter.requestStop();
    };
    image.endHandler = [&](TGIFPainter&) { ended = true; };
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    ASSERT_TRUE(playedToTheEnd(image));
    EXPECT_EQ(frames, (std::vector<int>{0, 1}));
    EXPECT_FALSE(ended);
    EXPECT_EQ(pictureOf(*image.drawing.compositeBitmap), "RRRR") << "frame 1 was not painted";
}

// --- speed, waits and errors

TEST(Speed, ZeroHoldsTheFirstFrameUntilStopped) {
    auto image = std::make_unique<TGIFImage>();
    loadGif(*image, animation({{.color = 0}, {.color = 1}}));
    image->animationSpeed = 0;
    int paints = 0;
    image->afterFrameHandler = [&](TGIFPainter&) { ++paints; };
    auto target = greyCanvas(4, 1);
    image->draw(target->canvas(), {0, 0, 4, 1});
    // Pumping for a while gives a painter that wrongly moved on the chance to paint frame 1 and
    // raise the count.
    for (int i = 0; i < 20; ++i) checkSynchronize(10);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(image->painterList.count(), 1u);
    // The painter is still holding its frame here, so destroying the image also has to end a wait
    // that has no time limit.
    image.reset();
}

TEST(Speed, ANegativeSpeedNeverWaits) {
    // Three frames of 10 s each: played at once, or the pump gives up after 20 s.
    Player player(animation({{.color = 0, .delay = 1000}, {.color = 1, .delay = 1000}, {.color = 2, .delay = 1000}}));
    // The speed of -1 set by the Player leaves out the waits altogether, whatever the delays say.
    player.play();
    EXPECT_EQ(player.paintedFrames, (std::vector<int>{0, 1, 2}));
}

TEST(PainterErrors, AnErrorEndsTheRunAndReachesTheApplicationsHandlerOnTheMainThread) {
    std::vector<std::string> reported;
    bool onMainThread = true;
    // The handler is set for the whole application and refers to locals of this test, so it has to
    // be removed again before the test returns.
    setApplicationErrorHandler([&](std::exception_ptr error) {
        onMainThread = onMainThread && isMainThread();
        try {
            std::rethrow_exception(error);
        } catch (const Exception& escaped) {
            reported.push_back(escaped.message());
        }
    });
    TGIFImage image;
    loadGif(image, animation({{.color = 0}, {.color = 1}, {.color = 2}}));
    image.animationSpeed = -1;
    bool ended = false;
    int paints = 0;
    image.frameHandler = [](TGIFPainter& painter) {
        // The exception leaves the notification for frame 1, before that frame is painted. Hence
        // one paint is counted, from frame 0, and neither frame 2 nor the end notification
        // follows.
        if (painter.currentFrame() == 1) throw EInvalidGraphic("handler failed");
    };
    image.afterFrameHandler = [&](TGIFPainter&) { ++paints; };
    image.endHandler = [&](TGIFPainter&) { ended = true; };
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    // The result is kept in a variable so that the error handler is reset before ASSERT_TRUE can
    // leave the test; otherwise a handler with dead references would remain set.
    const bool finished = playedToTheEnd(image);
    setApplicationErrorHandler(nullptr);
    ASSERT_TRUE(finished);
    EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(ended);
}

TEST(PainterWithoutThread, AQuitMessageStopsItAndStaysQueuedForTheApplication) {
    TGIFImage image;
    loadGif(image, animation({{.color = 0, .delay = 10}, {.color = 1, .delay = 10}, {.color = 2}}));
    // Without a thread the animation plays inside the draw call, so all the notifications have
    // been delivered when it returns.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfThreaded);
    std::vector<int> frames;
    image.afterFrameHandler = [&](TGIFPainter& painter) {
        frames.push_back(painter.currentFrame());
        if (painter.currentFrame() == 0) postQuitMessage(7);  // arrives during the wait before frame 1
    };
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    EXPECT_EQ(frames, std::vector<int>{0});
    EXPECT_EQ(image.painterList.count(), 0u) << "played inside the draw and gone";
    int exitCode = 0;
    // The wait noticed the quit message without using it up: the next dispatch still finds it,
    // with the exit code 7 it was posted with.
    EXPECT_EQ(dispatchNextMessage(exitCode), TPeekResult::Quit);
    EXPECT_EQ(exitCode, 7);
}

TEST(PainterWithoutThread, RunsQueuedMainThreadCallsWhileItWaits) {
    TGIFImage image;
    // The delay of 5 on frame 0 makes the painter wait before frame 1, and that wait is when the
    // queued call can run.
    loadGif(image, animation({{.color = 0, .delay = 5}, {.color = 1}}));
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfThreaded);
    bool ranOnMain = false;
    std::thread worker;
    image.afterFrameHandler = [&](TGIFPainter& painter) {
        // The worker needs the main thread to run its call, and the main thread is busy inside the
        // draw. The call gets through because the painter's wait serves the queue.
        if (painter.currentFrame() == 0)
            worker = std::thread([&] { synchronize([&] { ranOnMain = isMainThread(); }); });
    };
    auto target = greyCanvas(4, 1);
    image.draw(target->canvas(), {0, 0, 4, 1});
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(EmptyFirstFrame, ARunThatRepeatsForeverRestsInsteadOfSpinningAndTheDrawDoesNotHang) {
    TGIFImage source;
    loadGif(source, animation({{.color = 1}}));
    TGIFImage image;
    // The image is put together by hand to get a frame without pixels. The header with its colour
    // table comes from a loaded GIF, and so does the second frame.
    image.header().assign(&source.header());
    image.addFrame(std::make_unique<TGIFSubImage>(&image));  // frame 0 has no pixels
    auto frame = std::make_unique<TGIFSubImage>(&image);
    frame->assign(source.frames().frame(0));
    image.addFrame(std::move(frame));
    ASSERT_EQ(image.frames().count(), 2);
    ASSERT_TRUE(image.frames().frame(0)->empty());
    // Repeating forever is what makes this case hard: a pass ends at the empty frame 0 at once,
    // and the next would start immediately if the painter did not rest.
    image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags | pfRepeatForever);
    auto target = greyCanvas(4, 1);
    // A first draw normally returns with a composed frame. None will come here, so the call has to
    // return once the painter rests, with nothing painted.
    image.draw(target->canvas(), {0, 0, 4, 1});
    auto* painter = dynamic_cast<TGIFPainter*>(image.drawPainter);
    ASSERT_NE(painter, nullptr) << "still running, resting between passes";
    EXPECT_TRUE(painter->restingWithoutFrames());
    EXPECT_FALSE(painter->hasPainted());
}

// --- what a paint changes: only the frame's area and the areas restored since the last paint reach the
// target, and the painter says which

// The composition as the GIF rules give it, pixel by pixel, after every frame of every pass: transparent
// pixels (index 4) skipped with transparency on, else drawn white; restoring to background shows what the
// target showed ('.') with transparency, else the GIF's background colour (yellow); pfClearOnRepeat restores
// frame 0's area to background before each pass draws it (on the first pass only a frame 0 that restores
// to previous, without transparency, shows that it did).
struct ReferencePlay {
    // The three lists grow together, one entry per paint, so the same index in each describes the
    // same paint.
    std::vector<std::string> pictures;
    std::vector<TRect> frameAreas;      // per paint, on the screen
    std::vector<TRect> restoredBefore;  // per paint: what the paint before it restored, and frame 0's area
                                        // restored for a new pass (bounds; empty when nothing)
};

ReferencePlay referencePlay(const std::vector<Frame>& frames, int width, int height, bool transparent, int passes,
                            bool clearOnRepeat) {
    ReferencePlay play;
    // The screen is one flat string without row separators, pixel (x, y) at y * width + x; the '/'
    // is added when a picture is recorded.
    std::string screen(std::size_t(width) * std::size_t(height), '.');
    const char background = transparent ? '.' : 'Y';
    auto areaOf = [&](const Frame& frame) {
        // A frame is cut to the screen, so a part that lies outside is neither drawn nor counted
        // in the areas.
        return intersectRects({frame.left, frame.top, frame.left + frame.width, frame.top + frame.height},
                              {0, 0, width, height});
    };
    auto fill = [&](const TRect& area) {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) screen[std::size_t(y * width + x)] = background;
    };
    // The area is declared outside both loops because what the last frame of one pass restores
    // belongs to the first paint of the next.
    TRect restored;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Frame& frame = frames[i];
            const TRect area = areaOf(frame);
            if (clearOnRepeat && i == 0) {
                // The clearing comes before the copy in before is taken. A frame 0 that restores
                // to previous therefore goes back to the cleared area, not to the last picture of
                // the pass before.
                fill(area);
                restored = boundingRect(restored, area);
            }
            const std::string before = screen;
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x) {
                    // Holes are counted within the frame, so the screen position is converted
                    // first: for a frame 3 wide at (2, 1), screen pixel (4, 2) is number (2 - 1) *
                    // 3 + (4 - 2) = 5.
                    const int pixel = (y - frame.top) * frame.width + (x - frame.left);
                    const bool hole = std::find(frame.holes.begin(), frame.holes.end(), pixel) != frame.holes.end();
                    if (hole && transparent) continue;
                    // A hole gets here just when transparency is off, and then shows entry 4 of
                    // the palette, white.
                    screen[std::size_t(y * width + x)] = letters[hole ? 4 : frame.color];
                }
            std::string picture;
            for (int y = 0; y < height; ++y)
                picture += (y > 0 ? "/" : "") + screen.substr(std::size_t(y * width), std::size_t(width));
            play.pictures.push_back(picture);
            play.frameAreas.push_back(area);
            // Recorded before this frame's own disposal is applied, so the entry tells what had
            // been restored since the paint before; resetting it afterwards starts the account for
            // the next one.
            play.restoredBefore.push_back(restored);
            restored = {};
            // A frame without a graphic control is kept, and so are disposals other than 2 and 3.
            // laterDisposal is not looked at, so frame lists for this model must not use it.
            const int disposal = frame.graphicControl ? frame.disposal : 1;
            if (disposal == 2) {
                fill(area);
                restored = area;
            } else if (disposal == 3) {
                // The whole screen is set back, but just the frame's area can differ from the
                // copy, so that area is what counts as restored.
                screen = before;
                restored = area;
            }
        }
    }
    return play;
}

// The area is 0 for an empty rectangle, so that "nothing restored" adds nothing to the sums below.
std::int64_t areaOf(const TRect& rect) { return rect.isEmpty() ? 0 : std::int64_t(rect.width()) * rect.height(); }

// Every pixel that differs between two pictures lies in one of the areas.
std::string changesOutside(const std::string& before, const std::string& after, int width,
                           const std::vector<TRect>& areas) {
    // Positions outside all areas are collected as text such as (5,3), so a failure names the
    // pixels and an empty string means the areas covered all changes. Both pictures must have the
    // same size.
    std::string outside;
    for (std::size_t i = 0, x = 0, y = 0; i < after.size(); ++i, ++x) {
        if (after[i] == '/') {
            ++y;
            // The loop adds 1 before the next character. The largest value wraps round to 0, so
            // the first pixel after a '/' is column 0 again.
            x = std::size_t(-1);
            continue;
        }
        if (before[i] == after[i]) continue;
        const bool covered = std::any_of(areas.begin(), areas.end(), [&](const TRect& area) {
            return int(x) >= area.left && int(x) < area.right && int(y) >= area.top && int(y) < area.bottom;
        });
        if (!covered) outside += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
    static_cast<void>(width);
    return outside;
}

// No pictures are listed here: the expected ones are worked out by referencePlay from the same
// frames and flags.
struct PartialCase {
    const char* name;
    std::vector<Frame> frames;  // on a 6 x 4 screen
    TGIFPaintFlags flags;
};

constexpr int PartialWidth = 6;
constexpr int PartialHeight = 4;

// Frame 0 covers the screen; then every disposal, with holes, overlapping, and areas far apart.
const std::vector<Frame> everyDisposal{
    {.color = 0, .width = 6, .height = 4, .loops = 2},
    {.left = 1, .top = 1, .color = 1, .disposal = 2, .width = 2, .height = 2, .holes = {0}},
    {.left = 4, .top = 2, .color = 2, .disposal = 3, .width = 2, .height = 2, .holes = {3}},
    {.top = 3, .color = 3, .disposal = 3, .width = 3, .height = 1},
    {.left = 3, .color = 1, .disposal = 0, .width = 1, .height = 1},
    {.left = 2, .top = 1, .color = 2, .disposal = 2, .width = 3, .height = 2, .holes = {1, 4}},
    {.left = 5, .top = 3, .color = 3, .disposal = 5, .width = 1, .height = 1},
    {.color = 1, .disposal = 3, .width = 1, .height = 1}};
// One-pixel frames in opposite corners: what one restores and the next draws lie far apart.
const std::vector<Frame> farApart{{.color = 0, .width = 6, .height = 4, .loops = 2},
                                  {.color = 1, .disposal = 2, .width = 1, .height = 1},
                                  {.left = 5, .top = 3, .color = 2, .disposal = 3, .width = 1, .height = 1},
                                  {.top = 3, .color = 3, .disposal = 2, .width = 1, .height = 1},
                                  {.left = 5, .color = 1, .width = 1, .height = 1}};
// A transparent frame 0 that restores to previous, as the suite's firstframerestoreprev file has it.
const std::vector<Frame> firstRestoresToPrevious{
    {.color = 0, .disposal = 3, .width = 6, .height = 4, .holes = {0, 1, 6, 7, 20, 23}, .loops = 2},
    {.left = 2, .top = 1, .color = 1, .disposal = 3, .width = 2, .height = 2},
    {.left = 1, .top = 1, .color = 2, .disposal = 2, .width = 3, .height = 2, .holes = {2}},
    {.color = 3, .disposal = 1, .width = 2, .height = 1}};

class PartialPaints : public ::testing::TestWithParam<PartialCase> {};

TEST_P(PartialPaints, LeaveTheTargetShowingTheWholeCompositionAndSayWhatTheyChanged) {
    const PartialCase& row = GetParam();
    // The lists with a looping extension ask for 2 passes, so 2 is right when the image animates
    // and repeats. A list with another loop count would need its own number here.
    const bool repeats = (row.flags & pfAnimate) && (row.flags & pfRepeat);
    const ReferencePlay expected =
        referencePlay(row.frames, PartialWidth, PartialHeight, (row.flags & pfTransparent) != 0, repeats ? 2 : 1,
                      (row.flags & pfClearOnRepeat) != 0);
    Player player(animation(row.frames, PartialWidth, PartialHeight), row.flags);
    std::vector<std::vector<TRect>> areas;
    auto record = player.image.afterFrameHandler;
    player.image.afterFrameHandler = [&](TGIFPainter& painter) {
        // The recording handler is called first and the areas are added right after it, so areas
        // and composed have the same length and one index serves both.
        record(painter);
        areas.push_back(painter.lastPaintAreas());
    };
    player.play();
    // This has to be an ASSERT: the loop below uses the index of a composed picture in the
    // expected lists too, which is valid only if their sizes agree.
    ASSERT_EQ(player.composed, expected.pictures);

    // Four rows of six grey pixels, what the target shows before the first paint; it must follow
    // PartialWidth and PartialHeight.
    std::string before = "....../....../....../......";
    for (std::size_t paint = 0; paint < player.composed.size(); ++paint) {
        SCOPED_TRACE("paint " + std::to_string(paint));
        // An area reported too small shows up here, as a pixel that changed outside it. The sum
        // below catches the opposite, areas that are too large.
        EXPECT_EQ(changesOutside(before, player.composed[paint], PartialWidth, areas[paint]), "");
        // What a paint copies follows the frame's area and what was restored since, never the screen's.
        std::int64_t copied = 0;
        for (const TRect& area : areas[paint]) {
            EXPECT_EQ(intersectRects(area, {0, 0, PartialWidth, PartialHeight}), area) << "within the target";
            copied += areaOf(area);
        }
        // In farApart, paint 2 may copy its own pixel and the one restored before it, 2 in all,
        // where a rectangle around both corners would take 24. The first paint of a pass may add
        // frame 0's area once more.
        EXPECT_LE(copied, areaOf(expected.frameAreas[paint]) + areaOf(expected.restoredBefore[paint]) +
                              (paint % row.frames.size() == 0 ? areaOf(expected.frameAreas[0]) : 0));
        before = player.composed[paint];
    }
}

// pfClearOnRepeat without pfRepeat: there is no second pass to clear for, yet the pictures must
// still match the model.
const TGIFPaintFlags clearingWithoutRepeat = threadedTransparent | pfClearOnRepeat;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryDisposal, PartialPaints,
    ::testing::Values(PartialCase{"every_disposal_one_pass", everyDisposal, threadedTransparent},
                      PartialCase{"every_disposal_opaque", everyDisposal, pfThreaded | pfAnimate},
                      PartialCase{"every_disposal_two_passes_clearing_frame_0", everyDisposal, defaults},
                      PartialCase{"every_disposal_two_passes", everyDisposal, defaultsWithoutClearing},
                      PartialCase{"every_disposal_clear_on_repeat_without_repeat", everyDisposal, clearingWithoutRepeat},
                      PartialCase{"far_apart_one_pass", farApart, threadedTransparent},
                      PartialCase{"far_apart_two_passes_clearing_frame_0", farApart, defaults},
                      PartialCase{"first_restores_to_previous_one_pass", firstRestoresToPrevious, threadedTransparent},
                      PartialCase{"first_restores_to_previous_two_passes_clearing_frame_0", firstRestoresToPrevious,
                                  defaults},
                      PartialCase{"first_restores_to_previous_opaque_two_passes",
                                  firstRestoresToPrevious, pfThreaded | pfAnimate | pfRepeat | pfClearOnRepeat},
                      PartialCase{"first_restores_to_previous_clear_on_repeat_without_repeat", firstRestoresToPrevious,
                                  clearingWithoutRepeat},
                      PartialCase{"first_restores_to_previous_opaque_clear_on_repeat_without_repeat",
                                  firstRestoresToPrevious, pfThreaded | pfAnimate | pfClearOnRepeat},
                      PartialCase{"only_kept_frames_clear_on_repeat_without_repeat",
                                  {{.color = 0, .width = 6, .height = 4}, {.left = 2, .color = 1, .width = 2, .height = 2}},
                                  clearingWithoutRepeat}),
    caseName<PartialCase>);
// clang-format on

TEST(PartialPaints, AFarSmallFrameCopiesItsOwnPixelAndTheOneRestoredBeforeIt) {
    Player player(animation(farApart, PartialWidth, PartialHeight), threadedTransparent);
    std::vector<std::vector<TRect>> areas;
    auto record = player.image.afterFrameHandler;
    player.image.afterFrameHandler = [&](TGIFPainter& painter) {
        record(painter);
        areas.push_back(painter.lastPaintAreas());
    };
    player.play();
    ASSERT_EQ(areas.size(), 5u);
    // Frame 0 fills the 6 x 4 screen and nothing was restored before it, so its area is the one
    // entry.
    EXPECT_EQ(areas[0], (std::vector<TRect>{{0, 0, 6, 4}}));
    // Frame 0 is kept, so frame 1 reports just its own pixel; the restoring it asks for is carried
    // out with the following paint.
    EXPECT_EQ(areas[1], (std::vector<TRect>{{0, 0, 1, 1}}));
    // Frame 2 restores to previous: the pixel frame 1 restored is brought back, frame 2 drawn on the target.
    EXPECT_EQ(areas[2], (std::vector<TRect>{{0, 0, 1, 1}, {5, 3, 6, 4}}));
    // The restored area comes first and the frame's own second: (5, 3) goes back to what it was
    // before frame 2, then frame 3 is drawn at (0, 3).
    EXPECT_EQ(areas[3], (std::vector<TRect>{{5, 3, 6, 4}, {0, 3, 1, 4}}));
    EXPECT_EQ(areas[4], (std::vector<TRect>{{0, 3, 1, 4}, {5, 0, 6, 1}}));
}

// Painting straight onto a part of the caller's canvas: buffers and areas keep to their own coordinates.
TEST(PartialPaints, DirectPaintingIntoAPartOfACanvasKeepsTheRestAndSaysWhereItPainted) {
    // The model gets transparency, one pass and no clearing, to match the flags below, which have
    // neither pfRepeat nor pfClearOnRepeat.
    const ReferencePlay expected = referencePlay(everyDisposal, PartialWidth, PartialHeight, true, 1, false);
    TGIFImage image;
    loadGif(image, animation(everyDisposal, PartialWidth, PartialHeight));
    image.paintFlags = threadedTransparent | pfDirect;
    image.animationSpeed = -1;
    auto canvas = greyCanvas(10, 7);
    // The 6 x 4 screen is placed at (3, 2) on a 10 x 7 canvas, so grey pixels remain on all four
    // sides.
    const TRect rect{3, 2, 3 + PartialWidth, 2 + PartialHeight};
    std::vector<std::string> shown;
    std::vector<std::string> around;
    std::vector<std::vector<TRect>> areas;
    image.afterFrameHandler = [&](TGIFPainter& painter) {
        const std::string whole = pictureOf(*canvas);
        std::string inside, outside;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                // A row of the text takes 11 characters, ten pixels and a '/', so the rectangle's
                // first pixel (3, 2) is at 2 * 11 + 3 = 25.
                const char pixel = whole[std::size_t(y * 11 + x)];
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
                    // The separator goes in at the left edge of each row after the first, which
                    // gives the pixels inside the form the model's pictures have.
                    if (x == rect.left && y > rect.top) inside += '/';
                    inside += pixel;
                } else {
                    outside += pixel;
                }
            }
        shown.push_back(inside);
        around.push_back(outside);
        areas.push_back(painter.lastPaintAreas());
    };
    image.draw(canvas->canvas(), rect);
    ASSERT_TRUE(playedToTheEnd(image));
    EXPECT_EQ(shown, expected.pictures);
    for (std::size_t paint = 0; paint < areas.size(); ++paint) {
        // 70 canvas pixels less the 24 of the rectangle leave 46, and all of them must still be
        // grey after each paint.
        EXPECT_EQ(around[paint], std::string(70 - 24, '.')) << "paint " << paint;
        for (const TRect& area : areas[paint])
            EXPECT_EQ(intersectRects(area, rect), area) << "paint " << paint << " reports canvas coordinates";
    }
}

// Without a further pass pfClearOnRepeat needs no buffer; a handler that gives a frame a restoring disposal
// during play gets one made from what the target shows, and restoring then takes the background colour.
TEST(PartialPaints, ARestoringDisposalGivenByAHandlerToAPainterWithoutBufferIsPlayed) {
    Player player(animation({{.color = 0}, {.color = 1, .width = 2}, {.left = 3, .color = 2, .width = 1}}),
                  clearingWithoutRepeat);
    player.image.frameHandler = [&image = player.image](TGIFPainter& painter) {
        // The painter was set up with three kept frames. The change comes just before frame 1 is
        // painted, so its disposal is due before frame 2.
        if (painter.currentFrame() == 1) image.frames().frame(1)->graphicControl->setDisposal(2);
    };
    player.play();
    // Blue gives BBRR, its two columns are then filled with yellow, the background colour, and
    // green at column 3 makes YYRG. A painter that had its buffer from the start would show grey
    // there.
    EXPECT_EQ(player.composed, (std::vector<std::string>{"RRRR", "BBRR", "YYRG"}));
}

TEST(PartialPaints, AKeepCanvasValidPainterComposingWithoutBufferStillStopsOnAMemoryTarget) {
    // Both frames are kept and no pass follows, so the painter works without a buffer. The check
    // of the target has to happen on this path as well, before anything is painted.
    Player player(animation({{.color = 0}, {.color = 1}}), clearingWithoutRepeat | pfKeepCanvasValid);
    player.play();
    EXPECT_TRUE(player.composed.empty());
    EXPECT_EQ(pictureOf(*player.image.drawing.compositeBitmap), "....");
}

}  // namespace
}  // namespace tarvo::testing
