/*
 * Checks the millisecond tick counter in two ways: ticksBetween is fed fixed readings from a
 * table, and the live clock is read around sleeps. The live tests measure through ticksBetween
 * too, so they rely on the arithmetic that the table pins down.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::caseName;
using testing::PrintTo;

struct TicksCase {
    const char* name;
    std::uint32_t later;
    std::uint32_t earlier;
    std::int32_t expected;
};

class TicksBetweenTest : public ::testing::TestWithParam<TicksCase> {};

// The counter wraps at 32 bits, so a later reading can be the smaller number: from 0xFFFFFFF0 to 5
// is 16 ticks up to the wrap and 5 after it, 21 in all. The sign tells the direction, up to
// 0x7FFFFFFF ticks forward.
TEST_P(TicksBetweenTest, TakesTheDifferenceIn32BitArithmetic) {
    EXPECT_EQ(ticksBetween(GetParam().later, GetParam().earlier), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Readings, TicksBetweenTest,
    ::testing::Values(TicksCase{"Forward", 100u, 40u, 60},
                      TicksCase{"Equal", 7u, 7u, 0},
                      TicksCase{"Backward", 40u, 100u, -60},
                      TicksCase{"AcrossTheWrap", 5u, 0xFFFFFFF0u, 21},
                      TicksCase{"OneTickAcrossTheWrap", 0u, 0xFFFFFFFFu, 1},
                      TicksCase{"BackAcrossTheWrap", 0xFFFFFFF0u, 5u, -21},
                      TicksCase{"LargestForward", 0x7FFFFFFFu, 0u, 0x7FFFFFFF},
                      TicksCase{"LargestForwardAcrossTheWrap", 0x7FFFFFFEu, 0xFFFFFFFFu, 0x7FFFFFFF}),
    caseName<TicksCase>);
// clang-format on

// Only a lower bound: a sleep may last longer on a busy machine, never shorter.
TEST(Clock, AdvancesAtLeastBySleptMilliseconds) {
    const std::uint32_t before = tickCount();
    sleepMs(20);
    EXPECT_GE(ticksBetween(tickCount(), before), 20);
}

TEST(Clock, NeverRunsBackwards) {
    std::uint32_t previous = tickCount();
    for (int reading = 0; reading < 1000; ++reading) {
        const std::uint32_t now = tickCount();
        // Comparing the difference, not the raw readings, keeps this true if the counter wraps
        // during the loop.
        ASSERT_GE(ticksBetween(now, previous), 0);
        previous = now;
        sleepMs(0);
    }
}

}  // namespace
}  // namespace tarvo
