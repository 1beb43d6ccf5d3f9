/*
 * Checks the platform-free arithmetic behind a form: centring a window on the desktop, scaling
 * control bounds by a text height ratio, the rounded multiply-and-divide, and the text an error
 * box shows. Each group pairs a row struct with a parameterised fixture, and its single test body
 * calls one function and compares the result with the row. The rows carry a name as their first
 * field, which caseName turns into the test's name. A new case therefore needs only a new row, and
 * no state passes between rows.
 */
#include "platform/ui/FormRules.h"

#include <gtest/gtest.h>

#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::caseName;

// The expected point is the window's top left corner, half the leftover space on each axis: (1920
// - 1280) / 2 = 320 and (1080 - 790) / 2 = 145. Each axis is held at 0 separately, so a 1000 x
// 2000 desktop gives 0 across but (2000 - 790) / 2 = 605 down.
struct PositionCase {
    const char* name;
    TSize desktop;
    TSize window;
    TPoint expected;
};

class DesktopCenter : public ::testing::TestWithParam<PositionCase> {};

TEST_P(DesktopCenter, PlacesTheOuterCornerByTheRule) {
    const auto& row = GetParam();
    EXPECT_EQ(desktopCenterPosition(row.desktop, row.window), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopCenter,
    ::testing::Values(PositionCase{"FullHd", {1920, 1080}, {1280, 790}, {320, 145}},
                      PositionCase{"SmallerThanTheWindowSticksToTheOrigin", {1024, 768}, {1280, 790}, {0, 0}},
                      PositionCase{"OddDifferenceRoundsDown", {1921, 1081}, {1280, 790}, {320, 145}},
                      PositionCase{"NarrowButTall", {1000, 2000}, {1280, 790}, {0, 605}},
                      PositionCase{"TwoMonitorsSideBySide", {3840, 1080}, {1280, 790}, {1280, 145}},
                      PositionCase{"ExactFit", {1280, 790}, {1280, 790}, {0, 0}},
                      // -1 / 2 is 0 toward zero; rounding down would give -1, which the rule never sees.
                      PositionCase{"OnePixelShort", {1279, 789}, {1280, 790}, {0, 0}}),
    caseName<PositionCase>);

// The ratio is measured / designed, and both corners of the rectangle are scaled as coordinates.
// Width and height are never scaled themselves, so neighbours that share an edge still share it
// afterwards: the 70 that ends the banner and starts the animation area becomes 86 in both rows.
struct ScaleCase {
    const char* name;
    TRect bounds;
    int measured;
    int designed;
    TRect expected;
};

class ScaleBounds : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleBounds, ScalesEachEdgeAndRounds) {
    const auto& row = GetParam();
    EXPECT_EQ(scaleBounds(row.bounds, row.measured, row.designed), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ratios, ScaleBounds,
    ::testing::Values(
        // 1280 * 16 / 13 = 1575.4 and 70 * 16 / 13 = 86.2.
        ScaleCase{"BannerAtSixteen", {0, 0, 1280, 70}, 16, 13, {0, 0, 1575, 86}},
        // The bottom edge 790 * 16 / 13 = 972.3: the height is 972 - 86 = 886, not 720 * 16 / 13 = 886.2 rounded
        // on its own.
        ScaleCase{"AnimationAreaAtSixteen", {0, 70, 1280, 790}, 16, 13, {0, 86, 1575, 972}},
        ScaleCase{"SameHeightChangesNothing", {0, 70, 1280, 790}, 13, 13, {0, 70, 1280, 790}},
        // Left 10 -> 11.5 -> 12 and right 33 -> 38.1 -> 38: the width becomes 26, where the width 23 scaled
        // on its own (26.5) would round to 27.
        ScaleCase{"EdgesRoundOnTheirOwn", {10, 20, 33, 40}, 15, 13, {12, 23, 38, 46}},
        // 13 * 6.5 = 84.5 rounds away from zero.
        ScaleCase{"HalvesRoundAwayFromZero", {13, 0, 39, 13}, 13, 2, {85, 0, 254, 85}},
        ScaleCase{"Shrinking", {0, 70, 1280, 790}, 10, 13, {0, 54, 985, 608}}),
    caseName<ScaleCase>);

// The expected value is a * b / c to the nearest integer. For -11 * 120 / 96 = -13.75 that is -14.
// The product 2000000000 * 3 does not fit in 32 bits, so it has to be formed in a wider type
// before the division brings it back to 1500000000. A zero divisor yields -1 instead of a
// division.
struct MulDivCase {
    const char* name;
    int a;
    int b;
    int c;
    int expected;
};

class MulDiv : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDiv, RoundsHalvesAwayFromZero) {
    const auto& row = GetParam();
    EXPECT_EQ(mulDivRounded(row.a, row.b, row.c), row.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, MulDiv,
                         ::testing::Values(MulDivCase{"Exact", 26, 16, 13, 32},
                                           MulDivCase{"HalfUp", 5, 1, 2, 3},
                                           MulDivCase{"NegativeHalfAwayFromZero", -5, 1, 2, -3},
                                           MulDivCase{"NegativeDivisor", 5, 1, -2, -3},
                                           MulDivCase{"FontAtOneHundredTwenty", -11, 120, 96, -14},
                                           MulDivCase{"NoOverflowInTheProduct", 2000000000, 3, 4, 1500000000},
                                           MulDivCase{"ZeroDivisor", 7, 3, 0, -1}),
                         caseName<MulDivCase>);
// clang-format on

struct ErrorTextCase {
    const char* name;
    const char* message;
    const char* shown;
};

class ErrorBoxText : public ::testing::TestWithParam<ErrorTextCase> {};

// Only the last character decides, by its code compared with the period's 0x2E. A slash (0x2F)
// gets a period, a hyphen (0x2D) does not, and neither do a blank or a closing parenthesis. The
// last byte 0xBC of the UTF-8 row must count as above 0x2E, which fails if it is compared as a
// negative signed char. Empty text stays empty.
TEST_P(ErrorBoxText, AppendsAPeriodOnlyAfterACharacterAboveIt) {
    const auto& row = GetParam();
    EXPECT_EQ(errorBoxText(row.message), row.shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxText,
    ::testing::Values(ErrorTextCase{"Letter", "Invalid GIF signature", "Invalid GIF signature."},
                      ErrorTextCase{"Digit", "List index out of bounds (3", "List index out of bounds (3."},
                      ErrorTextCase{"QuestionMark", "Why?", "Why?."},
                      ErrorTextCase{"Period", "Done.", "Done."},
                      ErrorTextCase{"ExclamationMark", "Stop!", "Stop!"},
                      ErrorTextCase{"ClosingParenthesis", "Failed (x)", "Failed (x)"},
                      ErrorTextCase{"Blank", "Trailing ", "Trailing "},
                      ErrorTextCase{"Slash", "a/", "a/."},
                      ErrorTextCase{"Hyphen", "a-", "a-"},
                      ErrorTextCase{"Empty", "", ""},
                      ErrorTextCase{"NonAsciiLastByte", "Fehler \xC3\xBC", "Fehler \xC3\xBC."},
                      ErrorTextCase{"OpenMessage",
                                    "Cannot open file \"/opt/t//Sys/Wii/test.gif\". No such file or directory",
                                    "Cannot open file \"/opt/t//Sys/Wii/test.gif\". No such file or directory."}),
    caseName<ErrorTextCase>);
// clang-format on

}  // namespace
}  // namespace tarvo
