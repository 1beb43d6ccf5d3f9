#include "gif/make/ClusterTree.h"

#include <algorithm>
#include <array>
#include <bit>

#include "gif/make/ColorHistogram.h"

namespace tarvo {
namespace {

std::uint8_t roundedMean(std::uint64_t sum, std::uint64_t count) {
    return static_cast<std::uint8_t>((sum + count / 2) / count);
}

// Clusters are keyed by their mean's key above their index.
std::uint32_t keyOf(std::uint64_t keyed) { return static_cast<std::uint32_t>(keyed >> 32); }
std::uint32_t clusterOf(std::uint64_t keyed) { return static_cast<std::uint32_t>(keyed); }

}  // namespace

TReductionColor TColorCluster::mean() const {
    return {roundedMean(red, count), roundedMean(green, count), roundedMean(blue, count)};
}

TClusterTree::TClusterTree(const std::vector<TColorCluster>& clusters) : clusters_(clusters), means_(clusters.size()) {
    std::vector<std::uint64_t> keyed(clusters.size());
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        means_[i] = clusters[i].mean();
        keyed[i] = std::uint64_t(octreeKeyOf(means_[i].red, means_[i].green, means_[i].blue)) << 32 | i;
    }
    // The octree palette's clusters come in key order already.
    if (!std::is_sorted(keyed.begin(), keyed.end())) std::sort(keyed.begin(), keyed.end());
    // Every node parts at least two runs, or is the root: fewer nodes than clusters, and each but the root is
    // a child. Reserved, not touched: the tree never moves while it grows.
    nodes_.reserve(std::max<std::size_t>(clusters.size() - 1, 1));
    children_.reserve(clusters.size() + nodes_.capacity());
    addNode(0, keyed);  // the root is its own parent
    // Boxes from the bottom up: children are numbered after their parents.
    for (std::size_t n = nodes_.size(); n-- > 0;) {
        Node& node = nodes_[n];
        for (const Child child : childrenOf(node)) {
            const TReductionColor& low = child.isCluster() ? means_[child.index()] : nodes_[child.index()].low;
            const TReductionColor& high = child.isCluster() ? means_[child.index()] : nodes_[child.index()].high;
            node.low = {std::min(node.low.red, low.red), std::min(node.low.green, low.green),
                        std::min(node.low.blue, low.blue)};
            node.high = {std::max(node.high.red, high.red), std::max(node.high.green, high.green),
                         std::max(node.high.blue, high.blue)};
        }
    }
}

// A node of the clusters `keyed` (in key order), and the nodes below it.
void TClusterTree::addNode(std::uint32_t parent, std::span<const std::uint64_t> keyed) {
    const auto n = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    nodes_[n].parent = parent;
    const std::uint32_t differing = keyOf(keyed.front()) ^ keyOf(keyed.back());
    if (differing == 0) {
        // One mean: its clusters are the children.
        nodes_[n].firstChild = static_cast<std::uint32_t>(children_.size());
        nodes_[n].childCount = static_cast<std::uint32_t>(keyed.size());
        for (const std::uint64_t item : keyed) children_.push_back(Child::cluster(clusterOf(item)));
        return;
    }
    // The runs of the first level's digit in which the keys differ. A run of one mean is its clusters; the
    // others become nodes, whose places are taken first so that the children stay together.
    const int shift = (std::bit_width(differing) - 1) / 3 * 3;
    std::array<std::span<const std::uint64_t>, 8> runs;
    std::size_t runCount = 0;
    for (std::size_t first = 0; first < keyed.size();) {
        std::size_t last = first + 1;
        while (last < keyed.size() && (keyOf(keyed[last]) >> shift) == (keyOf(keyed[first]) >> shift)) ++last;
        runs[runCount++] = keyed.subspan(first, last - first);
        first = last;
    }
    const std::span<const std::span<const std::uint64_t>> parts(runs.data(), runCount);
    const auto firstChild = static_cast<std::uint32_t>(children_.size());
    for (const std::span<const std::uint64_t> run : parts) {
        if (keyOf(run.front()) == keyOf(run.back()))
            for (const std::uint64_t item : run) children_.push_back(Child::cluster(clusterOf(item)));
        else
            children_.push_back(Child::node(0));  // numbered below
    }
    nodes_[n].firstChild = firstChild;
    nodes_[n].childCount = static_cast<std::uint32_t>(children_.size()) - firstChild;
    std::uint32_t slot = firstChild;
    for (const std::span<const std::uint64_t> run : parts) {
        if (keyOf(run.front()) == keyOf(run.back())) {
            slot += static_cast<std::uint32_t>(run.size());
            continue;
        }
        children_[slot++] = Child::node(static_cast<std::uint32_t>(nodes_.size()));
        addNode(n, run);
    }
}

}  // namespace tarvo
