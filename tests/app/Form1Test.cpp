// The main window as its definition builds it, its creation handler, and the start-up show commands.

#include "app/Unit1.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/ProgramResources.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/ProgramFile.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::FakeDisplay;
using testing::ScopedDisplay;

// Sets up an application on a fake display for each test. Members are built in the order they
// stand, so the display exists before application_, and boxes_ can be attached to it last; they
// are destroyed in reverse.
class Form1Test : public ::testing::Test {
protected:
    // The show command outlives the fixture, so it is put back to 0, which reads back as the
    // default 10.
    ~Form1Test() override { setStartupShowCommand(0); }

    // As in the program, the resources are there before the application object.
    bool registered_ = (registerProgramResources(), true);
    ScopedDisplay display_{std::make_shared<FakeDisplay>()};
    TApplication application_;
    std::shared_ptr<std::vector<testing::ShownBox>> boxes_ = testing::recordErrorBoxes(application_);
};

TEST_F(Form1Test, TheDefinitionIsReadBack) {
    TForm1 form(application_);
    EXPECT_EQ(form.caption(), "Tarvo U");
    EXPECT_EQ(form.boundsRect(), (TRect{288, 132, 288 + 1280, 132 + 790}));
    EXPECT_EQ(form.constraints(), (TSizeConstraints{1280, 790, 1280, 790}));
    EXPECT_EQ(form.color(), clBtnFace);
    EXPECT_EQ(colorToRGB(form.color()), rgb(240, 240, 240));
    EXPECT_FALSE(form.horzScrollBarVisible());
    EXPECT_FALSE(form.vertScrollBarVisible());
    EXPECT_EQ(form.borderIcons(), biSystemMenu | biMinimize);
    EXPECT_EQ(form.borderStyle(), TBorderStyle::bsSizeable);
    EXPECT_EQ(form.font().height, -11);
    EXPECT_EQ(form.font().name, "MS Sans Serif");
    EXPECT_EQ(form.font().color, clWindowText);
    EXPECT_FALSE(form.oldCreateOrder());
    EXPECT_EQ(form.position(), TPosition::poDesktopCenter);
    EXPECT_EQ(form.pixelsPerInch(), 96);
    EXPECT_EQ(form.textHeight(), 13);
    EXPECT_TRUE(form.onCreate);
    ASSERT_TRUE(form.icon().has_value());
    EXPECT_EQ(form.icon()->width, 32);
    EXPECT_EQ(form.icon()->height, 32);

    ASSERT_EQ(form.controls().size(), 2u);
    EXPECT_EQ(form.controls()[0].get(), form.Image1);
    EXPECT_EQ(form.controls()[1].get(), form.Image2);
    EXPECT_EQ(form.Image1->name(), "Image1");
    EXPECT_EQ(form.Image1->boundsRect(), (TRect{0, 0, 1280, 70}));
    // Image2 starts where Image1 ends: 790 - 70 leaves it 720 high.
    EXPECT_EQ(form.Image2->boundsRect(), (TRect{0, 70, 1280, 790}));
    EXPECT_TRUE(form.Image1->visible());
    EXPECT_TRUE(form.Image2->visible());
    const TGraphic* banner = form.Image1->picture().graphic();
    ASSERT_NE(banner, nullptr);
    EXPECT_STREQ(banner->className(), "TBitmap");
    EXPECT_EQ(banner->width(), 1280);
    EXPECT_EQ(banner->height(), 70);
    EXPECT_EQ(static_cast<const TBitmap*>(banner)->pixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(form.Image2->picture().graphic(), nullptr);
}

// For a 24-bit icon readIconFile takes alpha from the mask alone, so a top byte of 0xFF in each
// pixel means that no mask bit is set.
TEST_F(Form1Test, TheApplicationCarriesTheProgramIcon) {
    ASSERT_TRUE(application_.icon().has_value());
    EXPECT_EQ(application_.icon()->width, 32);
    EXPECT_EQ(application_.icon()->height, 32);
    // The icon has no transparent pixels.
    for (const std::uint32_t pixel : application_.icon()->argb) ASSERT_EQ(pixel >> 24, 0xFFu);
}

// The definition's text height is 13 and the display reports 16, so the controls scale by 16/13:
// 1280 gives 1575.4, stored as 1575, 70 gives 86 and 790 gives 972. Image2 is then 972 - 86 = 886
// high. The banner's own 1280 x 70 pixels and the form's size must not change.
TEST_F(Form1Test, ATallerTextScalesTheImageControlsButNotTheBannerOrTheWindow) {
    (*display_).heightOfText = 16;
    TForm1 form(application_);
    EXPECT_EQ(form.Image1->boundsRect(), (TRect{0, 0, 1575, 86}));
    EXPECT_EQ(form.Image2->boundsRect(), (TRect{0, 86, 1575, 972}));
    EXPECT_EQ(form.Image2->width(), 1575);
    EXPECT_EQ(form.Image2->height(), 886);
    EXPECT_EQ(form.Image1->picture().width(), 1280);
    EXPECT_EQ(form.Image1->picture().height(), 70);
    EXPECT_EQ(form.width(), 1280);
    EXPECT_EQ(form.height(), 790);
}

TEST_F(Form1Test, WithoutTheAnimationTheErrorBoxNamesTheDoubledPathAndTheWindowStillOpens) {
    // Set before the form is created, because the error box expected below carries the title as
    // its caption.
    application_.setTitle("TarvoU");
    application_.createForm(Form1);
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(application_.mainForm(), Form1);
    EXPECT_TRUE(Form1->hasWindow());
    // The expected folder comes from the running test binary, so the test works wherever that
    // stands, as long as the animation is not there.
    const std::string program = programFileName();
    const std::string folder = program.substr(0, program.rfind('/'));
    ASSERT_EQ(boxes_->size(), 1u);
    EXPECT_EQ(boxes_->front().caption, "TarvoU");
    EXPECT_EQ(boxes_->front().text, "Cannot open file \"" + folder + "/Sys/Wii/test.gif\". No such file or directory.");
    EXPECT_EQ(Form1->Image2->picture().graphic(), nullptr);
    application_.shutdown();
    // Form1 is a global and is cleared so that no later test meets a form of this application.
    Form1 = nullptr;
}

struct PathCase {
    const char* name;
    const char* programFile;
    const char* path;
};

class AnimationPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AnimationPath, KeepsTheFoldersSeparatorAndAddsTheFixedName) {
    EXPECT_EQ(animationPath(GetParam().programFile), GetParam().path);
}

// The folder keeps its last slash and the fixed part starts with another, hence the double one:
// /opt/tarvo/ followed by /Sys/Wii/test.gif. Dots and blanks in the names make no difference.
INSTANTIATE_TEST_SUITE_P(Programs, AnimationPath,
                         ::testing::Values(PathCase{"Usual", "/opt/tarvo/tarvo-u", "/opt/tarvo//Sys/Wii/test.gif"},
                                           PathCase{"AtTheRoot", "/tarvo-u", "//Sys/Wii/test.gif"},
                                           PathCase{"DotsAndBlanks", "/a b/c.d/x.y", "/a b/c.d//Sys/Wii/test.gif"}),
                         testing::caseName<PathCase>);

struct ShowCase {
    const char* name;
    int command;
    TWindowState state;
};

// Form1Test is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class StartupShowCommand : public Form1Test, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(StartupShowCommand, SetsTheMainWindowsStateAndKeepsItsSize) {
    setStartupShowCommand(GetParam().command);
    application_.createForm(Form1);
    // Termination is asked for before run, so that run shows the main window and returns without
    // waiting for events.
    application_.terminate();
    application_.run();
    EXPECT_EQ(Form1->windowState(), GetParam().state);
    EXPECT_TRUE(Form1->visible());
    EXPECT_EQ(Form1->width(), 1280);
    EXPECT_EQ(Form1->height(), 790);
    application_.shutdown();
    Form1 = nullptr;
}

// Only 3 and 7 lead to another state than normal here; 2, despite its label, must leave the window
// normal, as do 1 and 10.
INSTANTIATE_TEST_SUITE_P(Commands, StartupShowCommand,
                         ::testing::Values(ShowCase{"Maximised", 3, TWindowState::wsMaximized},
                                           ShowCase{"MinimisedNotActive", 7, TWindowState::wsMinimized},
                                           ShowCase{"Default", 10, TWindowState::wsNormal},
                                           ShowCase{"ShowNormal", 1, TWindowState::wsNormal},
                                           ShowCase{"Minimised", 2, TWindowState::wsNormal}),
                         testing::caseName<ShowCase>);

// Needs no fixture, since neither a form nor a display is involved.
TEST(StartupShowCommandDefault, IsShowDefaultWithoutAnInjectedOne) {
    setStartupShowCommand(0);
    EXPECT_EQ(startupShowCommand(), 10);
}

}  // namespace
}  // namespace tarvo
