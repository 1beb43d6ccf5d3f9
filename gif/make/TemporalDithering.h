#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif/make/ColorReduction.h"
#include "gif/make/NearestColor.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TBitmap;
class TPicturePixels;

// Maps the pictures of a clip to palette indices one after another, keeping still what holds still. A pixel
// whose colour stays within the tolerance of the colour its index was chosen for keeps that index, so the
// frame need not draw it again, and the dither pattern cannot shimmer where the picture does not move; only
// the other pixels are mapped again, dithered among themselves (error diffusion passes no error into or out
// of kept pixels; an ordered pattern is fixed to the screen anyway).
//
// Which pixels keep their index follows from the source colours alone, and the pixels mapped again take
// nothing from the picture before: so the pictures of a batch are dithered on several threads at once, and
// the indices are the same whatever the number of threads.
class TTemporalDithering {
public:
    // The palette (without the transparent entry) must outlive the mapping; transparentIndex is the index of
    // transparent pixels.
    TTemporalDithering(const TReductionPalette& palette, const TColorReductionOptions& options, int stillTolerance,
                       int width, int height, std::uint8_t transparentIndex, int threads);
    ~TTemporalDithering();

    // How many pictures map to advantage in one call.
    int batchSize() const { return int(slots_.size()); }

    // Called for each picture in order with the smallest rectangle holding every index that changed (the
    // whole picture the first time, an empty one when nothing changed) and all the picture's indices, rows
    // top first.
    using TMapped = std::function<void(const TRect& changed, const std::vector<std::uint8_t>& indices)>;
    // Pictures a still pixel's colour is averaged over, itself and those after it.
    static constexpr int lookahead = 8;

    // Maps the next pictures of the clip (at most batchSize(), all of the size given), in order, followed by
    // up to lookahead - 1 pictures that come after them. A pixel mapped again takes the mean of its colour
    // and those it has in the pictures after, for as long as each stays within twice the tolerance of the
    // mean so far and the mean nearer than the tolerance to the pixel's own colour: still parts of a noisy
    // video are mapped to what they show on average rather than to one picture's noise, and keep their
    // index while the noise stays within the tolerance of that, while a colour that drifts (a slow pan over
    // a gradient, a low-contrast texture moving) soon ends the run and is moved less than the tolerance.
    // The pictures take those means.
    void map(const std::vector<TBitmap*>& pictures, const std::vector<const TBitmap*>& following,
             const TMapped& mapped);

private:
    struct Slot {
        std::vector<std::uint8_t> kept;  // per pixel, whether it keeps its index
        std::vector<std::uint8_t> mapped;
        bool whole = false;  // the first picture: every pixel mapped
    };

    void markKept(TBitmap& picture, const std::vector<const TBitmap*>& after, Slot& slot);
    void markRow(const TPicturePixels& pixels, std::uint8_t* pixel, int step, int y, bool averaged,
                 const std::vector<const std::uint8_t*>& laterRows, const std::vector<int>& laterSteps, Slot& slot);
    void dither(const TBitmap& picture, Slot& slot, TNearestColor& nearest) const;
    TRect takeMapped(const Slot& slot);

    const TReductionPalette& palette_;
    TColorReductionOptions options_;
    int stillTolerance_;
    int width_, height_;
    std::uint8_t transparentIndex_;
    int threads_;
    bool first_ = true;
    std::vector<std::uint32_t> reference_;  // per pixel, the colour its index was chosen for (a pixel word)
    std::vector<std::uint8_t> indices_;     // of the picture mapped last
    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<TNearestColor>> nearest_;  // one per thread: its cells fill as it looks
};

}  // namespace tarvo
