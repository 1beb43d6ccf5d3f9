/*
 * Checks that a palette keeps its entries and version, that a copy is a separate object with equal
 * contents, and that the live count follows each creation and deletion.
 */
#include "platform/graphics/Palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo {
namespace {

// The flag on the second entry makes the comparisons cover flags as well as colours.
const std::vector<TPaletteEntry> ThreeColors{{255, 0, 0, 0}, {0, 255, 0, PaletteEntryNoCollapse}, {0, 0, 255, 0}};

TEST(Palette, KeepsEntriesAndVersion) {
    const TPalette palette(ThreeColors, 0x123);
    EXPECT_EQ(palette.entries(), ThreeColors);
    EXPECT_EQ(palette.entryCount(), 3);
    EXPECT_EQ(palette.version(), 0x123);
    // Leaving out the version selects the default one, and an empty palette is allowed.
    EXPECT_EQ(TPalette({}).version(), TPalette::DefaultVersion);
    EXPECT_EQ(TPalette({}).entryCount(), 0);
}

TEST(Palette, CopyIsANewPaletteWithTheSameEntriesAndVersion) {
    const TPalette original(ThreeColors, 0x200);
    const PalettePtr duplicate = original.copy();
    ASSERT_NE(duplicate, nullptr);
    EXPECT_NE(duplicate.get(), &original);
    EXPECT_EQ(duplicate->entries(), original.entries());
    EXPECT_EQ(duplicate->version(), original.version());
}

TEST(Palette, LiveCountFollowsCreationAndDeletion) {
    const long atStart = TPalette::liveCount();
    {
        auto first = std::make_unique<TPalette>(ThreeColors);
        EXPECT_EQ(TPalette::liveCount(), atStart + 1);
        const PalettePtr second = first->copy();
        EXPECT_EQ(TPalette::liveCount(), atStart + 2);
        // Deleting the original lowers the count by one only, as the copy lives on.
        first.reset();
        EXPECT_EQ(TPalette::liveCount(), atStart + 1);
    }
    EXPECT_EQ(TPalette::liveCount(), atStart);
}

}  // namespace
}  // namespace tarvo
