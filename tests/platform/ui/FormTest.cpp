/*
 * Exercises a form from its text definition to the pixels in its window, using a fake display for
 * desktop size, resolution and text height, and SDL for windows and events. The fixture registers
 * a definition and a picture as resources, and the test form reads them in its constructor, which
 * creates the image controls and binds their pointers. Tests then follow the order a program uses:
 * construct, create the window, show, paint. The later paint tests cover the window with a marker
 * colour first, so they can tell which area a repaint touched. Display values that affect
 * construction have to be set before the form is made.
 */
#include "platform/ui/Form.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/FormRules.h"
#include "platform/ui/ModuleResources.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace tarvo {
namespace {

using testing::FakeDisplay;
using testing::ScopedDisplay;

constexpr TColor PictureColor = rgb(200, 30, 40);
// What the paint tests expect wherever the form's clBtnFace background shows through.
constexpr TColor Face = rgb(240, 240, 240);

// A 40 x 20 bitmap file: taller than the 40 x 10 control that shows it.
std::unique_ptr<TBitmap> solidBitmap(int width, int height, TColor color) {
    // The caller owns the result. Several tests pass the raw pointer of a temporary to setGraphic
    // and go on using the picture after that temporary is gone, so they rely on the picture
    // holding its own copy.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf24bit);
    bitmap->setSize(width, height);
    bitmap->canvas().brushColor = color;
    bitmap->canvas().fillRect({0, 0, width, height});
    return bitmap;
}

// The file is built once, on the first call, and lives until the program ends. SetUp hands out a
// span over these bytes, which must not dangle while the resource is registered, so returning a
// fresh vector here would not do.
const std::vector<std::uint8_t>& pictureFile() {
    static const std::vector<std::uint8_t> bytes = [] {
        TBitmap bitmap;
        bitmap.setPixelFormat(TPixelFormat::pf24bit);
        bitmap.setSize(40, 20);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) bitmap.setPixelColor(x, y, PictureColor);
        }
        TMemoryStream stream;
        bitmap.saveToStream(stream);
        return stream.bytes();
    }();
    return bytes;
}

// Minimum and maximum constraints are equal, which pins the outer size to 300 x 200. PixelsPerInch
// and TextHeight are the design values against which the display's resolution and measured text
// height are compared. The two images share the edge at 10, and Below has no picture, so its area
// shows plain background unless a test gives it one.
constexpr std::string_view TestFormDefinition = R"(object TestForm: TTestForm
  Left = 10
  Top = 20
  Width = 300
  Height = 200
  Caption = 'Test'
  Color = clBtnFace
  Constraints.MinWidth = 300
  Constraints.MaxWidth = 300
  Constraints.MinHeight = 200
  Constraints.MaxHeight = 200
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Position = poDesktopCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Top: TImage
    Left = 0
    Top = 0
    Width = 40
    Height = 10
    Picture.Resource = 'TESTPICTURE'
  end
  object Below: TImage
    Left = 0
    Top = 10
    Width = 300
    Height = 190
  end
end
)";

class TTestForm : public TForm {
public:
    // The definition is read in the constructor's body, after the member initialisers have run.
    // Reading it any earlier would let those initialisers reset the bound pointers to null. The
    // resource name is a parameter so that a test can supply a different or faulty definition.
    explicit TTestForm(TApplication& owner, std::function<void()> whenCreated = {}, std::string resource = "TTESTFORM")
        : TForm(owner), whenCreated_(std::move(whenCreated)) {
        readDefinition(resource, {.fields = {{"Top", field(TopImage)}, {"Below", field(BelowImage)}},
                                  .methods = {{"FormCreate", [this](TObject&) {
                                                   // Counted before the callback runs, so a callback
                                                   // that throws still leaves created at 1. The lambda
                                                   // holds this, so the form must stay at its address.
                                                   ++created;
                                                   if (whenCreated_) whenCreated_();
                                               }}}});
    }
    // Has to match the class named in the definition's first line, or reading fails as the
    // FormClass row below shows.
    const char* className() const override { return "TTestForm"; }

    // Both pointers refer to controls the form holds and are filled in by readDefinition. They
    // stay null for a name the definition does not contain.
    TImage* TopImage = nullptr;
    TImage* BelowImage = nullptr;
    int created = 0;

private:
    std::function<void()> whenCreated_;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerResource("TTESTFORM", TestFormDefinition);
        registerResource("TESTPICTURE", std::span<const std::uint8_t>(pictureFile()));
    }
    // Member order matters here. The display is in place before the application is built and is
    // removed after it is destroyed, and boxes_ needs a finished application_ for its initialiser.
    ScopedDisplay display_{std::make_shared<FakeDisplay>()};
    TApplication application_;
    std::shared_ptr<std::vector<testing::ShownBox>> boxes_ = testing::recordErrorBoxes(application_);
};

TEST_F(FormTest, ConstructionReadsTheDefinitionAndBindsFieldsAndHandlers) {
    TTestForm form(application_);
    EXPECT_EQ(form.caption(), "Test");
    EXPECT_EQ(form.boundsRect(), (TRect{10, 20, 310, 220}));
    EXPECT_EQ(form.constraints(), (TSizeConstraints{300, 200, 300, 200}));
    EXPECT_EQ(form.color(), clBtnFace);
    EXPECT_EQ(form.position(), TPosition::poDesktopCenter);
    ASSERT_EQ(form.controls().size(), 2u);
    EXPECT_EQ(form.TopImage, form.findControl("Top"));
    EXPECT_EQ(form.BelowImage, form.findControl("Below"));
    EXPECT_EQ(form.TopImage->boundsRect(), (TRect{0, 0, 40, 10}));
    EXPECT_EQ(form.TopImage->picture().width(), 40);
    EXPECT_EQ(form.BelowImage->picture().graphic(), nullptr);
    // The creation handler runs after construction, not inside it.
    EXPECT_EQ(form.created, 0);
    form.afterConstruction();
    EXPECT_EQ(form.created, 1);
}

TEST_F(FormTest, AnErrorInTheCreationHandlerGoesToTheErrorBoxAndConstructionGoesOn) {
    application_.setTitle("Tester");
    TTestForm form(application_, [] { throw EInvalidGraphic("Invalid GIF signature"); });
    // The handler's exception must not leave this call. It ends up as one recorded box with the
    // application's title, and the message has gained its closing period on the way.
    form.afterConstruction();
    ASSERT_EQ(boxes_->size(), 1u);
    EXPECT_EQ(boxes_->front(), (testing::ShownBox{"Tester", "Invalid GIF signature."}));
    EXPECT_EQ(form.created, 1);
}

TEST_F(FormTest, ADefinitionWithAnUnknownPropertyOrMethodFails) {
    struct Case {
        const char* name;
        const char* definition;
        const char* message;
    };
    const Case cases[] = {
        {"FormProperty", "object TestForm: TTestForm\n  Colour = 1\nend",
         "Error reading TTestForm.Colour: Property Colour does not exist"},
        {"ControlProperty", "object TestForm: TTestForm\n  object Top: TImage\n    Proportional = True\n  end\nend",
         "Error reading Top.Proportional: Property Proportional does not exist"},
        {"ControlClass", "object TestForm: TTestForm\n  object Top: TButton\n  end\nend", "Class TButton not found"},
        {"Method", "object TestForm: TTestForm\n  OnCreate = FormShow\nend",
         "Method FormShow of TTestForm does not exist"},
        {"FormClass", "object TestForm: TOtherForm\nend",
         "The definition BROKEN is of class TOtherForm, not TTestForm"},
        {"Value", "object TestForm: TTestForm\n  Width = 'wide'\nend", "Invalid property value for Width (line 2)"},
        {"Resource", "object TestForm: TTestForm\n  object Top: TImage\n    Picture.Resource = 'NOPE'\n  end\nend",
         "Resource NOPE not found"},
    };
    for (const auto& row : cases) {
        // Each row registers its definition under the same name, so a later registration has to
        // replace the earlier one.
        registerResource("BROKEN", std::string_view(row.definition));
        try {
            // The error is expected from the constructor itself, so the failure line after it is
            // reached only when a faulty definition was accepted.
            TTestForm form(application_, {}, "BROKEN");
            ADD_FAILURE() << row.name << ": no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.message(), row.message) << row.name;
        }
    }
}

// With text measured at 16 against the designed 13, the edge 40 becomes 49.2, so 49, and the
// shared edge 10 becomes 12.3, so 12. The far edges 300 and 200 become 369 and 246. The text
// height is set before construction because the scaling happens there.
TEST_F(FormTest, TheScalingRuleScalesControlsByTheMeasuredTextHeight) {
    (*display_).heightOfText = 16;
    TTestForm form(application_);
    EXPECT_EQ(form.TopImage->boundsRect(), (TRect{0, 0, 49, 12}));
    EXPECT_EQ(form.BelowImage->boundsRect(), (TRect{0, 12, 369, 246}));
    // The form's own size and the picture stay.
    EXPECT_EQ(form.width(), 300);
    EXPECT_EQ(form.height(), 200);
    EXPECT_EQ(form.TopImage->picture().width(), 40);
    EXPECT_EQ(form.TopImage->picture().height(), 20);
}

// The font height is scaled by the resolution ratio and rounded: -11 * 120 / 96 = -13.75 gives
// -14, and 192 / 96 doubles it to -22. The recorded measurement must already have the new height,
// since the control scaling depends on that measured text. Clearing the record for each row lets
// the count of one hold per form.
TEST_F(FormTest, TheFontFollowsAnotherResolutionBeforeItIsMeasured) {
    struct Case {
        const char* name;
        int pixelsPerInch;
        int fontHeight;
    };
    for (const Case& row : {Case{"Design", 96, -11}, Case{"Larger", 120, -14}, Case{"Double", 192, -22}}) {
        (*display_).dotsPerInch = row.pixelsPerInch;
        (*display_).measuredFonts.clear();
        TTestForm form(application_);
        EXPECT_EQ(form.font().height, row.fontHeight) << row.name;
        EXPECT_EQ(form.pixelsPerInch(), row.pixelsPerInch) << row.name;
        ASSERT_EQ((*display_).measuredFonts.size(), 1u) << row.name;
        EXPECT_EQ((*display_).measuredFonts.front().height, row.fontHeight) << row.name;
    }
}

// Each axis is clamped to its limits while the position is taken as given: 500 x 50 becomes 300 x
// 200, so the rectangle ends at 5 + 300 and 6 + 200. The second call repeats this with a window
// present, with one value too small and the other too large.
TEST_F(FormTest, TheOuterSizeStaysWithinTheConstraints) {
    TTestForm form(application_);
    form.setBounds(5, 6, 500, 50);
    EXPECT_EQ(form.boundsRect(), (TRect{5, 6, 305, 206}));
    form.createWindow();
    form.setBounds(7, 8, 1, 1000);
    EXPECT_EQ(form.boundsRect(), (TRect{7, 8, 307, 208}));
}

TEST_F(FormTest, ShowingPlacesTheWindowOnceByTheDesktopCentre) {
    (*display_).desktop = {1000, 600};
    TTestForm form(application_);
    form.createWindow();
    form.show();
    // (1000 - 300) / 2 = 350 and (600 - 200) / 2 = 200.
    EXPECT_EQ(form.boundsRect(), (TRect{350, 200, 650, 400}));
    form.hide();
    form.setBounds(0, 0, 300, 200);
    form.show();
    EXPECT_EQ(form.boundsRect(), (TRect{0, 0, 300, 200})) << "a later show keeps the place";
}

// The picture is 40 x 20 but its control ends at y 10. Pixel (39, 9) is thus the last one drawn,
// and (10, 10) already belongs to the empty control below.
TEST_F(FormTest, PaintingDrawsPicturesAtTheirSizeCutByTheControlOnTheBackground) {
    TTestForm form(application_);
    form.createWindow();
    form.show();
    ASSERT_TRUE(form.paintInvalid());
    const TBitmap& buffer = *form.backBuffer();
    ASSERT_EQ(buffer.width(), form.clientWidth());
    EXPECT_EQ(buffer.pixelColor(0, 0), PictureColor);
    EXPECT_EQ(buffer.pixelColor(39, 9), PictureColor);
    EXPECT_EQ(buffer.pixelColor(40, 5), Face) << "right of the picture";
    EXPECT_EQ(buffer.pixelColor(10, 10), Face) << "the picture's lower half lies outside its control";
    EXPECT_EQ(buffer.pixelColor(299, 199), Face);
    EXPECT_FALSE(form.paintInvalid()) << "nothing left to paint";
}

TEST_F(FormTest, RepaintRequestsMergeAndAChangedPictureRepaintsItsControl) {
    TTestForm form(application_);
    form.createWindow();
    form.show();
    // The first paint clears what showing marked, so the request seen further down can come only
    // from the change to the picture.
    form.paintInvalid();
    EXPECT_FALSE(form.paintPending());
    // Painted over behind the form's back, then a change of the picture's graphic asks for a repaint.
    TBitmap* bitmap = static_cast<TBitmap*>(form.TopImage->picture().graphic());
    bitmap->canvas().brushColor = rgb(1, 2, 3);
    bitmap->canvas().fillRect({0, 0, 40, 20});
    EXPECT_TRUE(form.paintPending());
    EXPECT_TRUE(form.paintInvalid());
    EXPECT_EQ(form.backBuffer()->pixelColor(20, 5), rgb(1, 2, 3));
    EXPECT_FALSE(form.paintPending());
}

// What the form's window shows: its surface, which SDL's dummy driver keeps in memory.
SDL_Surface& windowSurface(const TForm& form) {
    // The surface belongs to SDL and must not be freed here. It is fetched anew for each use
    // because SDL invalidates it when the window is resized.
    SDL_Surface* surface = SDL_GetWindowSurface(SDL_GetWindowFromID(form.windowId()));
    if (!surface) throw std::runtime_error(SDL_GetError());
    return *surface;
}

TColor shownColor(const SDL_Surface& surface, int x, int y) {
    // The pitch is counted in bytes and may include padding, so the row is found on a byte pointer
    // before pixels are indexed. The cast to Uint32 requires a surface with four bytes per pixel,
    // and SDL_GetRGB takes care of the channel order.
    const auto* row = static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch;
    Uint8 red = 0;
    Uint8 green = 0;
    Uint8 blue = 0;
    SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], surface.format, &red, &green, &blue);
    return rgb(red, green, blue);
}

// Paints what is marked after covering the window with a colour that no paint uses, so that every pixel the
// paint showed can be told from those it left alone.
constexpr TColor Untouched = rgb(9, 99, 199);
void paintOverUntouched(TForm& form) {
    SDL_Surface& surface = windowSurface(form);
    // These components must stay equal to Untouched, which the tests compare against.
    SDL_FillRect(&surface, nullptr, SDL_MapRGB(surface.format, 9, 99, 199));
    // A fatal assertion returns only from this helper, so the calling test goes on to its own
    // checks even when nothing was painted.
    ASSERT_TRUE(form.paintInvalid());
}

// Coordinates are client pixels of the window, and the text in where is printed when the colour
// differs, to tell apart the rows of one test.
struct ShownPixel {
    int x;
    int y;
    TColor color;
    const char* where;
};

void expectShown(const TForm& form, const std::vector<ShownPixel>& pixels) {
    const SDL_Surface& surface = windowSurface(form);
    for (const ShownPixel& pixel : pixels) {
        EXPECT_EQ(shownColor(surface, pixel.x, pixel.y), pixel.color) << pixel.where;
    }
}

TEST_F(FormTest, TheWindowIsMadeWhereItsFirstShowingPutsIt) {
    (*display_).desktop = {1000, 600};
    TTestForm form(application_);
    form.createWindow();
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(form.windowId()), &x, &y);
    EXPECT_EQ((TPoint{x, y}), (TPoint{350, 200})) << "showing would move the window and wait on the window manager";
    EXPECT_EQ(form.boundsRect(), (TRect{10, 20, 310, 220})) << "the form itself moves when it is shown";
}

TEST_F(FormTest, AChangedPictureShowsTheAreaItCoversAndNothingElse) {
    TTestForm form(application_);
    // The temporary bitmap dies at the end of this statement. Later changes must therefore go
    // through the graphic the picture holds, not through this one.
    form.BelowImage->picture().setGraphic(solidBitmap(30, 20, rgb(0, 200, 0)).get());
    form.createWindow();
    form.show();
    form.paintInvalid();
    ASSERT_FALSE(form.paintPending());

    // The picture of the 300 x 190 control below covers 30 x 20 of it, from client (0, 10).
    TBitmap& bitmap = *static_cast<TBitmap*>(form.BelowImage->picture().graphic());
    bitmap.canvas().brushColor = rgb(1, 2, 3);
    bitmap.canvas().fillRect({0, 0, 30, 20});
    // The order is change, cover, paint: the change marks the area, the cover hides what was
    // shown, and the paint restores only the marked part. The last restored pixel is (29, 29),
    // because the picture starts at y 10 and is 20 high.
    paintOverUntouched(form);
    expectShown(form, {{0, 10, rgb(1, 2, 3), "the picture's corner"},
                       {29, 29, rgb(1, 2, 3), "the picture's far corner"},
                       {30, 10, Untouched, "right of the picture, in its control"},
                       {0, 30, Untouched, "below the picture, in its control"},
                       {0, 9, Untouched, "the control above"},
                       {299, 199, Untouched, "the far corner of the window"}});
}

TEST_F(FormTest, APictureThatShrinksOrGoesLeavesTheBackgroundWhereItWas) {
    TTestForm form(application_);
    form.BelowImage->picture().setGraphic(solidBitmap(30, 20, rgb(0, 200, 0)).get());
    form.createWindow();
    form.show();
    form.paintInvalid();

    // The area to repaint must include the old 30 x 20 as well as the new 10 x 5, or the rest of
    // the larger picture would stay on screen. The small one ends at (9, 14).
    form.BelowImage->picture().setGraphic(solidBitmap(10, 5, rgb(0, 0, 200)).get());
    paintOverUntouched(form);
    expectShown(form, {{9, 14, rgb(0, 0, 200), "the smaller picture"},
                       {29, 29, Face, "where the larger one was"},
                       {10, 10, Face, "beside the smaller one"},
                       {30, 10, Untouched, "beyond both"}});

    // Now only the last 10 x 5 has to be cleared, so (10, 10), which the first picture once
    // covered, keeps the marker colour.
    form.BelowImage->picture().setGraphic(nullptr);
    paintOverUntouched(form);
    expectShown(form, {{0, 10, Face, "where the picture was"}, {10, 10, Untouched, "beyond it"}});
}

// A graphic that reports a change while it draws, as an animation does when it composes its first frame.
class TChangingGraphic final : public TGraphic {
public:
    const char* className() const override { return "TChangingGraphic"; }
    int width() const override { return 10; }
    int height() const override { return 10; }
    void setWidth(int) override {}
    void setHeight(int) override {}
    bool empty() const override { return false; }
    void draw(TCanvas& canvas, const TRect& rect) override {
        ++draws;
        // Reported in the middle of drawing, before any pixel is filled. If the form took this as
        // a new request, each paint would ask for the next and painting would never settle.
        changed(*this);
        canvas.brushColor = rgb(0, 0, 255);
        canvas.fillRect(rect);
    }
    void loadFromStream(TStream&) override {}
    void saveToStream(TStream&) override {}
    // Assigning from the same class copies nothing, so a copy keeps its own draws count. Any other
    // source, null included, is left to the base class.
    void assign(const TPersistent* source) override {
        if (!dynamic_cast<const TChangingGraphic*>(source)) TGraphic::assign(source);
    }
    int draws = 0;
};

TEST_F(FormTest, AChangeWhileTheControlPaintsDoesNotAskForAnotherPaint) {
    // The class is registered before setGraphic needs it and removed at the end of the test. The
    // checks in between are EXPECTs, which do not return early, so the removal is still reached
    // when one fails.
    registerPictureClass("TChangingGraphic",
                         [] { return std::unique_ptr<TGraphic>(std::make_unique<TChangingGraphic>()); });
    TTestForm form(application_);
    TChangingGraphic source;
    form.BelowImage->picture().setGraphic(&source);
    form.createWindow();
    form.show();
    EXPECT_TRUE(form.paintInvalid());
    // The count is read from the picture's own graphic, since source itself is never drawn.
    EXPECT_EQ(static_cast<TChangingGraphic*>(form.BelowImage->picture().graphic())->draws, 1);
    EXPECT_EQ(form.backBuffer()->pixelColor(0, 10), rgb(0, 0, 255));
    EXPECT_FALSE(form.paintPending());
    unregisterPictureClass("TChangingGraphic");
}

TEST_F(FormTest, AStretchedPictureFillsItsWholeControl) {
    TTestForm form(application_);
    form.BelowImage->setStretch(true);
    // Left half dark, right half light: stretched over 300 x 190 from client (0, 10), the halves meet at x 150.
    auto halves = solidBitmap(2, 1, rgb(0, 0, 90));
    // Each of the two source pixels ends up 150 wide, so x 149 is the last dark column and x 150
    // the first light one.
    halves->setPixelColor(1, 0, rgb(0, 0, 250));
    form.BelowImage->picture().setGraphic(halves.get());
    form.createWindow();
    form.show();
    paintOverUntouched(form);
    expectShown(form, {{0, 10, rgb(0, 0, 90), "the control's corner"},
                       {149, 150, rgb(0, 0, 90), "left of the middle"},
                       {150, 150, rgb(0, 0, 250), "right of the middle"},
                       {299, 199, rgb(0, 0, 250), "the control's far corner"},
                       {0, 9, PictureColor, "the control above"}});

    // A change of the picture repaints the whole control, where the picture now lies, and nothing else.
    TBitmap& bitmap = *static_cast<TBitmap*>(form.BelowImage->picture().graphic());
    bitmap.canvas().brushColor = rgb(0, 90, 0);
    // Only the left source pixel changes, yet the far corner must be repainted too, in its old
    // colour. With stretching, a change anywhere in the picture marks the full control.
    bitmap.canvas().fillRect({0, 0, 1, 1});
    paintOverUntouched(form);
    expectShown(form, {{0, 10, rgb(0, 90, 0), "the control's corner"},
                       {299, 199, rgb(0, 0, 250), "its far corner"},
                       {0, 9, Untouched, "the control above"}});
}

TEST_F(FormTest, StretchIsReadFromTheDefinition) {
    registerResource("STRETCHED", std::string_view("object TestForm: TTestForm\n  object Top: TImage\n"
                                                   "    Stretch = True\n  end\n  object Below: TImage\n"
                                                   "    Stretch = False\n  end\nend"));
    TTestForm form(application_, {}, "STRETCHED");
    EXPECT_TRUE(form.TopImage->stretch());
    EXPECT_FALSE(form.BelowImage->stretch());
    // A number is not accepted for a yes-or-no property, even though 1 might be read as true.
    registerResource("BROKEN", std::string_view("object TestForm: TTestForm\n  object Top: TImage\n"
                                                "    Stretch = 1\n  end\nend"));
    try {
        TTestForm broken(application_, {}, "BROKEN");
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "Invalid property value for Stretch");
    }
}

TEST_F(FormTest, AKeptClientSizeSetsTheOuterSizeWithinTheConstraints) {
    // Without constraints the outer size is free to follow the client size. The definition used by
    // the second form pins it, so there 280 x 150 is raised back to 300 x 200.
    registerResource("FREE", std::string_view("object TestForm: TTestForm\n  Width = 300\n  Height = 200\nend"));
    TTestForm free(application_, {}, "FREE");
    free.createWindow();
    free.setClientSize(280, 150);
    // SDL's dummy video has no window manager and so no frame: the outer size is the client size.
    EXPECT_EQ(free.boundsRect(), (TRect{0, 0, 280, 150}));
    EXPECT_EQ(free.clientWidth(), 280);
    EXPECT_EQ(free.clientHeight(), 150);
    EXPECT_EQ(free.backBuffer()->width(), 280);
    EXPECT_EQ(free.backBuffer()->height(), 150);

    TTestForm fixed(application_);
    fixed.createWindow();
    fixed.setClientSize(280, 150);
    EXPECT_EQ(fixed.width(), 300) << "the constraints hold";
    EXPECT_EQ(fixed.height(), 200) << "the constraints hold";
}

TEST_F(FormTest, KeysAndTypedCharactersReachTheFormWhoseWindowHasThem) {
    TTestForm* created = nullptr;
    application_.createForm(created);
    TTestForm& form = *created;
    std::vector<TKey> keys;
    std::string typed;
    // Both handlers write to locals of this test, so the queued events have to be processed before
    // it ends.
    form.onKeyDown = [&keys](TObject&, TKey key) { keys.push_back(key); };
    form.onKeyPress = [&typed](TObject&, char character) { typed += character; };

    // clang-format off
    const std::pair<SDL_Keycode, TKey> presses[] = {
        {SDLK_LEFT, TKey::kLeft},     {SDLK_RIGHT, TKey::kRight}, {SDLK_UP, TKey::kUp},
        {SDLK_DOWN, TKey::kDown},     {SDLK_HOME, TKey::kHome},   {SDLK_END, TKey::kEnd},
        {SDLK_SPACE, TKey::kSpace},   {SDLK_ESCAPE, TKey::kEscape}, {SDLK_RETURN, TKey::kEnter},
        {SDLK_KP_ENTER, TKey::kEnter}, {SDLK_a, TKey::kOther}};
    // clang-format on
    auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); };
    for (const auto& [code, key] : presses) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = form.windowId();
        event.key.keysym.sym = code;
        push(event);
    }
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = form.windowId();
    // "+", an e with an acute accent in UTF-8, "-": the two bytes beyond ASCII are left out.
    std::strcpy(text.text.text, "+\xC3\xA9-");
    push(text);
    // Another window's keys are not this form's.
    SDL_Event elsewhere{};
    elsewhere.type = SDL_KEYDOWN;
    // An id that differs from the form's window. Its key would appear as an extra entry in keys if
    // events were not sorted by window.
    elsewhere.key.windowID = form.windowId() + 100;
    elsewhere.key.keysym.sym = SDLK_q;
    push(elsewhere);
    // The events wait in SDL's queue until this call, which delivers them to the handlers.
    application_.processMessages();

    std::vector<TKey> expected;
    // Built from the table in push order, so the comparison also checks that order is kept and
    // that a key without its own value still arrives, as kOther.
    for (const auto& press : presses) expected.push_back(press.second);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(typed, "+-");
}

}  // namespace
}  // namespace tarvo
