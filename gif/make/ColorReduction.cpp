#include "gif/make/ColorReduction.h"

#include <algorithm>
#include <optional>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/make/ErrorDiffusion.h"
#include "gif/make/NearestColor.h"
#include "gif/make/OctreeQuantizer.h"
#include "gif/make/PicturePixels.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {
namespace {

void checkOptions(const TColorReductionOptions& options) {
    if (options.colors < 2 || options.colors > 256) raiseGIFError(msg::InvalidColorCount);
    if (options.palette < TPaletteChoice::Octree || options.palette > TPaletteChoice::BlackWhite)
        raiseGIFError(msg::InvalidReductionMethod);
    if (options.dither != TDitherKernel::None) checkDiffusionKernel(options.dither);
}

}  // namespace

TReductionPalette paletteFor(const std::vector<const TBitmap*>& pictures, const TColorReductionOptions& options) {
    checkOptions(options);
    if (options.palette == TPaletteChoice::Octree) {
        TOctreeQuantizer quantizer;
        for (const TBitmap* picture : pictures) quantizer.add(TPicturePixels(*picture));
        return quantizer.palette(options.colors - (quantizer.anyTransparent() ? 1 : 0));
    }
    // Fixed palettes look at the pictures only for transparency, but refuse the same formats.
    bool anyTransparent = false;
    for (const TBitmap* picture : pictures) anyTransparent |= TPicturePixels(*picture).anyTransparent();
    switch (options.palette) {
        case TPaletteChoice::Web: return webCubePalette();
        case TPaletteChoice::Grey: return greyPalette(anyTransparent ? std::min(options.colors, 255) : options.colors);
        default: return blackWhitePalette();
    }
}

TReducedPicture mapToPalette(const TBitmap& picture, const TReductionPalette& palette,
                             const TColorReductionOptions& options) {
    checkOptions(options);
    const TPicturePixels pixels(picture);
    TReducedPicture reduced;
    reduced.width = pixels.width();
    reduced.height = pixels.height();
    reduced.palette = palette;
    if (pixels.anyTransparent()) {
        if (palette.size() >= 256) raiseGIFError(msg::ColorTableOverflow);
        reduced.transparentIndex = static_cast<int>(palette.size());
        reduced.palette.push_back({0, 0, 0});
    }
    const auto transparentIndex = static_cast<std::uint8_t>(std::max(reduced.transparentIndex, 0));
    reduced.indices.resize(std::size_t(reduced.width) * std::size_t(reduced.height), transparentIndex);
    if (!pixels.anyVisible()) return reduced;
    TNearestColor nearest(palette);
    if (options.dither == TDitherKernel::None)
        mapNearest(pixels, nearest, transparentIndex, reduced.indices.data());
    else
        diffuseErrors(pixels, nearest, options.dither, options.serpentine, transparentIndex, reduced.indices.data());
    return reduced;
}

TReducedPicture reducePicture(const TBitmap& picture, const TColorReductionOptions& options) {
    return mapToPalette(picture, paletteFor({&picture}, options), options);
}

}  // namespace tarvo
