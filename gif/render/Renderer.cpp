/*
 * Adapts the free drawing functions to the TGIFRenderer interface and gives the engine the
 * adapter's address.
 */
#include "gif/render/Renderer.h"

#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "gif/render/DrawingEntry.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"

namespace tarvo {

namespace {
class TFrameRenderer final : public TGIFRenderer {
public:
    // The tarvo:: qualifier reaches the free function; unqualified, the name would find this
    // member and recurse.
    TBitmap* frameBitmapOf(TGIFSubImage& frame) override { return tarvo::frameBitmapOf(frame); }
    const TPalette* framePaletteOf(TGIFSubImage& frame) override { return tarvo::framePaletteOf(frame); }
    const TPalette* imagePaletteOf(TGIFImage& image) override { return tarvo::imagePaletteOf(image); }
    TBitmap* wholeImageBitmap(TGIFImage& image) override { return tarvo::wholeImageBitmap(image); }

    void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect) override {
        tarvo::drawInto(image, canvas, rect);
    }
};
}  // namespace

void installGIFRenderer() {
    // Static because the engine is given its address, which must stay valid after this call
    // returns.
    static TFrameRenderer renderer;
    gifEngine().renderer = &renderer;
}

}  // namespace tarvo
