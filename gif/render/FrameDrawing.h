#pragma once

#include <cstdint>

#include "platform/graphics/Types.h"

namespace tarvo {

class TBitmap;
class TCanvas;
class TGIFImage;
class TGIFSubImage;

// Putting one frame onto a canvas. The destination rectangle stands for the whole logical screen: the
// frame lands in its own part of it, scaled, or is repeated as tiles.

// Tiling repeats a picture every screen width and height: calls drawTile(x, y) for each position from
// (left, top) on while x < right and y < bottom. None when a step is not positive (an image without a screen).
template <typename DrawTile>
void forEachTile(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, int stepX, int stepY,
                 DrawTile&& drawTile) {
    if (stepX <= 0 || stepY <= 0) return;
    for (std::int64_t x = left; x < right; x += stepX)
        for (std::int64_t y = top; y < bottom; y += stepY) drawTile(static_cast<int>(x), static_cast<int>(y));
}

// The frame's rectangle on the logical screen scaled into dest; each edge is scaled on its own, so
// frames that share an edge on the screen share it after scaling.
TRect frameRectIn(const TGIFSubImage& frame, const TRect& dest);

// With tile: blitFrame into rect as tiles; otherwise blitFrame into frameRectIn(rect).
void drawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);

// The frame bitmap stretched into rect, or as tiles of its own size starting at the frame's position
// within rect and repeating every screen width and height. With transparent, a transparent frame with a
// mask is drawn through it.
void blitFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);

// The source rectangle stretched into the destination rectangle; where the mask bit is 1 the
// destination stays as it was. The mask is read from (mx, my) with the same scaling as the source.
void maskedStretchBlit(TCanvas& destination, int dx, int dy, int dw, int dh, const TBitmap& source, int sx, int sy,
                       int sw, int sh, const TBitmap& mask, int mx, int my);

// The image's still picture of frame 0, kept as its composite bitmap: a copy of frame 0's bitmap when
// that covers the screen, else frame 0 drawn at its place on a bitmap of the screen's size. None for an
// image without frames.
TBitmap* wholeImageBitmap(TGIFImage& image);

}  // namespace tarvo
