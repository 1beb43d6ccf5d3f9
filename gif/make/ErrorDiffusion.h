#pragma once

#include <cstdint>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TNearestColor;
class TPicturePixels;

// Fails with "Invalid reduction method" for a kernel that is none of TDitherKernel's, or None.
void checkDiffusionKernel(TDitherKernel kernel);

struct TDiffusionSettings {
    TDitherKernel kernel = TDitherKernel::FloydSteinberg;
    bool serpentine = true;
    std::uint8_t transparentIndex = 0;
    int strength = 100;                  // the percentage of each error passed on
    bool dropSmallErrors = false;        // each share passed on in whole levels, rounded toward zero
    const std::uint8_t* kept = nullptr;  // when set, a byte a pixel: non-zero keeps the index already there
};

// Maps a picture to palette indices, row by row: each visible pixel takes the error its neighbours passed
// on (rounded, halves away from zero), is clamped to 0..255, takes the nearest entry, and passes on what
// that entry misses by (times the strength; with dropSmallErrors each neighbour's share in whole levels, so
// that errors too small to see once shared out are not passed on). Transparent pixels become transparentIndex, and kept pixels keep
// their index; neither takes nor passes error.
void diffuseErrors(const TPicturePixels& picture, TNearestColor& nearest, const TDiffusionSettings& settings,
                   std::uint8_t* indices);

// The same without error: each visible pixel's nearest entry.
void mapNearest(const TPicturePixels& picture, TNearestColor& nearest, std::uint8_t transparentIndex,
                std::uint8_t* indices);

}  // namespace tarvo
