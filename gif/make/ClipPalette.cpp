#include "gif/make/ClipPalette.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "gif/make/ColorHistogram.h"
#include "gif/make/NearestColor.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {
namespace {

constexpr int binBits = 5;  // a box of the scene's bins is 8 levels a side

std::uint32_t binOf(const TRGB& color) {
    const int shift = 8 - binBits;
    return std::uint32_t(color.red >> shift) << (2 * binBits) | std::uint32_t(color.green >> shift) << binBits |
           std::uint32_t(color.blue >> shift);
}

}  // namespace

// The squared error of a palette over a scene's sample, each box taken at its mean colour: the spread within
// a box adds the same to any palette that gives the box one entry.
double TClipPalette::errorOf(const TReductionPalette& palette, const std::vector<Bin>& bins) {
    TNearestColor nearest(palette);
    double error = 0;
    for (const Bin& bin : bins) {
        const TReductionColor& chosen = nearest.color(nearest.indexOf(bin.red, bin.green, bin.blue));
        const int dr = bin.red - chosen.red, dg = bin.green - chosen.green, db = bin.blue - chosen.blue;
        error += double(bin.count) * double(dr * dr + dg * dg + db * db);
    }
    return error;
}

void TClipPalette::add(const TPicturePixels& picture) {
    anyTransparent_ |= picture.anyTransparent();
    const std::int64_t area = std::int64_t(picture.width()) * picture.height();
    const int grid = std::max(1, int(std::sqrt(double(area) / double(1 << 19))));
    const bool first = previous_.empty();
    const int step = picture.bytesPerPixel() * grid;
    std::size_t point = 0, changed = 0;
    CoarseColors colors{};
    const std::size_t keysBefore = keys_.size();
    for (int y = 0; y < picture.height(); y += grid) {
        const std::uint8_t* pixel = picture.row(y);
        for (int x = 0; x < picture.width(); x += grid, pixel += step, ++point) {
            const std::uint32_t word = picture.wordOf(pixel);
            if (word != TPicturePixels::clearWord)
                ++colors[(word >> 15 & 0x1C0) | (word >> 10 & 0x38) | (word >> 5 & 0x7)];
            if (first) {
                previous_.push_back(word);
            } else {
                if (sameWithin(word, previous_[point], stillTolerance_)) continue;
                previous_[point] = word;
            }
            ++changed;
            if (word != TPicturePixels::clearWord) keys_.push_back(octreeKeyOf(pixel[2], pixel[1], pixel[0]));
        }
    }
    if (first || startsScene(changed, point, colors)) {
        if (!first) {
            // The keys of this picture belong to the next scene.
            const std::vector<std::uint32_t> next(keys_.begin() + std::ptrdiff_t(keysBefore), keys_.end());
            keys_.resize(keysBefore);
            endScene();
            keys_ = next;
        }
        scenes_.push_back({pictures_, colors, {}, {}});
        sceneBins_.assign(std::size_t(1) << (3 * binBits), BinSums{});
    }
    if (keys_.size() >= batch) flushKeys();
    ++pictures_;
}

// Most pixels changed, and the colours overlap the scene's first picture's by less than half.
bool TClipPalette::startsScene(std::size_t changed, std::size_t points, const CoarseColors& colors) const {
    if (anyTransparent_ || options_.palette != TPaletteChoice::Octree || 2 * changed < points) return false;
    const CoarseColors& before = scenes_.back().firstColors;
    double total = 0, totalBefore = 0, overlap = 0;
    for (std::size_t box = 0; box < colors.size(); ++box) {
        total += colors[box];
        totalBefore += before[box];
    }
    if (total == 0 || totalBefore == 0) return false;
    for (std::size_t box = 0; box < colors.size(); ++box)
        overlap += std::min(colors[box] / total, before[box] / totalBefore);
    return overlap < 0.5;
}

void TClipPalette::flushKeys() {
    for (const std::uint32_t key : keys_) {
        const TRGB color = colorOfOctreeKey(key);
        BinSums& sums = sceneBins_[binOf(color)];
        ++sums.count;
        sums.red += std::uint64_t(color.red);
        sums.green += std::uint64_t(color.green);
        sums.blue += std::uint64_t(color.blue);
    }
    const std::span<const std::uint32_t> keys(keys_);
    clip_.add(keys);
    if (scenes_.size() > 1) scene_.add(keys);
    keys_.clear();
}

// The scene under way gets its own palette, worked out now, while its sample is at hand.
void TClipPalette::endScene() {
    flushKeys();
    Scene& scene = scenes_.back();
    scene.palette = (scenes_.size() == 1 ? clip_ : scene_).palette(options_.colors);
    scene_ = TOctreeQuantizer();
    for (const BinSums& sums : sceneBins_) {
        if (sums.count == 0) continue;
        const auto mean = [&sums](std::uint64_t sum) { return int((sum + sums.count / 2) / sums.count); };
        scene.bins.push_back({mean(sums.red), mean(sums.green), mean(sums.blue), sums.count});
    }
}

TClipPalettes TClipPalette::palettes() {
    TClipPalettes palettes;
    if (options_.palette != TPaletteChoice::Octree) {
        palettes.global = fixedPalette(options_, anyTransparent_);
        palettes.scenes.push_back({0, {}});
        return palettes;
    }
    if (scenes_.size() > 1) endScene();
    flushKeys();
    palettes.global = clip_.palette(options_.colors - (anyTransparent_ ? 1 : 0));
    palettes.scenes.push_back({0, {}});
    if (scenes_.size() < 2 || anyTransparent_) return palettes;
    palettes.scenes.clear();
    for (Scene& scene : scenes_) {
        // Its own palette where the clip's misses its colours by more (a tenth more squared error): which
        // frames then carry a local table, and which take the global one after all, the optimiser decides
        // by the bytes.
        const bool ownPays = !palettes.global.empty() && !scene.palette.empty() &&
                             errorOf(scene.palette, scene.bins) * 10 < errorOf(palettes.global, scene.bins) * 9;
        palettes.scenes.push_back({scene.firstPicture, ownPays ? std::move(scene.palette) : TReductionPalette{}});
    }
    return palettes;
}

}  // namespace tarvo
