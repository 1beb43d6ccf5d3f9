#include "gif/make/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <utility>

#include "gif/make/PicturePixels.h"

namespace tarvo {
namespace {

// Bit i of a byte moved to bit 3i.
constexpr std::array<std::uint32_t, 256> spreadBits = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t v = 0; v < 256; ++v)
        for (int bit = 0; bit < 8; ++bit) table[v] |= ((v >> bit) & 1u) << (3 * bit);
    return table;
}();

int gatherBits(std::uint32_t key) {
    int value = 0;
    for (int bit = 0; bit < 8; ++bit) value |= static_cast<int>((key >> (3 * bit)) & 1u) << bit;
    return value;
}

// Least significant digit first, 12 bits a pass: two passes sort 24-bit keys, with counts that fit in L1.
void sortKeys(std::vector<std::uint32_t>& keys) {
    constexpr int digitBits = 12;
    constexpr std::uint32_t digitMask = (1u << digitBits) - 1;
    std::vector<std::uint32_t> scratch(keys.size());
    std::vector<std::size_t> starts(std::size_t(1) << digitBits);
    for (int shift = 0; shift < 24; shift += digitBits) {
        std::fill(starts.begin(), starts.end(), 0);
        for (const std::uint32_t key : keys) ++starts[(key >> shift) & digitMask];
        std::size_t next = 0;
        for (std::size_t& start : starts) next += std::exchange(start, next);
        for (const std::uint32_t key : keys) scratch[starts[(key >> shift) & digitMask]++] = key;
        keys.swap(scratch);
    }
}

}  // namespace

std::uint32_t octreeKeyOf(int red, int green, int blue) {
    return spreadBits[std::size_t(red)] << 2 | spreadBits[std::size_t(green)] << 1 | spreadBits[std::size_t(blue)];
}

TRGB colorOfOctreeKey(std::uint32_t key) { return {gatherBits(key >> 2), gatherBits(key >> 1), gatherBits(key)}; }

void TColorHistogram::add(const TPicturePixels& picture) {
    anyTransparent_ |= picture.anyTransparent();
    std::vector<std::uint32_t> keys;
    keys.reserve(std::size_t(picture.width()) * std::size_t(picture.height()));
    const int step = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* pixel = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, pixel += step)
            if (!picture.transparent(pixel)) keys.push_back(octreeKeyOf(pixel[2], pixel[1], pixel[0]));
    }
    sortKeys(keys);

    // Runs of equal keys merged into the colours so far, both sorted.
    std::vector<TColorCount> merged;
    merged.reserve(colors_.size() + keys.size() / 4);
    auto known = colors_.begin();
    for (std::size_t i = 0; i < keys.size();) {
        const std::uint32_t key = keys[i];
        std::size_t end = i + 1;
        while (end < keys.size() && keys[end] == key) ++end;
        for (; known != colors_.end() && known->key < key; ++known) merged.push_back(*known);
        std::uint64_t count = end - i;
        if (known != colors_.end() && known->key == key) count += (known++)->count;
        merged.push_back({key, count});
        i = end;
    }
    merged.insert(merged.end(), known, colors_.end());
    colors_ = std::move(merged);
}

}  // namespace tarvo
