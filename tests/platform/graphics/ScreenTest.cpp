/*
 * Checks how the screen's colour depth is chosen: an override other than 0 comes first, then the
 * provider's answer, then 32.
 */
#include "platform/graphics/Screen.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// The screen settings are process-wide; each test starts and ends without override or provider.
class ScreenColorDepth : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        overrideScreenColorDepth(0);
        setScreenColorDepthProvider(nullptr);
    }
};

TEST_F(ScreenColorDepth, WithoutDisplayIsTrueColor) { EXPECT_EQ(screenColorDepth(), 32); }

TEST_F(ScreenColorDepth, ProviderIsAskedEachTime) {
    int depth = 16;
    // The lambda refers to depth itself, so the change to 8 is seen only if the provider is called
    // again instead of its first answer being kept.
    setScreenColorDepthProvider([&] { return depth; });
    EXPECT_EQ(screenColorDepth(), 16);
    depth = 8;
    EXPECT_EQ(screenColorDepth(), 8);
    setScreenColorDepthProvider(nullptr);
    EXPECT_EQ(screenColorDepth(), 32);
}

TEST_F(ScreenColorDepth, OverrideWinsOverProviderUntilRemoved) {
    setScreenColorDepthProvider([] { return 24; });
    overrideScreenColorDepth(8);
    EXPECT_EQ(screenColorDepth(), 8);
    overrideScreenColorDepth(4);
    EXPECT_EQ(screenColorDepth(), 4);
    // A single 0 ends both overrides, since the 4 replaced the 8 instead of stacking on it; the
    // provider stayed set underneath and answers 24 again.
    overrideScreenColorDepth(0);
    EXPECT_EQ(screenColorDepth(), 24);
}

TEST_F(ScreenColorDepth, OverrideWithoutProviderFallsBackToTrueColorWhenRemoved) {
    overrideScreenColorDepth(1);
    EXPECT_EQ(screenColorDepth(), 1);
    overrideScreenColorDepth(0);
    EXPECT_EQ(screenColorDepth(), 32);
}

}  // namespace
}  // namespace tarvo
