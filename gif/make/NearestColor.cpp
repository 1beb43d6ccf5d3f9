#include "gif/make/NearestColor.h"

#include <algorithm>

#include "gif/Messages.h"
#include "gif/Routines.h"

namespace tarvo {
TNearestColor::TNearestColor(const TReductionPalette& palette)
    : palette_(palette), cells_(std::size_t(cellsPerAxis) * cellsPerAxis * cellsPerAxis) {
    if (palette_.empty()) raiseGIFError(msg::ColorTableEmpty);
    if (palette_.size() > 256) raiseGIFError(msg::ColorTableOverflow);
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        reds_[i] = palette_[i].red;
        greens_[i] = palette_[i].green;
        blues_[i] = palette_[i].blue;
    }
}

const TNearestColor::CellList& TNearestColor::cellOf(int red, int green, int blue) {
    const int r = red >> cellBits, g = green >> cellBits, b = blue >> cellBits;
    CellList& cell = cells_[std::size_t((r * cellsPerAxis + g) * cellsPerAxis + b)];
    if (cell.count != 0) return cell;

    constexpr int cellSize = 1 << cellBits;
    const int lowR = r * cellSize, lowG = g * cellSize, lowB = b * cellSize;
    const int highR = lowR + cellSize - 1, highG = lowG + cellSize - 1, highB = lowB + cellSize - 1;
    const int size = static_cast<int>(palette_.size());
    // Per entry, the squared distance to the nearest point of the cell; and the smallest distance within
    // which some entry lies from every point of the cell (its distance to the farthest corner).
    std::array<int, 256> nearest;
    int bound = INT32_MAX;
    for (int i = 0; i < size; ++i) {
        const int nr = std::max({lowR - reds_[i], reds_[i] - highR, 0});
        const int ng = std::max({lowG - greens_[i], greens_[i] - highG, 0});
        const int nb = std::max({lowB - blues_[i], blues_[i] - highB, 0});
        nearest[i] = nr * nr + ng * ng + nb * nb;
        const int fr = std::max(reds_[i] - lowR, highR - reds_[i]);
        const int fg = std::max(greens_[i] - lowG, highG - greens_[i]);
        const int fb = std::max(blues_[i] - lowB, highB - blues_[i]);
        bound = std::min(bound, fr * fr + fg * fg + fb * fb);
    }
    // Sorted by distance to the cell, then by index (distances stay below 2^18, indices below 2^8).
    std::array<std::uint32_t, 256> order;
    int count = 0;
    for (int i = 0; i < size; ++i)
        if (nearest[i] <= bound) order[std::size_t(count++)] = std::uint32_t(nearest[i]) << 8 | std::uint32_t(i);
    std::sort(order.begin(), order.begin() + count);
    cell.first = static_cast<std::uint32_t>(candidates_.size());
    cell.count = static_cast<std::uint32_t>(count);
    for (int k = 0; k < count; ++k) {
        const std::size_t i = order[std::size_t(k)] & 0xFF;
        candidates_.push_back({palette_[i].red, palette_[i].green, palette_[i].blue, static_cast<std::uint8_t>(i),
                               nearest[i]});
    }
    return cell;
}

int TNearestColor::indexOf(int red, int green, int blue) {
    const CellList& cell = cellOf(red, green, blue);
    const Candidate* candidate = candidates_.data() + cell.first;
    const Candidate* const end = candidate + cell.count;
    int best = INT32_MAX;
    int bestIndex = 0;
    // No entry later in the list can beat one found nearer than its distance to the cell.
    for (; candidate != end && candidate->nearestInCell <= best; ++candidate) {
        const int dr = red - candidate->red, dg = green - candidate->green, db = blue - candidate->blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best || (distance == best && candidate->index < bestIndex)) {
            best = distance;
            bestIndex = candidate->index;
        }
    }
    return bestIndex;
}

}  // namespace tarvo
