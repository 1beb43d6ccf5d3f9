#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/Palettes.h"

namespace tarvo {

// Pixels taken together: how many, and the sums of their red, green and blue.
struct TColorCluster {
    std::uint64_t count = 0;
    std::uint64_t red = 0;
    std::uint64_t green = 0;
    std::uint64_t blue = 0;

    void add(const TColorCluster& other) {
        count += other.count;
        red += other.red;
        green += other.green;
        blue += other.blue;
    }
    // The mean, rounded to the nearest.
    TReductionColor mean() const;
};

// Lloyd's k-means over clusters of a picture's colours: each palette colour moves to the weighted mean of the
// clusters nearest to it, for at most `passes` passes or until no colour moves. A colour no cluster is nearest
// to stays. A cluster weighs count^clusterWeightExponent rather than its count: the most frequent colours pull
// a little less, which leaves rare ones (highlights, small saturated details) nearer an entry. On the
// photographs that lowers the mean CIEDE2000 of Floyd-Steinberg dithering by up to 3% at 256 colours and costs
// undithered mapping about 1% (bench/reduce_quality.sh). Deterministic: the same clusters and palette always
// give the same result.
inline constexpr double clusterWeightExponent = 0.75;
void refinePalette(TReductionPalette& palette, const std::vector<TColorCluster>& clusters, int passes);

}  // namespace tarvo
