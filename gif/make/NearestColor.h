#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/make/Palettes.h"

namespace tarvo {

// The palette entry nearest to a colour, by squared distance in RGB; among equally near entries the lowest
// index. Exact, and fast for 256 entries: the colour cube is cut into cells of 8 x 8 x 8, and each cell, the
// first time a colour falls into it, gets the list of the only entries that can be nearest to any colour in
// it (those not farther from the cell than some entry's farthest corner), nearest first.
class TNearestColor {
public:
    // 1 to 256 entries.
    explicit TNearestColor(const TReductionPalette& palette);

    int indexOf(int red, int green, int blue);
    const TReductionColor& color(int index) const { return palette_[std::size_t(index)]; }

private:
    struct Candidate {
        std::uint8_t red, green, blue, index;
        int nearestInCell;  // squared distance from the cell to the entry
    };
    struct CellList {
        std::uint32_t first = 0;
        std::uint32_t count = 0;  // 0 until the cell is first asked for: a cell always has a candidate
    };
    static constexpr int cellBits = 3;
    static constexpr int cellsPerAxis = 256 >> cellBits;

    const CellList& cellOf(int red, int green, int blue);

    TReductionPalette palette_;
    // The palette again, a channel an array, for cell lists built in loops the compiler vectorises.
    std::array<int, 256> reds_{}, greens_{}, blues_{};
    std::vector<CellList> cells_;
    std::vector<Candidate> candidates_;
};

}  // namespace tarvo
