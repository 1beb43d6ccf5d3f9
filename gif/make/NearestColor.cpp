#include "gif/make/NearestColor.h"

#include <algorithm>
#include <new>

#include "gif/GIFException.h"
#include "gif/Messages.h"

namespace tarvo {

TNearestColor::TNearestColor(const TReductionPalette& palette) : palette_(palette) {
    if (palette_.empty()) raiseGIFError(msg::ColorTableEmpty);
    if (palette_.size() > 256) raiseGIFError(msg::ColorTableOverflow);
    constexpr std::size_t allCells = ((std::size_t(1) << 3 * (levelBits + 1)) - 1) / 7;  // 1 + 8 + 64 + ...
    cells_.reset(static_cast<std::uint32_t*>(std::calloc(allCells, sizeof(std::uint32_t))));
    if (!cells_) throw std::bad_alloc();
    std::size_t first = 0;
    for (std::size_t level = 0; level <= levelBits; ++level) {
        lists_[level] = cells_.get() + first;
        first += std::size_t(1) << 3 * level;
    }
    finest_ = lists_[levelBits];
    // The whole cube's list: every entry. Nothing starts at 0.
    candidates_.push_back({});
    for (std::size_t i = 0; i < palette_.size(); ++i)
        candidates_.push_back({palette_[i].red, palette_[i].green, palette_[i].blue, static_cast<std::uint8_t>(i), 0});
    lists_[0][0] = 1u << countBits | static_cast<std::uint32_t>(palette_.size() - 1);
}

std::uint32_t TNearestColor::listOf(int level, int r, int g, int b) {
    std::uint32_t& cell = lists_[std::size_t(level)][std::size_t((r << 2 * level) | (g << level) | b)];
    if (cell != 0) return cell;
    const std::uint32_t parent = listOf(level - 1, r >> 1, g >> 1, b >> 1);
    const Candidate* const from = candidates_.data() + (parent >> countBits);
    const std::uint32_t fromCount = (parent & countMask) + 1;
    const int shift = 8 - level;
    const int lowR = r << shift, lowG = g << shift, lowB = b << shift;
    const int highR = lowR + (1 << shift) - 1, highG = lowG + (1 << shift) - 1, highB = lowB + (1 << shift) - 1;
    // The candidate nearest to the cell's centre (doubled, to stay whole), then those it does not beat all over
    // the cell: for a colour p, |p - best|^2 - |p - e|^2 is 2 p.(e - best) + |best|^2 - |e|^2, largest at the
    // corner on e's side of best along each axis; at 0 the lower index wins.
    std::uint32_t bestKey = UINT32_MAX;
    for (std::uint32_t k = 0; k < fromCount; ++k) {
        const Candidate& c = from[k];
        const int dr = 2 * c.red - lowR - highR, dg = 2 * c.green - lowG - highG, db = 2 * c.blue - lowB - highB;
        bestKey = std::min(bestKey, std::uint32_t(dr * dr + dg * dg + db * db) << 8 | k);
    }
    const Candidate best = from[bestKey & 0xFF];
    const int bestNorm = best.red * best.red + best.green * best.green + best.blue * best.blue;
    // The finest lists are searched nearest first, so they go in order of their least keys; the others only
    // feed their parts.
    std::array<Candidate, 256> kept;
    int count = 0;
    for (std::uint32_t k = 0; k < fromCount; ++k) {
        const Candidate& c = from[k];
        const int dr = c.red - best.red, dg = c.green - best.green, db = c.blue - best.blue;
        const int corner = (dr > 0 ? highR : lowR) * dr + (dg > 0 ? highG : lowG) * dg + (db > 0 ? highB : lowB) * db;
        const int edge = 2 * corner + bestNorm - (c.red * c.red + c.green * c.green + c.blue * c.blue);
        if (edge < 0 || (edge == 0 && c.index > best.index)) continue;
        Candidate keep = c;
        int at = count++;
        if (level == levelBits) {
            const int nr = std::max({lowR - c.red, c.red - highR, 0});
            const int ng = std::max({lowG - c.green, c.green - highG, 0});
            const int nb = std::max({lowB - c.blue, c.blue - highB, 0});
            keep.leastKey = std::uint32_t(nr * nr + ng * ng + nb * nb) << 8 | c.index;
            for (; at > 0 && kept[std::size_t(at - 1)].leastKey > keep.leastKey; --at)
                kept[std::size_t(at)] = kept[std::size_t(at - 1)];
        }
        kept[std::size_t(at)] = keep;
    }
    const auto first = static_cast<std::uint32_t>(candidates_.size());
    candidates_.insert(candidates_.end(), kept.begin(), kept.begin() + count);
    return cell = first << countBits | static_cast<std::uint32_t>(count - 1);
}

}  // namespace tarvo
