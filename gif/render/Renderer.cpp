#include "gif/render/Renderer.h"

#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"

namespace tarvo {

namespace {
class TFrameRenderer final : public TGIFRenderer {
public:
    TBitmap* frameBitmapOf(TGIFSubImage& frame) override { return tarvo::frameBitmapOf(frame); }
    const TPalette* framePaletteOf(TGIFSubImage& frame) override { return tarvo::framePaletteOf(frame); }
    const TPalette* imagePaletteOf(TGIFImage& image) override { return tarvo::imagePaletteOf(image); }
    TBitmap* wholeImageBitmap(TGIFImage& image) override { return tarvo::wholeImageBitmap(image); }

    // A still picture: the forced frame when there is one, else frame 0.
    void drawInto(TGIFImage& image, TCanvas& canvas, const TRect& rect) override {
        const int count = image.frames().count();
        if (count == 0) return;
        const int index = (image.forcedFrame >= 0 && image.forcedFrame < count) ? image.forcedFrame : 0;
        drawFrame(*image.frames().frame(index), canvas, rect, (image.paintFlags & pfTransparent) != 0,
                  (image.paintFlags & pfTile) != 0);
    }
};
}  // namespace

void installGIFRenderer() {
    static TFrameRenderer renderer;
    gifEngine().renderer = &renderer;
}

}  // namespace tarvo
