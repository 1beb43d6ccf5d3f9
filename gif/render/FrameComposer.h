#pragma once

// Frames composed one by one on the calling thread, as a viewer shows one pass of the image: each frame
// drawn over what the frames before it left, with their disposal methods, on a picture of the image's
// size. The composition is the painters' own (Compositor.cpp): the composer keeps a painter that is never
// started nor run and asks it to paint each frame in turn, exactly as its run would, so there is no second
// set of disposal rules. No thread is made and nothing is handed to the main thread.

#include <memory>
#include <optional>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TGIFPainter;

// Steps through one pass of the image, frame by frame:
//
//   tarvo::TGIFFrameComposer composer(image, tarvo::rgb(0x80, 0x80, 0x80));
//   while (composer.next()) use(composer.index(), composer.picture(), composer.played().delay);
//
// The pass ends after the last frame, or at the first empty frame (no pixels, or no area), where a
// painter's pass ends too. Frames are drawn through their masks (transparent pixels show what is below,
// whatever the image's paint flags say) and restoring to background shows the background composed over.
// The image must outlive the composer and must not change while it is used: clearing, loading or
// optimising the image stops its painters, this composer's among them, and next() then answers false.
// Use it on the thread that owns the image.
class TGIFFrameComposer {
public:
    // Composes over the given background; without one, over a colour that no frame of the image draws
    // (undrawnColour), which rgbaPicture() turns into transparency.
    explicit TGIFFrameComposer(TGIFImage& image, std::optional<TColor> background = std::nullopt);
    ~TGIFFrameComposer();
    TGIFFrameComposer(const TGIFFrameComposer&) = delete;
    TGIFFrameComposer& operator=(const TGIFFrameComposer&) = delete;

    // Composes the next frame; false, leaving the picture as it was, when the pass is over.
    bool next();

    // About the frame composed last (before the first next(): index -1, the background alone).
    int index() const { return index_; }
    // How it plays: its delay, disposal and transparency (playedControl, gif/Extensions.h).
    const PlayedControl& played() const { return played_; }
    // The composed picture: 32-bit, the image's size, valid until the composer goes.
    const TBitmap& picture() const { return picture_; }
    // The parts of the picture the last next() changed (the whole picture for the first frame); outside
    // them it is what the frame before left.
    const std::vector<TRect>& changed() const { return changed_; }
    // The colour composed over: the background given, or the undrawn colour.
    TColor background() const { return background_; }
    // The picture with an alpha channel: without a background given, alpha 0 wherever no frame's pixel
    // shows; over a background, opaque everywhere.
    std::unique_ptr<TBitmap> rgbaPicture() const;

private:
    struct PainterDeleter {
        void operator()(TGIFPainter* painter) const;
    };

    TGIFImage& image_;
    bool transparent_;
    TColor background_;
    TBitmap picture_;
    std::unique_ptr<TGIFPainter, PainterDeleter> painter_;
    int index_ = -1;
    bool ended_ = false;
    PlayedControl played_;
    std::vector<TRect> changed_;
};

// Frame `index` as a viewer shows it after the frames before it, as a 32-bit picture with an alpha channel
// (0 to 255 in each pixel's fourth byte; writePNGFile writes it as RGBA). Without a background, the pixels
// that no frame has drawn (or that were restored to background) are transparent, alpha 0; with one, the
// frame is composed over it and every pixel is opaque. An index that the pass never shows (negative, not
// below the frame count, or at or after an empty frame) raises GIFException "Frame index out of range".
std::unique_ptr<TBitmap> composeFrameRGBA(TGIFImage& image, int index, std::optional<TColor> background = std::nullopt);

// A colour that none of the frame bitmaps of the image's first `frames` frames (all of them when negative)
// holds, so that a picture composed of those frames over it shows it exactly where none of them has drawn.
// GIFException "No colour is left to mark transparency" when they use every colour there is (it takes
// 65536 frames of 256 colours each).
TColor undrawnColor(TGIFImage& image, int frames = -1);

}  // namespace tarvo
