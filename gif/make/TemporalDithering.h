#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/ColorReduction.h"
#include "gif/make/NearestColor.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TPicturePixels;

// Maps the pictures of a clip to palette indices one after another, keeping still what holds still. A pixel
// whose colour stays within the tolerance of the colour its index was chosen for keeps that index, so the
// frame need not draw it again, and the dither pattern cannot shimmer where the picture does not move; only
// the other pixels are mapped again, dithered among themselves (error diffusion passes no error into or out
// of kept pixels; an ordered pattern is fixed to the screen anyway).
class TTemporalDithering {
public:
    // The palette (without the transparent entry) must outlive the mapping; transparentIndex is the index of
    // transparent pixels.
    TTemporalDithering(const TReductionPalette& palette, const TColorReductionOptions& options, int stillTolerance,
                       int width, int height, std::uint8_t transparentIndex);

    // Maps the next picture (of the size given) and returns the smallest rectangle holding every index that
    // changed: the whole picture the first time, an empty one when nothing changed.
    TRect map(const TPicturePixels& picture);
    // The indices of the picture last mapped, rows top first.
    const std::vector<std::uint8_t>& indices() const { return indices_; }

private:
    const TReductionPalette& palette_;
    TColorReductionOptions options_;
    int stillTolerance_;
    int width_, height_;
    std::uint8_t transparentIndex_;
    TNearestColor nearest_;
    bool first_ = true;
    std::vector<std::uint32_t> reference_;  // per pixel, the colour its index was chosen for (a pixel word)
    std::vector<std::uint8_t> kept_;        // per pixel, whether it keeps its index this time
    std::vector<std::uint8_t> indices_, before_;
};

}  // namespace tarvo
