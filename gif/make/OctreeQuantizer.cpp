#include "gif/make/OctreeQuantizer.h"

#include <array>
#include <bit>
#include <limits>
#include <queue>

#include "gif/make/PaletteRefinement.h"

namespace tarvo {
namespace {

constexpr int treeDepth = 8;

int shiftAt(int depth) { return 3 * (treeDepth - depth); }

struct ClusterLevel {
    int depth;
    std::size_t nodes;
};

// The deepest level whose nodes are at most maxClusters (or 1), and how many it has. Keys in order: two
// neighbours part at the level of the highest bit in which they differ, and stay apart below it.
ClusterLevel clusterLevel(const std::vector<TColorCount>& colors) {
    std::array<std::size_t, treeDepth + 1> partings{};  // per level, the neighbours that part there
    for (std::size_t i = 1; i < colors.size(); ++i)
        ++partings[std::size_t(treeDepth - (std::bit_width(colors[i].key() ^ colors[i - 1].key()) - 1) / 3)];
    std::size_t nodes = colors.empty() ? 0 : 1;
    std::array<std::size_t, treeDepth + 1> nodesAt{};
    for (std::size_t depth = 1; depth <= treeDepth; ++depth) nodesAt[depth] = nodes += partings[depth];
    for (int depth = treeDepth; depth > 1; --depth)
        if (nodesAt[std::size_t(depth)] <= TOctreeQuantizer::maxClusters) return {depth, nodesAt[std::size_t(depth)]};
    return {1, nodesAt[1]};
}

// What merging clusters into one adds to the squared error: the sum over the parts of |sum|^2 / count, less
// that of the whole.
double spread(const TColorCluster& c) {
    const double r = double(c.red), g = double(c.green), b = double(c.blue);
    return (r * r + g * g + b * b) / double(c.count);
}

// The octree's leaves merged into their parents, cheapest first, until the palette is small enough. A node can
// merge once all its children are leaves: the clusters, and nodes merged before. The tree leaves out the
// nodes with one child, which would merge into it first at no cost.
class PrunedOctree {
public:
    explicit PrunedOctree(const TClusterTree& tree)
        : tree_(tree), states_(tree.nodes().size()), mergeable_(std::greater<>(), offers(tree)) {
        // Sums from the bottom up: children are numbered after their parents.
        for (std::size_t n = states_.size(); n-- > 0;)
            for (const TClusterTree::Child child : tree.childrenOf(tree.nodes()[n])) {
                states_[n].pixels.add(pixelsOf(child));
                states_[n].leafChildren += child.isCluster();
            }
        leaves_ = tree.clusters().size();
        for (std::size_t n = 0; n < states_.size(); ++n) offerForMerge(n);
    }

    // Merges until `colors` leaves are left, cheapest first, and gives their means in tree order.
    TReductionPalette prune(std::size_t colors) {
        while (leaves_ > colors && !mergeable_.empty()) {
            const std::size_t n = mergeable_.top().second;
            mergeable_.pop();
            const TClusterTree::Node& node = tree_.nodes()[n];
            if (leaves_ - (node.childCount - 1) >= colors) {
                mergeChildren(n);
                continue;
            }
            // Merging every child would leave too few: merge only the closest pairs among them.
            for (const TClusterTree::Child child : tree_.childrenOf(node)) split_.push_back(pixelsOf(child));
            for (; leaves_ > colors; --leaves_) mergeClosestPair(split_);
            splitNode_ = n;
        }
        TReductionPalette palette;
        addLeaves(0, palette);
        return palette;
    }

private:
    struct State {
        TColorCluster pixels;
        std::uint32_t leafChildren = 0;
        bool merged = false;  // a leaf now, its children merged into it
    };

    using Offer = std::pair<double, std::size_t>;

    // Room for an offer from every node: a node is offered once, when its last child becomes a leaf.
    static std::vector<Offer> offers(const TClusterTree& tree) {
        std::vector<Offer> room;
        room.reserve(tree.nodes().size());
        return room;
    }

    const TColorCluster& pixelsOf(TClusterTree::Child child) const {
        return child.isCluster() ? tree_.clusters()[child.index()] : states_[child.index()].pixels;
    }

    void offerForMerge(std::size_t n) {
        const State& state = states_[n];
        const TClusterTree::Node& node = tree_.nodes()[n];
        if (state.merged || state.leafChildren != node.childCount) return;
        double parts = 0;
        for (const TClusterTree::Child child : tree_.childrenOf(node)) parts += spread(pixelsOf(child));
        mergeable_.push({parts - spread(state.pixels), n});
    }

    void mergeChildren(std::size_t n) {
        const TClusterTree::Node& node = tree_.nodes()[n];
        states_[n].merged = true;
        leaves_ -= node.childCount - 1;
        if (n != node.parent) {
            ++states_[node.parent].leafChildren;
            offerForMerge(node.parent);
        }
    }

    // The means of the leaves under node n, in key order; the split node's parts stand for its children.
    void addLeaves(std::size_t n, TReductionPalette& palette) const {
        if (n == splitNode_) {
            for (const TColorCluster& part : split_) palette.push_back(part.mean());
            return;
        }
        if (states_[n].merged) {
            palette.push_back(states_[n].pixels.mean());
            return;
        }
        for (const TClusterTree::Child child : tree_.childrenOf(tree_.nodes()[n])) {
            if (child.isCluster())
                palette.push_back(tree_.meanOf(child.index()));
            else
                addLeaves(child.index(), palette);
        }
    }

    // Ward's step: joins the two parts whose union adds the least error; the later one goes into the earlier.
    static void mergeClosestPair(std::vector<TColorCluster>& parts) {
        std::size_t bestA = 0, bestB = 1;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t a = 0; a < parts.size(); ++a)
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                TColorCluster joined = parts[a];
                joined.add(parts[b]);
                const double cost = spread(parts[a]) + spread(parts[b]) - spread(joined);
                if (cost < best) best = cost, bestA = a, bestB = b;
            }
        parts[bestA].add(parts[bestB]);
        parts.erase(parts.begin() + std::ptrdiff_t(bestB));
    }

    const TClusterTree& tree_;
    std::vector<State> states_;
    std::size_t leaves_ = 0;
    std::vector<TColorCluster> split_;  // the children of a node merged only in part
    std::size_t splitNode_ = SIZE_MAX;
    // Cheapest merge first; among equal costs the node numbered first, so that the result never depends on
    // the heap's order.
    std::priority_queue<Offer, std::vector<Offer>, std::greater<>> mergeable_;
};

}  // namespace

TReductionPalette TOctreeQuantizer::palette(int colors) const {
    const std::vector<TColorCount>& counts = histogram_.colors();
    TReductionPalette palette;
    if (counts.size() <= std::size_t(colors)) {
        for (const TColorCount& color : counts) {
            const TRGB rgb = colorOfOctreeKey(color.key());
            palette.push_back({std::uint8_t(rgb.red), std::uint8_t(rgb.green), std::uint8_t(rgb.blue)});
        }
        return palette;
    }

    const auto [depth, nodes] = clusterLevel(counts);
    std::vector<TColorCluster> clusters;
    clusters.reserve(nodes);
    std::uint32_t prefix = UINT32_MAX;
    for (const TColorCount& color : counts) {
        if ((color.key() >> shiftAt(depth)) != prefix) {
            prefix = color.key() >> shiftAt(depth);
            clusters.emplace_back();
        }
        const TRGB rgb = colorOfOctreeKey(color.key());
        const std::uint64_t count = color.count();
        clusters.back().add(
            {count, count * std::uint64_t(rgb.red), count * std::uint64_t(rgb.green), count * std::uint64_t(rgb.blue)});
    }
    // Each cluster's mean lies in its octree node, so the tree of the means is that of the nodes.
    const TClusterTree tree(clusters);
    palette = PrunedOctree(tree).prune(std::size_t(colors));
    refinePalette(palette, tree, refinementPasses);
    return palette;
}

}  // namespace tarvo
