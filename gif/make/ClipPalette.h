#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/ColorReduction.h"
#include "gif/make/OctreeQuantizer.h"

namespace tarvo {

class TPicturePixels;

// One palette for every picture of a clip, from a sample weighted so that what moves and what is large both
// count: every pixel of the first picture, then the pixels of each later one that differ from the picture
// before by more than the tolerance. A still background so counts once, by its area, and a moving object
// each time it moves. Pictures of more than about half a million pixels are sampled on a grid.
class TClipPalette {
public:
    explicit TClipPalette(int stillTolerance) : stillTolerance_(stillTolerance) {}

    // Pictures of one size, in order.
    void add(const TPicturePixels& picture);
    bool anyTransparent() const { return anyTransparent_; }

    // The palette the options ask for (Octree's from the sample), leaving room for a transparent entry when a
    // picture had transparent pixels.
    TReductionPalette palette(const TColorReductionOptions& options);

private:
    static constexpr std::size_t batch = std::size_t(1) << 22;  // keys gathered before the histogram takes them

    int stillTolerance_;
    std::vector<std::uint32_t> previous_;  // the picture before's pixel words, at the grid's points
    std::vector<std::uint32_t> keys_;
    TOctreeQuantizer quantizer_;
    bool anyTransparent_ = false;
};

}  // namespace tarvo
