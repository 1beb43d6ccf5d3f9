#pragma once

#include "gif/make/ColorHistogram.h"
#include "gif/make/Palettes.h"

namespace tarvo {

class TPicturePixels;

// One palette for the visible pixels of one or more pictures.
//
// A picture of at most `colors` distinct colours gets exactly those. Otherwise the colours are gathered into
// clusters, one per node of the deepest octree level that has at most maxClusters nodes (the colours
// themselves when there are few enough), an octree over the clusters is pruned to `colors` leaves, always
// merging where that adds the least squared error, and Lloyd's k-means then refines the leaves' means.
// Everything depends on the histogram alone, so neither the order of pixels nor that of pictures changes
// the palette.
class TOctreeQuantizer {
public:
    static constexpr std::size_t maxClusters = 65536;
    static constexpr int refinementPasses = 8;

    void add(const TPicturePixels& picture) { histogram_.add(picture); }
    void add(std::span<const std::uint32_t> keys) { histogram_.add(keys); }
    bool anyTransparent() const { return histogram_.anyTransparent(); }

    // At most `colors` colours, fewer only when the pictures have fewer; none for pictures without a
    // visible pixel. The order is that of the octree.
    TReductionPalette palette(int colors) const;

private:
    TColorHistogram histogram_;
};

}  // namespace tarvo
