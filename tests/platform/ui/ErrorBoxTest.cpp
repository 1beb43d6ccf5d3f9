// The error box's picture: its text drawn by the font renderer that the first box loads, which goes again with
// the application.

#include "platform/ui/ErrorBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ui/Application.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::PrintTo;

// Where the layout puts things: a margin of 12 around a 32-pixel icon, the text right of it.
constexpr int Margin = 12;
constexpr int IconSize = 32;
constexpr int TextLeft = Margin + IconSize + Margin;

SDL_Color colorAt(const SDL_Surface& surface, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(surface.pixels) + y * surface.pitch;
    const Uint32 pixel = reinterpret_cast<const Uint32*>(row)[x];
    SDL_Color color{};
    SDL_GetRGBA(pixel, surface.format, &color.r, &color.g, &color.b, &color.a);
    return color;
}

// Pixels of text: the text is black on the light face, smoothed at its edges.
int darkPixels(const SDL_Surface& surface, const SDL_Rect& area) {
    int dark = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const SDL_Color color = colorAt(surface, x, y);
            if (color.r < 96 && color.g < 96 && color.b < 96) ++dark;
        }
    }
    return dark;
}

struct BoxText {
    const char* name;
    std::string text;
    bool wraps;
};

class ErrorBoxPicture : public ::testing::TestWithParam<BoxText> {};

TEST_P(ErrorBoxPicture, ShowsTheTextBesideTheIconAndOKOnTheButton) {
    {
        TApplication application;
        const TErrorBoxPicture picture = drawErrorBox(GetParam().text);
        ASSERT_NE(picture.surface, nullptr);
        const SDL_Surface& surface = *picture.surface;
        const SDL_Rect& button = picture.button;

        const SDL_Rect textArea{TextLeft, Margin, surface.w - TextLeft, button.y - 2 * Margin};
        EXPECT_GT(darkPixels(surface, textArea), 30) << "no text right of the icon";
        EXPECT_GT(darkPixels(surface, button), 10) << "no OK on the button";
        const SDL_Color disc = colorAt(surface, Margin + IconSize / 2, Margin + 3);
        EXPECT_GT(disc.r, 200);
        EXPECT_LT(disc.g, 60);
        EXPECT_EQ(button.x + button.w + Margin, surface.w) << "the button sits in the lower right corner";
        EXPECT_EQ(button.y + button.h + Margin, surface.h);
        // One line keeps the icon's height; a wrapped text is taller, and never wider than 520 pixels.
        if (GetParam().wraps) {
            EXPECT_GT(surface.h, 3 * Margin + IconSize + button.h);
            EXPECT_LE(surface.w, TextLeft + 520 + 2 * Margin);
        } else {
            EXPECT_EQ(surface.h, 3 * Margin + IconSize + button.h);
        }
        EXPECT_TRUE(testing::fontRendererLoaded());
    }
    EXPECT_FALSE(testing::fontRendererLoaded()) << "the font renderer outlives the application";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ErrorBoxPicture,
    ::testing::Values(BoxText{"OneLine", "Invalid GIF signature.", false},
                      BoxText{"Wrapped",
                              "Cannot open file \"/a/rather/long/folder/name/that/goes/on/for/a/while/and/then"
                              "/some/more/tarvo-u//Sys/Wii/test.gif\". No such file or directory.",
                              true}),
    testing::caseName<BoxText>);

}  // namespace
}  // namespace tarvo
