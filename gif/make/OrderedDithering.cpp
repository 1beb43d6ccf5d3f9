#include "gif/make/OrderedDithering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "gif/make/NearestColor.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {
namespace {

// Thresholds in 0..side^2 - 1, row by row.
template <int side>
using ThresholdPattern = std::array<std::uint16_t, std::size_t(side* side)>;

constexpr ThresholdPattern<8> bayer = [] {
    ThresholdPattern<8> pattern{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int value = 0;
            // Each level of the recursion adds the 2 x 2 matrix 0 2 / 3 1 at its bit.
            for (int bit = 0; bit < 3; ++bit) {
                const int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
                value |= ((xb ^ yb) << 1 | yb) << (2 * (2 - bit));
            }
            pattern[std::size_t(y * 8 + x)] = static_cast<std::uint16_t>(value);
        }
    return pattern;
}();

// Ulichney's void-and-cluster: pixels are ranked by where they fill the biggest gap left by those ranked
// before, under a Gaussian's energy on a torus. The first tenth is placed by a fixed pseudo-random choice and
// then relaxed (the tightest cluster's pixel moved to the largest void until that is the same pixel).
// Past the first half, the largest void of the ones is the tightest cluster of the zeros, so one rule ranks
// every pixel.
constexpr int blueSide = 64;
ThresholdPattern<blueSide> makeBlueNoise() {
    constexpr int n = blueSide * blueSide;
    std::array<float, n> kernel{};  // the energy a pixel adds at each offset, wrapped around
    for (int dy = 0; dy < blueSide; ++dy)
        for (int dx = 0; dx < blueSide; ++dx) {
            const int wy = std::min(dy, blueSide - dy), wx = std::min(dx, blueSide - dx);
            kernel[std::size_t(dy * blueSide + dx)] = std::exp(-float(wx * wx + wy * wy) / (2.0f * 1.9f * 1.9f));
        }
    std::vector<float> energy(n, 0.0f);
    std::vector<bool> set(n, false);
    const auto place = [&](int p, float sign) {
        set[std::size_t(p)] = sign > 0;
        const int py = p / blueSide, px = p % blueSide;
        for (int y = 0; y < blueSide; ++y) {
            const int row = ((y - py + blueSide) % blueSide) * blueSide;
            for (int x = 0; x < blueSide; ++x)
                energy[std::size_t(y * blueSide + x)] +=
                    sign * kernel[std::size_t(row + (x - px + blueSide) % blueSide)];
        }
    };
    // The set pixel of most energy, or the unset one of least.
    const auto extreme = [&](bool ofSet) {
        int best = -1;
        for (int p = 0; p < n; ++p) {
            if (set[std::size_t(p)] != ofSet) continue;
            if (best < 0 || (ofSet ? energy[std::size_t(p)] > energy[std::size_t(best)]
                                   : energy[std::size_t(p)] < energy[std::size_t(best)]))
                best = p;
        }
        return best;
    };
    std::uint32_t seed = 0x2545F491u;
    int initial = 0;
    while (initial < n / 10) {
        seed = seed * 1664525u + 1013904223u;
        const int p = int(seed >> 8) % n;
        if (set[std::size_t(p)]) continue;
        place(p, 1.0f);
        ++initial;
    }
    for (;;) {
        const int cluster = extreme(true);
        place(cluster, -1.0f);
        const int largestVoid = extreme(false);
        place(largestVoid, 1.0f);
        if (largestVoid == cluster) break;
    }
    ThresholdPattern<blueSide> pattern{};
    // The initial pixels, ranked from the tightest cluster down, on a copy.
    const std::vector<float> energyAfterStart = energy;
    const std::vector<bool> setAfterStart = set;
    for (int rank = initial - 1; rank >= 0; --rank) {
        const int cluster = extreme(true);
        place(cluster, -1.0f);
        pattern[std::size_t(cluster)] = static_cast<std::uint16_t>(rank);
    }
    energy = energyAfterStart;
    set = setAfterStart;
    for (int rank = initial; rank < n; ++rank) {
        const int largestVoid = extreme(false);
        place(largestVoid, 1.0f);
        pattern[std::size_t(largestVoid)] = static_cast<std::uint16_t>(rank);
    }
    return pattern;
}

const ThresholdPattern<blueSide>& blueNoise() {
    static const ThresholdPattern<blueSide> pattern = makeBlueNoise();
    return pattern;
}

// The mean distance from an entry to its nearest other entry: how far apart the palette's colours lie where
// a pixel falls among them.
double paletteSpacing(const TReductionPalette& palette) {
    if (palette.size() < 2) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        int nearest = std::numeric_limits<int>::max();
        for (std::size_t j = 0; j < palette.size(); ++j) {
            if (i == j) continue;
            const int dr = palette[i].red - palette[j].red, dg = palette[i].green - palette[j].green,
                      db = palette[i].blue - palette[j].blue;
            nearest = std::min(nearest, dr * dr + dg * dg + db * db);
        }
        sum += std::sqrt(double(nearest));
    }
    return sum / double(palette.size());
}

template <int side>
void mapRows(const TPicturePixels& picture, TNearestColor& nearest, const ThresholdPattern<side>& pattern,
             double spread, const TOrderedSettings& settings, std::uint8_t* indices) {
    // Each threshold as an offset in levels, centred on zero.
    std::array<int, std::size_t(side * side)> offsets{};
    for (std::size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = int(std::lround((double(pattern[i]) + 0.5) / double(side * side) * spread - spread / 2));
    const int width = picture.width(), step = picture.bytesPerPixel();
    const int endRow = settings.endRow > 0 ? settings.endRow : picture.height();
    for (int y = settings.firstRow; y < endRow; ++y) {
        const std::size_t rowStart = std::size_t(y) * std::size_t(width);
        const std::uint8_t* pixel = picture.row(y);
        const std::uint8_t* kept = settings.kept ? settings.kept + rowStart : nullptr;
        std::uint8_t* target = indices + rowStart;
        const int* rowOffsets = offsets.data() + (y % side) * side;
        for (int x = 0; x < width; ++x, pixel += step) {
            if (kept && kept[x]) continue;
            if (picture.transparent(pixel)) {
                target[x] = settings.transparentIndex;
                continue;
            }
            const int offset = rowOffsets[x % side];
            target[x] = static_cast<std::uint8_t>(nearest.indexOf(std::clamp(pixel[2] + offset, 0, 255),
                                                                  std::clamp(pixel[1] + offset, 0, 255),
                                                                  std::clamp(pixel[0] + offset, 0, 255)));
        }
    }
}

}  // namespace

void ditherOrdered(const TPicturePixels& picture, TNearestColor& nearest, const TReductionPalette& palette,
                   const TOrderedSettings& settings, std::uint8_t* indices) {
    // The same offset moves red, green and blue, along the grey diagonal: spanning the spacing there takes a
    // per-channel spread of spacing / sqrt(3).
    const double spread = paletteSpacing(palette) / std::sqrt(3.0) * settings.strength / 100.0;
    if (settings.pattern == TDitherKernel::Bayer)
        mapRows<8>(picture, nearest, bayer, spread, settings, indices);
    else
        mapRows<blueSide>(picture, nearest, blueNoise(), spread, settings, indices);
}

}  // namespace tarvo
