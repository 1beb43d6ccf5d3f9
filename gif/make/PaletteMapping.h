#pragma once

#include <cstdint>

#include "gif/make/ColorReduction.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {

class TBitmap;

// mapToPalette in two steps, for indices that go where the caller holds them (a frame's pixels): the checks
// and the colours when made, the indices when asked for. The picture and palette must outlive it.
class TPaletteMapping {
public:
    TPaletteMapping(const TBitmap& picture, const TReductionPalette& palette, const TColorReductionOptions& options);

    int width() const { return width_; }
    int height() const { return height_; }
    // The palette, with the transparent entry after its colours when the picture has one.
    const TReductionPalette& palette() const { return palette_; }
    int transparentIndex() const { return transparentIndex_; }
    // Writes width x height indices, rows top first.
    void mapInto(std::uint8_t* indices) const;

private:
    TPicturePixels pixels_;
    const TReductionPalette& colors_;
    TColorReductionOptions options_;
    int width_ = 0, height_ = 0;
    TReductionPalette palette_;
    int transparentIndex_ = -1;
};

}  // namespace tarvo
