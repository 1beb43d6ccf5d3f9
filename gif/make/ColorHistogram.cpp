#include "gif/make/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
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
    // The visible pixels' keys in buckets by their top 12 bits, each pixel leaving only its low 12 bits in its
    // bucket: two bytes a pixel. First how many fall in each bucket, then where they go.
    constexpr int lowBits = 12;
    constexpr std::uint32_t lowMask = (1u << lowBits) - 1;
    constexpr std::size_t buckets = std::size_t(1) << (24 - lowBits);
    std::vector<std::size_t> bucketEnds(buckets);  // counts, then starts, and once the pixels are in, ends
    const auto forVisibleKeys = [&picture](auto&& take) {
        const int step = picture.bytesPerPixel();
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* pixel = picture.row(y);
            for (int x = 0; x < picture.width(); ++x, pixel += step)
                if (!picture.transparent(pixel)) take(octreeKeyOf(pixel[2], pixel[1], pixel[0]));
        }
    };
    forVisibleKeys([&](std::uint32_t key) { ++bucketEnds[key >> lowBits]; });
    std::size_t visible = 0;
    for (std::size_t& start : bucketEnds) visible += std::exchange(start, visible);
    const auto lows = std::make_unique_for_overwrite<std::uint16_t[]>(visible);
    forVisibleKeys([&](std::uint32_t key) {
        lows[bucketEnds[key >> lowBits]++] = static_cast<std::uint16_t>(key & lowMask);
    });

    // Bucket by bucket, its lows counted and read back in order through a bitmap of those present, and merged
    // with the colours so far (both in key order). The merged list is made as long as the picture has
    // distinct colours, not pixels: a photograph has far fewer.
    std::array<std::uint64_t, (std::size_t(1) << lowBits) / 64> present{};
    std::size_t distinct = 0;
    std::size_t start = 0;
    for (std::size_t bucket = 0; bucket < buckets; start = bucketEnds[bucket++]) {
        if (start == bucketEnds[bucket]) continue;
        for (std::size_t i = start; i < bucketEnds[bucket]; ++i)
            present[lows[i] / 64] |= std::uint64_t(1) << (lows[i] % 64);
        for (std::uint64_t& word : present) distinct += std::size_t(std::popcount(std::exchange(word, 0)));
    }
    std::vector<TColorCount> merged;
    merged.reserve(colors_.size() + distinct);
    auto known = colors_.begin();
    std::vector<std::uint64_t> counts(std::size_t(1) << lowBits);
    start = 0;
    for (std::size_t bucket = 0; bucket < buckets; start = bucketEnds[bucket++]) {
        if (start == bucketEnds[bucket]) continue;
        for (std::size_t i = start; i < bucketEnds[bucket]; ++i) {
            ++counts[lows[i]];
            present[lows[i] / 64] |= std::uint64_t(1) << (lows[i] % 64);
        }
        for (std::size_t word = 0; word < present.size(); ++word)
            for (; present[word] != 0; present[word] &= present[word] - 1) {
                const auto low = static_cast<std::uint32_t>(word * 64 + std::size_t(std::countr_zero(present[word])));
                const std::uint32_t key = static_cast<std::uint32_t>(bucket) << lowBits | low;
                for (; known != colors_.end() && known->key() < key; ++known) merged.push_back(*known);
                std::uint64_t count = std::exchange(counts[low], 0);
                if (known != colors_.end() && known->key() == key) count += (known++)->count();
                merged.emplace_back(key, count);
            }
    }
    merged.insert(merged.end(), known, colors_.end());
    colors_ = std::move(merged);
}

}  // namespace tarvo
