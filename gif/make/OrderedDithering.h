#pragma once

#include <cstdint>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TNearestColor;
class TPicturePixels;

struct TOrderedSettings {
    TDitherKernel pattern = TDitherKernel::BlueNoise;  // Bayer or BlueNoise
    std::uint8_t transparentIndex = 0;
    int strength = 100;                  // the percentage of the palette's spacing the pattern spans
    const std::uint8_t* kept = nullptr;  // when set, a byte a pixel: non-zero keeps the index already there
    int firstRow = 0, endRow = 0;        // the rows mapped; endRow 0 for the whole picture
};

// A threshold pattern tiled over the picture from its top left corner: each visible pixel is moved by its
// threshold along the grey diagonal, over a span as long as the palette's spacing (the mean distance from an
// entry to its nearest other entry), and takes the nearest entry. A pixel's offset depends only on where it is, so a colour that stays in place
// maps the same from picture to picture, and rows can be mapped on any thread. Bayer is the 8 x 8 recursive
// matrix; BlueNoise a 64 x 64 void-and-cluster pattern, without Bayer's visible grid.
void ditherOrdered(const TPicturePixels& picture, TNearestColor& nearest, const TReductionPalette& palette,
                   const TOrderedSettings& settings, std::uint8_t* indices);

}  // namespace tarvo
