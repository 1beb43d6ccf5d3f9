#include "gif/make/TemporalDithering.h"

#include <algorithm>

#include "gif/make/ErrorDiffusion.h"
#include "gif/make/OrderedDithering.h"
#include "gif/make/PicturePixels.h"
#include "platform/core/ParallelWork.h"

namespace tarvo {

TTemporalDithering::TTemporalDithering(const TReductionPalette& palette, const TColorReductionOptions& options,
                                       int stillTolerance, int width, int height, std::uint8_t transparentIndex,
                                       int threads)
    : palette_(palette),
      options_(options),
      stillTolerance_(stillTolerance),
      width_(width),
      height_(height),
      transparentIndex_(transparentIndex),
      threads_(std::max(threads, 1)) {
    const std::size_t area = std::size_t(width) * std::size_t(height);
    reference_.assign(area, 0);
    indices_.assign(area, transparentIndex);
    // Two pictures a thread, so that no thread waits for the slowest of a batch; one alone needs no more.
    slots_.resize(std::size_t(threads_ == 1 ? 1 : 2 * threads_));
    for (Slot& slot : slots_) {
        slot.kept.assign(area, 0);
        slot.mapped.assign(area, transparentIndex);
    }
    const TReductionPalette anyColors = palette.empty() ? TReductionPalette{{0, 0, 0}} : palette;
    for (int i = 0; i < threads_; ++i) nearest_.push_back(std::make_unique<TNearestColor>(anyColors));
}

TTemporalDithering::~TTemporalDithering() = default;

void TTemporalDithering::markKept(const TBitmap& picture, Slot& slot) {
    const TPicturePixels pixels(picture);
    const int step = pixels.bytesPerPixel();
    slot.whole = first_;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* pixel = pixels.row(y);
        const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
        for (int x = 0; x < width_; ++x, pixel += step) {
            const std::uint32_t word = pixels.wordOf(pixel);
            std::uint32_t& reference = reference_[rowStart + std::size_t(x)];
            const bool kept = !first_ && sameWithin(word, reference, stillTolerance_);
            slot.kept[rowStart + std::size_t(x)] = kept;
            if (!kept) reference = word;
        }
    }
    first_ = false;
}

void TTemporalDithering::dither(const TBitmap& picture, Slot& slot, TNearestColor& nearest) const {
    const TPicturePixels pixels(picture);
    const std::uint8_t* kept = slot.whole ? nullptr : slot.kept.data();
    if (options_.dither == TDitherKernel::None || options_.dither >= TDitherKernel::Bayer) {
        // An ordered pattern of no strength is the nearest colour.
        const int strength = options_.dither == TDitherKernel::None ? 0 : options_.ditherStrength;
        ditherOrdered(pixels, nearest, palette_, {options_.dither, transparentIndex_, strength, kept},
                      slot.mapped.data());
    } else {
        diffuseErrors(pixels, nearest,
                      {options_.dither, options_.serpentine, transparentIndex_, options_.ditherStrength,
                       options_.dropSmallErrors, kept},
                      slot.mapped.data());
    }
}

// The picture's indices: those mapped, and the kept ones from the picture before. Returns what changed.
TRect TTemporalDithering::takeMapped(const Slot& slot) {
    if (slot.whole) {
        indices_ = slot.mapped;
        return {0, 0, width_, height_};
    }
    TRect changed{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
        std::uint8_t* now = indices_.data() + rowStart;
        const std::uint8_t* mapped = slot.mapped.data() + rowStart;
        const std::uint8_t* kept = slot.kept.data() + rowStart;
        int first = width_, last = -1;
        for (int x = 0; x < width_; ++x) {
            if (kept[x] || now[x] == mapped[x]) continue;
            now[x] = mapped[x];
            first = std::min(first, x);
            last = x;
        }
        if (last < 0) continue;
        changed.left = std::min(changed.left, first);
        changed.right = std::max(changed.right, last + 1);
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    if (changed.left >= changed.right) return {};
    return changed;
}

void TTemporalDithering::map(const std::vector<const TBitmap*>& pictures, const TMapped& mapped) {
    const int count = std::min(int(pictures.size()), batchSize());
    for (int i = 0; i < count; ++i) markKept(*pictures[std::size_t(i)], slots_[std::size_t(i)]);
    parallelFor(count, threads_, [&](int index, int worker) {
        dither(*pictures[std::size_t(index)], slots_[std::size_t(index)], *nearest_[std::size_t(worker)]);
    });
    for (int i = 0; i < count; ++i) mapped(takeMapped(slots_[std::size_t(i)]), indices_);
}

}  // namespace tarvo
