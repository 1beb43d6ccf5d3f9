#include "gif/make/PaletteRefinement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gif/GIFException.h"
#include "gif/Messages.h"

namespace tarvo {
namespace {

std::uint8_t channelOf(double value) { return static_cast<std::uint8_t>(std::lround(value)); }

// What clusters pull their nearest palette colour by: their weights, and their sums of red, green and blue
// weighted alike.
struct Pull {
    double weight = 0, red = 0, green = 0, blue = 0;

    void add(const Pull& other) {
        weight += other.weight;
        red += other.red;
        green += other.green;
        blue += other.blue;
    }
};

// Each pixel of a cluster weighs count^(clusterWeightExponent - 1).
double pixelWeight(std::uint64_t count) {
    // Most clusters are small: their weights are looked up.
    static const std::array<double, 1024> smallWeights = [] {
        std::array<double, 1024> weights{};
        for (std::size_t n = 1; n < weights.size(); ++n)
            weights[n] = std::pow(double(n), clusterWeightExponent) / double(n);
        return weights;
    }();
    return count < smallWeights.size() ? smallWeights[count]
                                       : std::pow(double(count), clusterWeightExponent) / double(count);
}

// One pass's pulls, found by filtering down the tree: with the palette colours that can still be nearest to
// some mean in a node's box, it drops every colour that one of the others is nearer to all over the box. Once
// one colour is left, the node's whole pull goes to it without looking at its clusters. Exact: a colour is
// dropped only where another beats it, ties going to the lower index.
class Refinement {
public:
    explicit Refinement(const TClusterTree& tree) : tree_(tree), nodePulls_(tree.nodes().size()) {
        // From the bottom up: children are numbered after their parents.
        for (std::size_t n = nodePulls_.size(); n-- > 0;)
            for (const TClusterTree::Child child : tree.childrenOf(tree.nodes()[n]))
                nodePulls_[n].add(child.isCluster() ? clusterPull(child.index()) : nodePulls_[child.index()]);
    }

    // Each palette colour's pull from the clusters nearest to it.
    void pullTowards(const TReductionPalette& palette, std::vector<Pull>& pulls) const {
        Candidates all;
        for (std::size_t i = 0; i < palette.size(); ++i)
            all.add(palette[i].red, palette[i].green, palette[i].blue, static_cast<int>(i));
        pullTowards(0, all, pulls);
    }

private:
    // Palette colours a column a channel, in increasing order of index, so that the loops over them vectorise.
    struct Candidates {
        std::array<int, 256> red, green, blue, squaredNorm, index;
        int count = 0;

        void add(int r, int g, int b, int i) {
            red[std::size_t(count)] = r;
            green[std::size_t(count)] = g;
            blue[std::size_t(count)] = b;
            squaredNorm[std::size_t(count)] = r * r + g * g + b * b;
            index[std::size_t(count++)] = i;
        }
        void addFrom(const Candidates& other, int k) {
            const auto from = std::size_t(k);
            red[std::size_t(count)] = other.red[from];
            green[std::size_t(count)] = other.green[from];
            blue[std::size_t(count)] = other.blue[from];
            squaredNorm[std::size_t(count)] = other.squaredNorm[from];
            index[std::size_t(count++)] = other.index[from];
        }
    };

    Pull clusterPull(std::uint32_t i) const {
        const TColorCluster& cluster = tree_.clusters()[i];
        const double weight = pixelWeight(cluster.count);
        return {weight * double(cluster.count), weight * double(cluster.red), weight * double(cluster.green),
                weight * double(cluster.blue)};
    }

    void pullTowards(std::uint32_t n, const Candidates& candidates, std::vector<Pull>& pulls) const {
        const TClusterTree::Node& node = tree_.nodes()[n];
        const auto b = std::size_t(nearestToCentre(node.low, node.high, candidates));
        if (candidates.count == 1) {
            pulls[std::size_t(candidates.index[b])].add(nodePulls_[n]);
            return;
        }
        // Those it does not beat everywhere in the box. For a point p, |p - b|^2 - |p - e|^2 is
        // 2 p.(e - b) + |b|^2 - |e|^2, largest at the corner on e's side of b along each axis; at 0 the lower
        // index wins.
        const int bestRed = candidates.red[b], bestGreen = candidates.green[b], bestBlue = candidates.blue[b];
        const int bestNorm = candidates.squaredNorm[b], bestIndex = candidates.index[b];
        std::array<int, 256> edge;
        for (std::size_t k = 0; k < std::size_t(candidates.count); ++k) {
            const int dr = candidates.red[k] - bestRed, dg = candidates.green[k] - bestGreen,
                      db = candidates.blue[k] - bestBlue;
            const int corner = (dr > 0 ? node.high.red : node.low.red) * dr +
                               (dg > 0 ? node.high.green : node.low.green) * dg +
                               (db > 0 ? node.high.blue : node.low.blue) * db;
            edge[k] = 2 * corner + bestNorm - candidates.squaredNorm[k] + (candidates.index[k] <= bestIndex);
        }
        Candidates kept;
        for (int k = 0; k < candidates.count; ++k)
            if (edge[std::size_t(k)] > 0) kept.addFrom(candidates, k);
        if (kept.count == 1) {
            pulls[std::size_t(bestIndex)].add(nodePulls_[n]);
            return;
        }
        for (const TClusterTree::Child child : tree_.childrenOf(node)) {
            if (child.isCluster()) {
                const TReductionColor& mean = tree_.meanOf(child.index());
                const auto place = std::size_t(nearestToCentre(mean, mean, kept));
                pulls[std::size_t(kept.index[place])].add(clusterPull(child.index()));
            } else {
                pullTowards(child.index(), kept, pulls);
            }
        }
    }

    // Where among the candidates the one nearest to the centre of a box is (in doubled coordinates, to stay
    // whole), the lower index among equals: distance and place as one key.
    static int nearestToCentre(const TReductionColor& low, const TReductionColor& high, const Candidates& candidates) {
        const int centreRed = low.red + high.red, centreGreen = low.green + high.green,
                  centreBlue = low.blue + high.blue;
        std::uint32_t bestKey = UINT32_MAX;
        for (std::size_t k = 0; k < std::size_t(candidates.count); ++k) {
            const int dr = 2 * candidates.red[k] - centreRed, dg = 2 * candidates.green[k] - centreGreen,
                      db = 2 * candidates.blue[k] - centreBlue;
            bestKey = std::min(bestKey, std::uint32_t(dr * dr + dg * dg + db * db) << 8 | std::uint32_t(k));
        }
        return static_cast<int>(bestKey & 0xFF);
    }

    const TClusterTree& tree_;
    std::vector<Pull> nodePulls_;
};

}  // namespace

void refinePalette(TReductionPalette& palette, const TClusterTree& clusters, int passes) {
    if (passes <= 0 || palette.empty()) return;
    if (palette.size() > 256) raiseGIFError(msg::ColorTableOverflow);
    const Refinement refinement(clusters);
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<Pull> pulls(palette.size());
        refinement.pullTowards(palette, pulls);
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
