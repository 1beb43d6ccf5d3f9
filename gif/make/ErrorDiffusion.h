#pragma once

#include <cstdint>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TNearestColor;
class TPicturePixels;

// Fails with "Invalid reduction method" for a kernel that is none of TDitherKernel's, or None.
void checkDiffusionKernel(TDitherKernel kernel);

// Maps a picture to palette indices, row by row: each visible pixel takes the error its neighbours passed
// on (rounded, halves away from zero), is clamped to 0..255, takes the nearest entry, and passes on what
// that entry misses by. Transparent pixels become transparentIndex and neither take nor pass error.
void diffuseErrors(const TPicturePixels& picture, TNearestColor& nearest, TDitherKernel kernel, bool serpentine,
                   std::uint8_t transparentIndex, std::uint8_t* indices);

// The same without error: each visible pixel's nearest entry.
void mapNearest(const TPicturePixels& picture, TNearestColor& nearest, std::uint8_t transparentIndex,
                std::uint8_t* indices);

}  // namespace tarvo
