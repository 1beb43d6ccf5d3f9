#pragma once

#include <cstdint>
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

struct TColorCount {
    std::uint32_t key = 0;  // octreeKeyOf the colour
    std::uint64_t count = 0;
};

// The distinct visible colours of one or more pictures with how often each occurs, sorted by octree key.
// Transparent pixels are left out. What it holds does not depend on the order of pixels or pictures.
class TColorHistogram {
public:
    void add(const TPicturePixels& picture);

    const std::vector<TColorCount>& colors() const { return colors_; }
    bool anyTransparent() const { return anyTransparent_; }

private:
    std::vector<TColorCount> colors_;
    bool anyTransparent_ = false;
};

}  // namespace tarvo
