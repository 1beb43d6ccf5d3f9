#pragma once

#include <cstdint>
#include <span>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TNearestColor;
class TPicturePixels;

// A share of a pixel's error for the pixel dx to the right (mirrored on right-to-left rows) and dy rows down.
struct TDiffusionWeight {
    int dx;
    int dy;
    int weight;
};

// The weights of one kernel, whose shares are weight / divisor.
struct TDiffusionKernel {
    std::span<const TDiffusionWeight> weights;
    int divisor;
};

// The weights of a kernel other than None.
const TDiffusionKernel& diffusionKernel(TDitherKernel kernel);

// Maps a picture to palette indices, row by row: each visible pixel takes the error its neighbours passed
// on (rounded, halves away from zero), is clamped to 0..255, takes the nearest entry, and passes on what
// that entry misses by. Transparent pixels become transparentIndex and neither take nor pass error.
void diffuseErrors(const TPicturePixels& picture, TNearestColor& nearest, const TDiffusionKernel& kernel,
                   bool serpentine, std::uint8_t transparentIndex, std::uint8_t* indices);

// The same without error: each visible pixel's nearest entry.
void mapNearest(const TPicturePixels& picture, TNearestColor& nearest, std::uint8_t transparentIndex,
                std::uint8_t* indices);

}  // namespace tarvo
