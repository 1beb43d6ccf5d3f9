#pragma once

namespace tarvo {

class TBitmap;
class TCanvas;
class TGIFImage;
class TGIFSubImage;
class TPalette;
struct TRect;

// The model's way to the drawing code. Frame bitmaps, palettes and drawing live in gif/render, which
// depends on this folder and not the other way round; it installs its renderer at start-up
// (installGIFRenderer). Without one the model still loads, copies and inspects GIFs: palette queries
// answer none, no bitmap is built while loading, and drawing or copying into a bitmap fails.
class TGIFRenderer {
public:
    virtual ~TGIFRenderer() = default;

    virtual TBitmap* frameBitmapOf(TGIFSubImage& frame) = 0;
    virtual const TPalette* framePaletteOf(TGIFSubImage& frame) = 0;
    virtual const TPalette* imagePaletteOf(TGIFImage& image) = 0;
    virtual TBitmap* wholeImageBitmap(TGIFImage& image) = 0;
    virtual void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect) = 0;
};

}  // namespace tarvo
