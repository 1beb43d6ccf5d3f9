#pragma once

#include "gif/make/ColorReduction.h"
#include "gif/make/PaletteMapping.h"

namespace tarvo {

class TGIFImage;
class TGIFSubImage;

// The widest and tallest a frame can be: a GIF gives each side 16 bits.
inline constexpr int MaxFrameSide = 65535;

// Hands the model (gif/) the importer of this folder, so that TGIFImage::addFrame and assign turn other
// pictures into frames. The program, tools and tests call it once at start-up, after startUpGIFEngine.
void installGIFPictureImporter();

// The reduction an image's settings ask for when a full-colour picture becomes one of its frames:
//
//   reductionMethod  palette                                  ditherMethod  kernel
//   0, 8             optimised, 256 colours (a picture with    0             none (nearest colour)
//                    at most 256 keeps its own)                1             Floyd-Steinberg
//   1                the system's 20 colours                   2             Stucki
//   3, 5             2^reductionBits greys                     3             Sierra
//   4                black and white                           4             Jarvis-Judice-Ninke
//   6                the 216-colour web cube                   5             Stevenson-Arce
//   7                optimised, 2^reductionBits colours        6             Burkes
//
// "Invalid reduction method" for the rest: a halftone palette (2) and a caller's palette (9) have no
// counterpart here, nor have other values or reductionBits outside 1 to 8.
struct TImportReduction {
    TColorReductionOptions options;
    bool systemColors = false;  // map onto systemPalette() instead of options.palette
};
TImportReduction importReductionOf(const TGIFImage& image);

// Fills an empty frame with a picture mapped to a palette, at the top left: its indices, mapped straight
// into the frame's pixels, its palette as the frame's local colour table unless the frame is to use the
// image's global table, and a graphic control that marks the transparent index when the picture has one.
void fillFrame(TGIFSubImage& frame, const TPaletteMapping& picture, bool usesGlobalTable);

}  // namespace tarvo
