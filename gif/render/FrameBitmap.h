#pragma once

#include <memory>

#include "platform/graphics/Bitmap.h"

namespace tarvo {

class TGIFImage;
class TGIFSubImage;
class TPalette;

// Frame bitmaps: a frame's colour indices turned into a cached 8-bit bitmap with a 256-entry colour
// table (the palette's colours, then black) and, when the frame has transparent pixels, a 1-bit mask in
// which a set bit marks a transparent pixel. Every function here takes the image's cache lock, so the
// main thread and painter threads may ask at the same time.

// The frame's cached bitmap, built on first use (dithered when shouldDither). None for an empty frame.
// Progress "Rendering..." goes to the image's listener with the frame as sender; a silent abort from
// the listener is swallowed and leaves the frame without a bitmap. Other errors pass on.
TBitmap* frameBitmapOf(TGIFSubImage& frame);
// Whether the frame has a mask; a transparent frame whose mask is still to be made is built again first.
bool hasFrameMask(TGIFSubImage& frame);

// The palette the frame is drawn with: its bitmap's, its cached one, the web palette when dithering, or
// its own colours; a frame without colours of its own takes the image's (not cached in the frame).
const TPalette* framePaletteOf(TGIFSubImage& frame);
// The image's palette: the composite bitmap's, the cached one, the web palette when dithering, the
// global colours, or else frame 0's. A lookup that comes back to itself on the same thread (no colour
// table anywhere) fails with "No global or local color table defined".
const TPalette* imagePaletteOf(TGIFImage& image);

// The image's composite bitmap, made when missing: the image's size, a copy of its palette, and its
// change notification routed to the image's.
TBitmap* newCompositeBitmap(TGIFImage& image);

// The two builds of a new frame bitmap; frameBitmapOf chooses. Both build the mask when the frame is
// transparent and its mask is still needed, and clear needMask either way.
std::unique_ptr<TBitmap> buildFrameBitmap(TGIFSubImage& frame);
std::unique_ptr<TBitmap> buildDitheredFrameBitmap(TGIFSubImage& frame);

}  // namespace tarvo
