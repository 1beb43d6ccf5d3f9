#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/Palettes.h"

namespace tarvo {

class TBitmap;

// Reducing full-colour pictures (24-bit, or 32-bit with the alpha rule of PicturePixels.h) to at most 256
// colours: a palette, then each pixel's index in it.

enum class TPaletteChoice { Octree, Web, Grey, BlackWhite };

// None maps every pixel to its nearest colour; the others spread each pixel's error over the pixels after it
// (ErrorDiffusion.cpp has their weights).
enum class TDitherKernel { None, FloydSteinberg, JarvisJudiceNinke, Stucki, Burkes, Sierra, StevensonArce, ShiauFan };

struct TColorReductionOptions {
    TPaletteChoice palette = TPaletteChoice::Octree;
    int colors = 256;  // 2..256: octree's palette size, or the number of greys
    TDitherKernel dither = TDitherKernel::FloydSteinberg;
    bool serpentine = true;  // every other row right to left, with the kernel mirrored
};

struct TReducedPicture {
    int width = 0, height = 0;
    TReductionPalette palette;          // at most 256 entries
    std::vector<std::uint8_t> indices;  // width*height, rows top first
    int transparentIndex = -1;          // an entry no visible pixel uses, or -1 when every pixel is opaque
};

// "Invalid number of colors: 2 to 256" for colors outside 2..256; "Invalid reduction method" for a palette
// choice or kernel that is none of the above.
void checkReductionOptions(const TColorReductionOptions& options);

// One palette for several pictures (an animation shares one table), for mapToPalette to map each picture.
// When any pixel of any picture is transparent, it keeps room for the transparent entry: octree then finds
// colors - 1 colours, and greys are at most 255 levels. "Invalid number of colors: 2 to 256" for colors outside
// 2..256; "Invalid reduction method" for a palette choice or kernel that is none of the above.
TReductionPalette paletteFor(const std::vector<const TBitmap*>& pictures, const TColorReductionOptions& options);

// Each pixel's index in the palette (nearest by squared RGB distance, dithered as the options say). A picture
// with transparent pixels gets one more entry, black, after the palette's colours, as its transparent index;
// the palette must then have room for it ("Color table overflow" otherwise). A palette without colours
// serves only pictures without visible pixels ("Color table is empty").
TReducedPicture mapToPalette(const TBitmap& picture, const TReductionPalette& palette,
                             const TColorReductionOptions& options);

// Both in one: the picture's own palette, and the picture mapped to it.
TReducedPicture reducePicture(const TBitmap& picture, const TColorReductionOptions& options);

}  // namespace tarvo
