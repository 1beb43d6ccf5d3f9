#pragma once

#include "platform/graphics/Palette.h"
#include "platform/graphics/Persistent.h"

namespace tarvo {

// A picture made of pixels. So far the model only caches bitmaps and asks for their palette; pixels,
// sizes and drawing arrive with the code that builds frame bitmaps.
class TBitmap : public TPersistent {
public:
    const char* className() const override { return "TBitmap"; }

    // The bitmap's own palette, or none.
    const TPalette* palette() const { return palette_.get(); }
    void setPalette(PalettePtr palette) { palette_ = std::move(palette); }

private:
    PalettePtr palette_;
};

}  // namespace tarvo
