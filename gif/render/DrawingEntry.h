#pragma once

#include "gif/GIFImage.h"
#include "platform/graphics/Canvas.h"

namespace tarvo {

class TGIFPainter;

// The image's draw operation. A still image (one frame, or pfAnimate clear) is drawn directly; an
// animation is handed to a painter that composes it into the image's composite bitmap, which is then
// shown, stretched into rect or tiled. The first call waits until the first frame has been composed.
void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect);

// A new painter for the image, listed in its painter list and stored at ownerSlot (when given). A
// threaded painter is returned suspended; one without thread plays to its end inside this call and
// null is returned. None for an image without frames or an empty rectangle.
TGIFPainter* spawnPainter(TGIFImage& image, TGIFPainterControl** ownerSlot, TCanvas& canvas, TGIFPaintFlags flags,
                          const TRect& rect);

// Stops the draw painter and waits until it has detached (running the main thread's queued calls
// meanwhile), then releases the composite bitmap.
void haltDrawPainter(TGIFImage& image);

}  // namespace tarvo
