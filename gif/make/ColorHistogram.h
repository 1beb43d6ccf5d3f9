#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvo {

class TPicturePixels;

// A colour's place in the octree: the bits of red, green and blue interleaved from the top, three bits a
// level, so that level L's child index is bits 21 - 3L to 23 - 3L. Sorting by key puts every octree node's
// colours next to each other.
std::uint32_t octreeKeyOf(int red, int green, int blue);
struct TRGB {
    int red = 0;
    int green = 0;
    int blue = 0;
};
TRGB colorOfOctreeKey(std::uint32_t key);

// A colour's octree key and how often it occurs, in one word: the key above a count of up to 2^40 - 1, more
// pixels than pictures in memory can hold.
class TColorCount {
public:
    TColorCount(std::uint32_t key, std::uint64_t count) : word_(std::uint64_t(key) << countBits | count) {}

    std::uint32_t key() const { return static_cast<std::uint32_t>(word_ >> countBits); }
    std::uint64_t count() const { return word_ & ((std::uint64_t(1) << countBits) - 1); }
    void addCount(std::uint64_t more) { word_ += more; }

private:
    static constexpr int countBits = 40;
    std::uint64_t word_;
};

// The distinct visible colours of one or more pictures with how often each occurs, sorted by octree key.
// Transparent pixels are left out. What it holds does not depend on the order of pixels or pictures.
class TColorHistogram {
public:
    void add(const TPicturePixels& picture);
    // Colours given by their octree keys, once for each time they are counted.
    void add(std::span<const std::uint32_t> keys);

    const std::vector<TColorCount>& colors() const { return colors_; }
    bool anyTransparent() const { return anyTransparent_; }

private:
    void merge(std::vector<TColorCount> counted);

    std::vector<TColorCount> colors_;
    bool anyTransparent_ = false;
};

}  // namespace tarvo
