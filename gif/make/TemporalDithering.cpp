/*
 * Maps batches of a clip's pictures to palette indices in three stages. A first pass takes the
 * pictures in order and marks in each slot which pixels keep their index, comparing source colours
 * with reference_ and writing averaged colours back into the pictures. The dithering pass then
 * runs on several pictures at once, since it reads just its own picture, slot and colour searcher.
 * A last pass, again in order, merges each slot into indices_ and reports the changed rectangle.
 * reference_, indices_ and first_ carry over from call to call, so one object serves one clip,
 * mapped from start to end.
 */
#include "gif/make/TemporalDithering.h"

#include <algorithm>

#include "gif/make/ErrorDiffusion.h"
#include "gif/make/OrderedDithering.h"
#include "gif/make/PicturePixels.h"
#include "platform/core/ParallelWork.h"
#include "platform/graphics/Bitmap.h"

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

// Rows are independent of each other, so bands of them are marked on every thread.
void TTemporalDithering::markKept(TBitmap& picture, const std::vector<const TBitmap*>& after, Slot& slot) {
    const TPicturePixels pixels(picture);
    const int step = pixels.bytesPerPixel();
    // Averaging needs pictures whose every pixel is a colour.
    std::vector<const TBitmap*> opaqueAfter;
    // Stops at the first picture with an alpha channel instead of skipping it, so the pictures
    // averaged over stay consecutive.
    for (const TBitmap* later : after) {
        if (later->hasAlphaChannel()) break;
        opaqueAfter.push_back(later);
    }
    const bool averaged = stillTolerance_ > 0 && !picture.hasAlphaChannel() && !opaqueAfter.empty();
    slot.whole = first_;
    constexpr int bandRows = 16;
    // Rounds up to whole bands: 50 rows give 4 bands, the last holding rows 48 and 49.
    parallelFor((height_ + bandRows - 1) / bandRows, threads_, [&](int band, int) {
        std::vector<const std::uint8_t*> laterRows(opaqueAfter.size());
        std::vector<int> laterSteps(opaqueAfter.size());
        for (std::size_t i = 0; i < opaqueAfter.size(); ++i)
            laterSteps[i] = opaqueAfter[i]->pixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
        for (int y = band * bandRows; y < std::min(height_, (band + 1) * bandRows); ++y) {
            for (std::size_t i = 0; i < opaqueAfter.size(); ++i) laterRows[i] = opaqueAfter[i]->scanLine(y);
            markRow(pixels, picture.scanLine(y), step, y, averaged, laterRows, laterSteps, slot);
        }
    });
    // Cleared only after the bands are done, because markRow reads it on every thread.
    first_ = false;
}

// One row of markKept: which pixels keep their index, and the colours of the others, averaged over the rows
// of the pictures after.
void TTemporalDithering::markRow(const TPicturePixels& pixels, std::uint8_t* pixel, int step, int y, bool averaged,
                                 const std::vector<const std::uint8_t*>& laterRows, const std::vector<int>& laterSteps,
                                 Slot& slot) {
    const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
    for (int x = 0; x < width_; ++x, pixel += step) {
        std::uint32_t word = pixels.wordOf(pixel);
        std::uint32_t& reference = reference_[rowStart + std::size_t(x)];
        // The comparison is with the colour last mapped, not with the picture before. A kept pixel
        // leaves its reference alone, so a slow drift adds up until it passes the tolerance and
        // the pixel is mapped again.
        const bool kept = !first_ && sameWithin(word, reference, stillTolerance_);
        slot.kept[rowStart + std::size_t(x)] = kept;
        if (kept) continue;
        if (averaged) {
            int red = pixel[2], green = pixel[1], blue = pixel[0], count = 1;
            // Rounds to nearest, halves up: 10 and 11 sum to 21, and (21 + 1) / 2 gives 11.
            const auto meanOf = [](int r, int g, int b, int n) {
                return std::uint32_t((r + n / 2) / n) << 16 | std::uint32_t((g + n / 2) / n) << 8 |
                       std::uint32_t((b + n / 2) / n);
            };
            for (std::size_t later = 0; later < laterRows.size(); ++later) {
                const std::uint8_t* other = laterRows[later] + x * laterSteps[later];
                const std::uint32_t otherWord = std::uint32_t(other[2]) << 16 | std::uint32_t(other[1]) << 8 | other[0];
                // Within twice the tolerance of the mean so far (noise goes both ways), and the mean with it
                // nearer than the tolerance to this picture's own colour (a drift soon ends the run).
                const std::uint32_t longer = meanOf(red + other[2], green + other[1], blue + other[0], count + 1);
                // With tolerance 4, a grey pixel of 100 followed by 104 gives a mean of 102, which
                // is accepted. A 110 after that would move the mean to 105, more than 3 away from
                // 100, so the run ends there and pictures further on are not looked at.
                if (!sameWithin(otherWord, meanOf(red, green, blue, count), 2 * stillTolerance_) ||
                    !sameWithin(longer, word, stillTolerance_ - 1))
                    break;
                red += other[2];
                green += other[1];
                blue += other[0];
                ++count;
            }
            // The mean goes back into the picture because dither reads its colours from there, and
            // into the reference below, so that later pictures are compared with what was really
            // mapped.
            word = meanOf(red, green, blue, count);
            pixel[2] = static_cast<std::uint8_t>(word >> 16);
            pixel[1] = static_cast<std::uint8_t>(word >> 8);
            pixel[0] = static_cast<std::uint8_t>(word);
        }
        reference = word;
    }
}

void TTemporalDithering::dither(const TBitmap& picture, Slot& slot, TNearestColor& nearest) const {
    const TPicturePixels pixels(picture);
    const std::uint8_t* kept = slot.whole ? nullptr : slot.kept.data();
    // Relies on the order of the enum: Bayer and every kernel after it go to the ordered
    // dithering, those before it, except None, to error diffusion.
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
    // Starts inside out, so the first changed pixel sets every edge. Right and bottom are
    // exclusive: changes at (3, 2) and (7, 5) give left 3, top 2, right 8, bottom 6.
    TRect changed{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(width_);
        std::uint8_t* now = indices_.data() + rowStart;
        const std::uint8_t* mapped = slot.mapped.data() + rowStart;
        const std::uint8_t* kept = slot.kept.data() + rowStart;
        int first = width_, last = -1;
        for (int x = 0; x < width_; ++x) {
            // A slot is reused from batch to batch, so its mapped value counts only where kept is
            // 0. A pixel mapped again to the index it already had does not widen the rectangle.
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

void TTemporalDithering::map(const std::vector<TBitmap*>& pictures, const std::vector<const TBitmap*>& following,
                             const TMapped& mapped) {
    // Pictures beyond batchSize() are left unmapped, as there is no slot for them.
    const int count = std::min(int(pictures.size()), batchSize());
    std::vector<const TBitmap*> after;
    for (int i = 0; i < count; ++i) {
        after.clear();
        for (int j = i + 1; j < count && int(after.size()) < lookahead - 1; ++j)
            after.push_back(pictures[std::size_t(j)]);
        for (const TBitmap* later : following)
            if (int(after.size()) < lookahead - 1) after.push_back(later);
        // Must run in picture order: each call needs the references the one before it left, and
        // averages over later pictures while they still hold their source colours.
        markKept(*pictures[std::size_t(i)], after, slots_[std::size_t(i)]);
    }
    parallelFor(count, threads_, [&](int index, int worker) {
        dither(*pictures[std::size_t(index)], slots_[std::size_t(index)], *nearest_[std::size_t(worker)]);
    });
    // The callback gets indices_ itself, which the next picture overwrites, so it must copy
    // whatever it wants to keep.
    for (int i = 0; i < count; ++i) mapped(takeMapped(slots_[std::size_t(i)]), indices_);
}

}  // namespace tarvo
