#include "gif/make/ClipPalette.h"

#include <cmath>
#include <span>

#include "gif/make/ColorHistogram.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {

void TClipPalette::add(const TPicturePixels& picture) {
    anyTransparent_ |= picture.anyTransparent();
    const std::int64_t area = std::int64_t(picture.width()) * picture.height();
    const int grid = std::max(1, int(std::sqrt(double(area) / double(1 << 19))));
    const bool first = previous_.empty();
    const int step = picture.bytesPerPixel() * grid;
    std::size_t point = 0;
    for (int y = 0; y < picture.height(); y += grid) {
        const std::uint8_t* pixel = picture.row(y);
        for (int x = 0; x < picture.width(); x += grid, pixel += step, ++point) {
            const std::uint32_t word = picture.wordOf(pixel);
            if (first) {
                previous_.push_back(word);
            } else {
                if (sameWithin(word, previous_[point], stillTolerance_)) continue;
                previous_[point] = word;
            }
            if (word != TPicturePixels::clearWord) keys_.push_back(octreeKeyOf(pixel[2], pixel[1], pixel[0]));
        }
    }
    if (keys_.size() >= batch) {
        quantizer_.add(std::span<const std::uint32_t>(keys_));
        keys_.clear();
    }
}

TReductionPalette TClipPalette::palette(const TColorReductionOptions& options) {
    if (options.palette != TPaletteChoice::Octree) return fixedPalette(options, anyTransparent_);
    quantizer_.add(std::span<const std::uint32_t>(keys_));
    keys_.clear();
    return quantizer_.palette(options.colors - (anyTransparent_ ? 1 : 0));
}

}  // namespace tarvo
