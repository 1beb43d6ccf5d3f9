/*
 * Turns full-colour bitmaps into palette indices in two stages that can run apart: choosing a
 * palette for one or more pictures, then mapping each picture to it. The options are checked at
 * the start of both stages, so either can be called alone. Transparency ties the stages together:
 * palette selection holds back an entry where one is needed, and the mapping appends that entry
 * after the colours. Mapping is split again, so that the constructor settles size, palette and
 * transparent index before any index is written.
 */
#include "gif/make/ColorReduction.h"

#include <algorithm>
#include <optional>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/make/ErrorDiffusion.h"
#include "gif/make/NearestColor.h"
#include "gif/make/OctreeQuantizer.h"
#include "gif/make/OrderedDithering.h"
#include "gif/make/PaletteMapping.h"
#include "gif/make/PicturePixels.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {
namespace {

// The picture, once the options are known to be good: they are checked before the picture is read.
const TBitmap& checkedFirst(const TColorReductionOptions& options, const TBitmap& picture) {
    checkReductionOptions(options);
    return picture;
}

}  // namespace

void checkReductionOptions(const TColorReductionOptions& options) {
    if (options.colors < 2 || options.colors > 256) raiseGIFError(msg::InvalidColorCount);
    // The range tests here and below rely on declaration order: a choice declared before the first
    // or after the last named enumerator would be refused.
    if (options.palette < TPaletteChoice::Octree || options.palette > TPaletteChoice::BlackWhite)
        raiseGIFError(msg::InvalidReductionMethod);
    if (options.dither < TDitherKernel::None || options.dither > TDitherKernel::BlueNoise ||
        options.ditherStrength < 0 || options.ditherStrength > 100)
        raiseGIFError(msg::InvalidReductionMethod);
}

TReductionPalette paletteFor(const std::vector<const TBitmap*>& pictures, const TColorReductionOptions& options) {
    checkReductionOptions(options);
    if (options.palette == TPaletteChoice::Octree) {
        TOctreeQuantizer quantizer;
        for (const TBitmap* picture : pictures) quantizer.add(TPicturePixels(*picture));
        // With 256 colours asked for and a transparent pixel present, this asks for 255, so the
        // entry the mapping appends gets index 255.
        return quantizer.palette(options.colors - (quantizer.anyTransparent() ? 1 : 0));
    }
    // Fixed palettes look at the pictures only for transparency, but refuse the same formats.
    bool anyTransparent = false;
    // The |= does not short-circuit, so every picture is still opened after a transparent one is
    // found.
    for (const TBitmap* picture : pictures) anyTransparent |= TPicturePixels(*picture).anyTransparent();
    return fixedPalette(options, anyTransparent);
}

TReductionPalette fixedPalette(const TColorReductionOptions& options, bool anyTransparent) {
    switch (options.palette) {
        case TPaletteChoice::Web: return webCubePalette();
        case TPaletteChoice::Grey: return greyPalette(anyTransparent ? std::min(options.colors, 255) : options.colors);
        // Octree would land here too, so callers must branch on it first.
        default: return blackWhitePalette();
    }
}

TPaletteMapping::TPaletteMapping(const TBitmap& picture, const TReductionPalette& palette,
                                 const TColorReductionOptions& options)
    : pixels_(checkedFirst(options, picture)),
      colors_(palette),
      options_(options),
      width_(pixels_.width()),
      height_(pixels_.height()),
      palette_(palette) {
    if (pixels_.anyTransparent()) {
        if (palette.size() >= 256) raiseGIFError(msg::ColorTableOverflow);
        // Sixteen colours take indices 0 to 15 and the transparent entry 16; only palette_ gains
        // it, while colors_ is built from the palette without it.
        transparentIndex_ = static_cast<int>(palette.size());
        palette_.push_back({0, 0, 0});
    }
    if (pixels_.anyVisible() && palette.empty()) raiseGIFError(msg::ColorTableEmpty);
}

void TPaletteMapping::mapInto(std::uint8_t* indices) const {
    // A negative index would wrap in the byte cast, -1 becoming 255, so it is raised to 0.
    const auto transparentIndex = static_cast<std::uint8_t>(std::max(transparentIndex_, 0));
    // This must come before the nearest-colour search, because the palette may be empty when
    // nothing is visible.
    if (!pixels_.anyVisible()) {
        std::fill_n(indices, std::size_t(width_) * std::size_t(height_), transparentIndex);
        return;
    }
    TNearestColor nearest(colors_);
    if (options_.dither == TDitherKernel::None)
        mapNearest(pixels_, nearest, transparentIndex, indices);
    else if (options_.dither >= TDitherKernel::Bayer)
        ditherOrdered(pixels_, nearest, colors_, {options_.dither, transparentIndex, options_.ditherStrength}, indices);
    else
        diffuseErrors(
            pixels_, nearest,
            {options_.dither, options_.serpentine, transparentIndex, options_.ditherStrength, options_.dropSmallErrors},
            indices);
}

TReducedPicture mapToPalette(const TBitmap& picture, const TReductionPalette& palette,
                             const TColorReductionOptions& options) {
    const TPaletteMapping mapping(picture, palette, options);
    TReducedPicture reduced;
    reduced.width = mapping.width();
    reduced.height = mapping.height();
    reduced.palette = mapping.palette();
    reduced.transparentIndex = mapping.transparentIndex();
    // mapInto writes through a bare pointer, so the buffer needs its full width times height
    // first.
    reduced.indices.resize(std::size_t(reduced.width) * std::size_t(reduced.height));
    mapping.mapInto(reduced.indices.data());
    return reduced;
}

TReducedPicture reducePicture(const TBitmap& picture, const TColorReductionOptions& options) {
    return mapToPalette(picture, paletteFor({&picture}, options), options);
}

}  // namespace tarvo
