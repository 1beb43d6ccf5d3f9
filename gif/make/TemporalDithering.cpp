#include "gif/make/TemporalDithering.h"

#include <algorithm>

#include "gif/make/ErrorDiffusion.h"
#include "gif/make/OrderedDithering.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {

TTemporalDithering::TTemporalDithering(const TReductionPalette& palette, const TColorReductionOptions& options,
                                       int stillTolerance, int width, int height, std::uint8_t transparentIndex)
    : palette_(palette),
      options_(options),
      stillTolerance_(stillTolerance),
      width_(width),
      height_(height),
      transparentIndex_(transparentIndex),
      nearest_(palette.empty() ? TReductionPalette{{0, 0, 0}} : palette) {
    const std::size_t area = std::size_t(width) * std::size_t(height);
    reference_.assign(area, 0);
    kept_.assign(area, 0);
    indices_.assign(area, transparentIndex);
    before_.assign(area, transparentIndex);
}

TRect TTemporalDithering::map(const TPicturePixels& picture) {
    const int step = picture.bytesPerPixel();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* pixel = picture.row(y);
        const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
        for (int x = 0; x < width_; ++x, pixel += step) {
            const std::uint32_t word = picture.wordOf(pixel);
            std::uint32_t& reference = reference_[rowStart + std::size_t(x)];
            const bool kept = !first_ && sameWithin(word, reference, stillTolerance_);
            kept_[rowStart + std::size_t(x)] = kept;
            if (!kept) reference = word;
        }
    }
    before_ = indices_;
    const std::uint8_t* kept = first_ ? nullptr : kept_.data();
    if (options_.dither == TDitherKernel::None || options_.dither >= TDitherKernel::Bayer) {
        // An ordered pattern of no strength is the nearest colour.
        const int strength = options_.dither == TDitherKernel::None ? 0 : options_.ditherStrength;
        ditherOrdered(picture, nearest_, palette_, {options_.dither, transparentIndex_, strength, kept},
                      indices_.data());
    } else {
        diffuseErrors(picture, nearest_,
                      {options_.dither, options_.serpentine, transparentIndex_, options_.ditherStrength,
                       options_.dropSmallErrors, kept},
                      indices_.data());
    }
    const bool wasFirst = first_;
    first_ = false;
    if (wasFirst) return {0, 0, width_, height_};

    TRect changed{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
        const std::uint8_t* now = indices_.data() + rowStart;
        const std::uint8_t* was = before_.data() + rowStart;
        const auto first = std::mismatch(now, now + width_, was).first;
        if (first == now + width_) continue;
        int last = width_ - 1;
        while (now[last] == was[last]) --last;
        changed.left = std::min(changed.left, int(first - now));
        changed.right = std::max(changed.right, last + 1);
        changed.top = std::min(changed.top, y);
        changed.bottom = y + 1;
    }
    if (changed.left >= changed.right) return {};
    return changed;
}

}  // namespace tarvo
