#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/Palettes.h"

namespace tarvo {

class TBitmap;

// Reducing full-colour pictures (24-bit, or 32-bit with the alpha rule of PicturePixels.h) to at most 256
// colours: a palette, then each pixel's index in it.

enum class TPaletteChoice { Octree, Web, Grey, BlackWhite };

// None maps every pixel to its nearest colour; FloydSteinberg to ShiauFan spread each pixel's error over the
// pixels after it (ErrorDiffusion.cpp has their weights); Bayer and BlueNoise move each pixel by a threshold
// pattern fixed to where it is (OrderedDithering.h), which holds still in animations and compresses better.
enum class TDitherKernel {
    None,
    FloydSteinberg,
    JarvisJudiceNinke,
    Stucki,
    Burkes,
    Sierra,
    StevensonArce,
    ShiauFan,
    Bayer,
    BlueNoise
};

struct TColorReductionOptions {
    TPaletteChoice palette = TPaletteChoice::Octree;
    int colors = 256;  // 2..256: octree's palette size, or the number of greys
    TDitherKernel dither = TDitherKernel::FloydSteinberg;
    bool serpentine = true;  // every other row right to left, with the kernel mirrored
    // 0 to 100: the percentage of each error diffused, or of the palette's spacing an ordered pattern spans.
    // Weaker dithering leaves less noise to compress, at the cost of banding in gradients.
    int ditherStrength = 100;
    // Error diffusion passes each neighbour its share in whole levels, rounded toward zero, so that errors
    // too small to see once shared out are dropped. Flat areas and slow gradients then stay clean: less noise
    // to see and to compress (on video, about what structural similarity gains from no dithering at all),
    // while larger errors, those that would band, still spread. Off, every error is passed on exactly.
    bool dropSmallErrors = false;
};

struct TReducedPicture {
    int width = 0, height = 0;
    TReductionPalette palette;          // at most 256 entries
    std::vector<std::uint8_t> indices;  // width*height, rows top first
    int transparentIndex = -1;          // an entry no visible pixel uses, or -1 when every pixel is opaque
};

// "Invalid number of colors: 2 to 256" for colors outside 2..256; "Invalid reduction method" for a palette
// choice or kernel that is none of the above, or a dither strength outside 0..100.
void checkReductionOptions(const TColorReductionOptions& options);

// One palette for several pictures (an animation shares one table), for mapToPalette to map each picture.
// When any pixel of any picture is transparent, it keeps room for the transparent entry: octree then finds
// colors - 1 colours, and greys are at most 255 levels. "Invalid number of colors: 2 to 256" for colors outside
// 2..256; "Invalid reduction method" for a palette choice or kernel that is none of the above.
TReductionPalette paletteFor(const std::vector<const TBitmap*>& pictures, const TColorReductionOptions& options);

// The palette of a choice other than Octree, which looks at pictures only for whether any pixel is transparent.
TReductionPalette fixedPalette(const TColorReductionOptions& options, bool anyTransparent);

// Each pixel's index in the palette (nearest by squared RGB distance, dithered as the options say). A picture
// with transparent pixels gets one more entry, black, after the palette's colours, as its transparent index;
// the palette must then have room for it ("Color table overflow" otherwise). A palette without colours
// serves only pictures without visible pixels ("Color table is empty").
TReducedPicture mapToPalette(const TBitmap& picture, const TReductionPalette& palette,
                             const TColorReductionOptions& options);

// Both in one: the picture's own palette, and the picture mapped to it.
TReducedPicture reducePicture(const TBitmap& picture, const TColorReductionOptions& options);

}  // namespace tarvo
