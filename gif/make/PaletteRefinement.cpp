#include "gif/make/PaletteRefinement.h"

#include <cmath>

#include "gif/make/NearestColor.h"

namespace tarvo {
namespace {

std::uint8_t roundedMean(std::uint64_t sum, std::uint64_t count) {
    return static_cast<std::uint8_t>((sum + count / 2) / count);
}

std::uint8_t channelOf(double value) { return static_cast<std::uint8_t>(std::lround(value)); }

}  // namespace

TReductionColor TColorCluster::mean() const {
    return {roundedMean(red, count), roundedMean(green, count), roundedMean(blue, count)};
}

void refinePalette(TReductionPalette& palette, const std::vector<TColorCluster>& clusters, int passes) {
    struct Pull {
        double weight = 0, red = 0, green = 0, blue = 0;
    };
    std::vector<TReductionColor> means(clusters.size());
    std::vector<double> weights(clusters.size());
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        means[i] = clusters[i].mean();
        weights[i] = std::pow(double(clusters[i].count), clusterWeightExponent) / double(clusters[i].count);
    }
    for (int pass = 0; pass < passes; ++pass) {
        TNearestColor nearest(palette);
        std::vector<Pull> pulls(palette.size());
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            Pull& pull = pulls[std::size_t(nearest.indexOf(means[i].red, means[i].green, means[i].blue))];
            const TColorCluster& cluster = clusters[i];
            pull.weight += weights[i] * double(cluster.count);
            pull.red += weights[i] * double(cluster.red);
            pull.green += weights[i] * double(cluster.green);
            pull.blue += weights[i] * double(cluster.blue);
        }
        bool moved = false;
        for (std::size_t entry = 0; entry < palette.size(); ++entry) {
            const Pull& pull = pulls[entry];
            if (pull.weight == 0) continue;
            const TReductionColor mean = {channelOf(pull.red / pull.weight), channelOf(pull.green / pull.weight),
                                          channelOf(pull.blue / pull.weight)};
            moved |= mean != palette[entry];
            palette[entry] = mean;
        }
        if (!moved) return;
    }
}

}  // namespace tarvo
