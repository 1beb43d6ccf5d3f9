#include "gif/make/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Per byte of a key (bits 8j to 8j + 7), what its bits give red, green and blue: a key's bit i is bit i / 3 of
// blue, green or red for i % 3 = 0, 1, 2. Packed as red << 16 | green << 8 | blue.
constexpr std::array<std::array<std::uint32_t, 256>, 3> gatheredBits = [] {
    std::array<std::array<std::uint32_t, 256>, 3> tables{};
    for (int j = 0; j < 3; ++j)
        for (std::uint32_t v = 0; v < 256; ++v)
            for (int bit = 0; bit < 8; ++bit) {
                const int i = 8 * j + bit;
                tables[std::size_t(j)][v] |= ((v >> bit) & 1u) << (8 * (i % 3) + i / 3);
            }
    return tables;
}();

// The visible pixels' colours with their counts, in key order. First which keys occur, a bit each (2 MB,
// whatever the picture), then each one's count at its rank among them: what is held follows the picture's
// distinct colours, not its pixels, and a photograph has far fewer.
// forVisibleKeys(take) calls take(key) for each pixel counted.
template <typename KeyWalk>
std::vector<TColorCount> countedColors(const KeyWalk& forVisibleKeys) {
    constexpr std::size_t words = (std::size_t(1) << 24) / 64;
    std::vector<std::uint64_t> present(words);
    forVisibleKeys([&](std::uint32_t key) { present[key / 64] |= std::uint64_t(1) << (key % 64); });
    std::vector<std::uint32_t> rankOf(words);  // how many keys occur before the word's first
    std::uint32_t distinct = 0;
    for (std::size_t word = 0; word < words; ++word) {
        rankOf[word] = distinct;
        distinct += static_cast<std::uint32_t>(std::popcount(present[word]));
    }
    std::vector<TColorCount> counted;
    counted.reserve(distinct);
    for (std::size_t word = 0; word < words; ++word)
        for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1)
            counted.emplace_back(static_cast<std::uint32_t>(word * 64 + std::size_t(std::countr_zero(bits))), 0);
    forVisibleKeys([&](std::uint32_t key) {
        const std::uint64_t below = present[key / 64] & ((std::uint64_t(1) << (key % 64)) - 1);
        counted[rankOf[key / 64] + std::size_t(std::popcount(below))].addCount(1);
    });
    return counted;
}

}  // namespace

std::uint32_t octreeKeyOf(int red, int green, int blue) {
    return spreadBits[std::size_t(red)] << 2 | spreadBits[std::size_t(green)] << 1 | spreadBits[std::size_t(blue)];
}

TRGB colorOfOctreeKey(std::uint32_t key) {
    const std::uint32_t rgb =
        gatheredBits[0][key & 0xFF] | gatheredBits[1][key >> 8 & 0xFF] | gatheredBits[2][key >> 16 & 0xFF];
    return {static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF)};
}

void TColorHistogram::add(const TPicturePixels& picture) {
    anyTransparent_ |= picture.anyTransparent();
    merge(countedColors([&picture](auto&& take) {
        const int step = picture.bytesPerPixel();
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* pixel = picture.row(y);
            for (int x = 0; x < picture.width(); ++x, pixel += step)
                if (!picture.transparent(pixel)) take(octreeKeyOf(pixel[2], pixel[1], pixel[0]));
        }
    }));
}

void TColorHistogram::add(std::span<const std::uint32_t> keys) {
    merge(countedColors([keys](auto&& take) {
        for (const std::uint32_t key : keys) take(key);
    }));
}

void TColorHistogram::merge(std::vector<TColorCount> counted) {
    if (colors_.empty()) {
        colors_ = std::move(counted);
        return;
    }

    // Merged with the colours so far, both in key order.
    std::vector<TColorCount> merged;
    merged.reserve(colors_.size() + counted.size());
    auto known = colors_.begin();
    for (const TColorCount& color : counted) {
        for (; known != colors_.end() && known->key() < color.key(); ++known) merged.push_back(*known);
        std::uint64_t count = color.count();
        if (known != colors_.end() && known->key() == color.key()) count += (known++)->count();
        merged.emplace_back(color.key(), count);
    }
    merged.insert(merged.end(), known, colors_.end());
    colors_ = std::move(merged);
}

}  // namespace tarvo
