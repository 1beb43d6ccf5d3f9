#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "gif/make/Palettes.h"

namespace tarvo {

// The palette entry nearest to a colour, by squared distance in RGB; among equally near entries the lowest
// index. Exact, and fast for 256 entries: the colour cube is cut into cells of 8 x 8 x 8, and each cell, the
// first time a colour falls into it, gets the list of the only entries that can be nearest to a colour in it:
// the entry nearest to its centre, and those that entry does not beat all over the cell. A colour is compared
// with its cell's list, nearest first, until no entry left can be nearer.
//
// A cell's list is drawn from the list of the cell twice its size around it, and that one from the next, up
// to the whole cube's, which holds every entry: an entry that cannot be nearest anywhere in a cell cannot be
// anywhere in a part of it. So a list costs what its parent's holds, a few entries, rather than the palette.
class TNearestColor {
public:
    // 1 to 256 entries.
    explicit TNearestColor(const TReductionPalette& palette);

    int indexOf(int red, int green, int blue) {
        std::uint32_t cell = finest_[std::size_t((red >> cellBits) << (2 * levelBits) |
                                                 (green >> cellBits) << levelBits | blue >> cellBits)];
        if (cell == 0) cell = listOf(levelBits, red >> cellBits, green >> cellBits, blue >> cellBits);
        if ((cell & countMask) == 0) return candidates_[cell >> countBits].index;
        const Candidate* candidate = candidates_.data() + (cell >> countBits);
        const Candidate* const end = candidate + (cell & countMask) + 1;
        std::uint32_t best = UINT32_MAX;
        // No entry after one whose least key is not below the best key so far can be nearer.
        for (; candidate != end && candidate->leastKey < best; ++candidate) {
            const int dr = red - candidate->red, dg = green - candidate->green, db = blue - candidate->blue;
            best = std::min(best, std::uint32_t(dr * dr + dg * dg + db * db) << 8 | candidate->index);
        }
        return static_cast<int>(best & 0xFF);
    }
    const TReductionColor& color(int index) const { return palette_[std::size_t(index)]; }

private:
    // Distances and indices are compared as one key, distance * 256 + index: the smallest key is the nearest
    // entry, and among equally near ones the lowest index.
    struct Candidate {
        std::uint8_t red, green, blue, index;
        std::uint32_t leastKey;  // the key of the cell's nearest point to the entry (in the finest cells' lists)
    };
    // A cell's list in one word: where it starts in candidates_ (never 0, where nothing starts) above its length
    // less one; 0 until the cell is first asked for. At most 256 entries for each of the 37449 cells of all
    // levels: a start fits in the 24 bits left.
    static constexpr int countBits = 8;
    static constexpr std::uint32_t countMask = (1u << countBits) - 1;
    // Level L cuts each axis into 2^L; the finest level's cells are 8 wide.
    static constexpr int levelBits = 5;
    static constexpr int cellBits = 8 - levelBits;

    std::uint32_t listOf(int level, int r, int g, int b);

    struct FreeCells {
        void operator()(std::uint32_t* cells) const { std::free(cells); }
    };

    TReductionPalette palette_;
    // Every level's cells in one block, zeroed by the allocator: for a block this size it maps zero pages, so
    // only the memory of the cells asked for is ever touched (a small picture asks for few).
    std::unique_ptr<std::uint32_t[], FreeCells> cells_;
    std::array<std::uint32_t*, levelBits + 1> lists_{};  // per level, where its cells start
    std::uint32_t* finest_ = nullptr;
    std::vector<Candidate> candidates_;
};

}  // namespace tarvo
