#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gif/make/ColorReduction.h"
#include "gif/make/OctreeQuantizer.h"

namespace tarvo {

class TPicturePixels;

// The palettes of a clip's pictures: one for the clip, and one of their own for the scenes it serves badly.
struct TClipPalettes {
    TReductionPalette global;
    struct Scene {
        int firstPicture = 0;
        TReductionPalette palette;  // the scene's own; empty when it uses the global one
    };
    std::vector<Scene> scenes;  // in order, the first starting at picture 0
};

// One palette for every picture of a clip, from a sample weighted so that what moves and what is large both
// count: every pixel of the first picture, then the pixels of each later one that differ from the picture
// before by more than the tolerance. A still background so counts once, by its area, and a moving object
// each time it moves. Pictures of more than about half a million pixels are sampled on a grid.
//
// A picture where most pixels change and whose colours overlap those of the scene's first picture by less
// than half (a cut) starts a new scene, and each scene is sampled on its own too. A scene is mapped to a
// palette of its own (local colour tables) where the clip's would miss its colours by more; the optimiser
// then moves frames to the global table where that comes out smaller. A clip with transparent pixels keeps
// to one palette.
class TClipPalette {
public:
    TClipPalette(const TColorReductionOptions& options, int stillTolerance)
        : stillTolerance_(stillTolerance), options_(options) {}

    // Pictures of one size, in order.
    void add(const TPicturePixels& picture);
    bool anyTransparent() const { return anyTransparent_; }

    // The palettes the options ask for (Octree's from the samples), leaving room for a transparent entry when
    // a picture had transparent pixels. Fixed palettes serve the whole clip.
    TClipPalettes palettes();

private:
    static constexpr std::size_t batch = std::size_t(1) << 22;  // keys gathered before the histograms take them
    // Colours in 8 x 8 x 8 boxes, to tell one scene's colours from another's.
    using CoarseColors = std::array<std::uint32_t, 512>;
    // A box of 8 levels a side of a scene's sample: the mean colour of what fell in it, and how much did.
    struct Bin {
        int red, green, blue;
        std::uint64_t count;
    };
    struct BinSums {
        std::uint64_t count = 0, red = 0, green = 0, blue = 0;
    };
    struct Scene {
        int firstPicture = 0;
        CoarseColors firstColors{};  // those of its first picture
        TReductionPalette palette;   // its own, once it has ended
        std::vector<Bin> bins;       // its sample, to weigh palettes by
    };

    static double errorOf(const TReductionPalette& palette, const std::vector<Bin>& bins);
    void flushKeys();
    bool startsScene(std::size_t changed, std::size_t points, const CoarseColors& colors) const;
    void endScene();

    int stillTolerance_;
    int pictures_ = 0;
    std::vector<std::uint32_t> previous_;  // the picture before's pixel words, at the grid's points
    std::vector<std::uint32_t> keys_;
    TOctreeQuantizer clip_;
    TOctreeQuantizer scene_;  // the sample of the scene under way, from the second on (the first's is clip_'s)
    std::vector<Scene> scenes_;
    std::vector<BinSums> sceneBins_;  // the scene under way's sample in 2^15 boxes
    bool anyTransparent_ = false;
    TColorReductionOptions options_;
};

}  // namespace tarvo
