#include "gif/make/OctreeQuantizer.h"

#include <array>
#include <limits>
#include <queue>

#include "gif/make/PaletteRefinement.h"

namespace tarvo {
namespace {

constexpr int treeDepth = 8;

int shiftAt(int depth) { return 3 * (treeDepth - depth); }

// The deepest level whose nodes are at most maxClusters, or 1.
int clusterDepth(const std::vector<TColorCount>& colors) {
    for (int depth = treeDepth; depth > 1; --depth) {
        std::size_t nodes = 0;
        std::uint32_t last = UINT32_MAX;
        for (const TColorCount& color : colors) {
            const std::uint32_t prefix = color.key >> shiftAt(depth);
            nodes += prefix != last;
            last = prefix;
        }
        if (nodes <= TOctreeQuantizer::maxClusters) return depth;
    }
    return 1;
}

struct Node {
    TColorCluster pixels;
    int parent = -1;
    int firstChild = -1;
    int nextSibling = -1;
    int children = 0;
    int leafChildren = 0;
    bool leaf = false;
    bool absorbed = false;  // merged into its parent
};

// What merging clusters into one adds to the squared error: the sum over the parts of |sum|^2 / count, less
// that of the whole.
double spread(const TColorCluster& c) {
    const double r = double(c.red), g = double(c.green), b = double(c.blue);
    return (r * r + g * g + b * b) / double(c.count);
}

class PrunedOctree {
public:
    // Clusters in octree key order, with the key prefix of each at `depth`.
    PrunedOctree(const std::vector<TColorCluster>& clusters, const std::vector<std::uint32_t>& prefixes, int depth) {
        nodes_.reserve(clusters.size() * 2);
        std::array<int, treeDepth> path{};
        path[0] = newNode(-1);
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            // The first level below which this cluster leaves the previous one's path.
            int level = 1;
            if (i > 0)
                while (level < depth && (prefixes[i] >> 3 * (depth - level)) == (prefixes[i - 1] >> 3 * (depth - level)))
                    ++level;
            for (; level < depth; ++level) path[std::size_t(level)] = newNode(path[std::size_t(level - 1)]);
            const int leaf = newNode(path[std::size_t(depth - 1)]);
            nodes_[std::size_t(leaf)].leaf = true;
            for (int n = leaf; n >= 0; n = nodes_[std::size_t(n)].parent) nodes_[std::size_t(n)].pixels.add(clusters[i]);
            ++leaves_;
        }
        for (std::size_t n = 0; n < nodes_.size(); ++n)
            if (nodes_[n].leaf && nodes_[n].parent >= 0) ++nodes_[std::size_t(nodes_[n].parent)].leafChildren;
        for (std::size_t n = 0; n < nodes_.size(); ++n) offerForMerge(int(n));
    }

    // Merges until `colors` leaves are left, cheapest first, and gives their means in tree order.
    TReductionPalette prune(std::size_t colors) {
        std::vector<TColorCluster> split;  // the children of a node merged only in part
        int splitNode = -1;
        while (leaves_ > colors && !mergeable_.empty()) {
            const int n = mergeable_.top().second;
            mergeable_.pop();
            Node& node = nodes_[std::size_t(n)];
            if (leaves_ - std::size_t(node.children - 1) >= colors) {
                mergeChildren(n);
                continue;
            }
            // Merging every child would leave too few: merge only the closest pairs among them.
            for (int c = node.firstChild; c >= 0; c = nodes_[std::size_t(c)].nextSibling) {
                split.push_back(nodes_[std::size_t(c)].pixels);
                nodes_[std::size_t(c)].absorbed = true;
            }
            for (; leaves_ > colors; --leaves_) mergeClosestPair(split);
            splitNode = n;
        }
        TReductionPalette palette;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (int(n) == splitNode)
                for (const TColorCluster& part : split) palette.push_back(part.mean());
            if (nodes_[n].leaf && !nodes_[n].absorbed) palette.push_back(nodes_[n].pixels.mean());
        }
        return palette;
    }

private:
    int newNode(int parent) {
        const int n = int(nodes_.size());
        nodes_.push_back({});
        nodes_.back().parent = parent;
        if (parent >= 0) {
            Node& p = nodes_[std::size_t(parent)];
            // Children are kept in key order: the new one is the last so far.
            int* link = &p.firstChild;
            while (*link >= 0) link = &nodes_[std::size_t(*link)].nextSibling;
            *link = n;
            ++p.children;
        }
        return n;
    }

    void offerForMerge(int n) {
        const Node& node = nodes_[std::size_t(n)];
        if (node.leaf || node.children == 0 || node.leafChildren != node.children) return;
        double parts = 0;
        for (int c = node.firstChild; c >= 0; c = nodes_[std::size_t(c)].nextSibling)
            parts += spread(nodes_[std::size_t(c)].pixels);
        mergeable_.push({parts - spread(node.pixels), n});
    }

    void mergeChildren(int n) {
        Node& node = nodes_[std::size_t(n)];
        for (int c = node.firstChild; c >= 0; c = nodes_[std::size_t(c)].nextSibling) nodes_[std::size_t(c)].absorbed = true;
        node.leaf = true;
        leaves_ -= std::size_t(node.children - 1);
        if (node.parent >= 0) {
            ++nodes_[std::size_t(node.parent)].leafChildren;
            offerForMerge(node.parent);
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

    std::vector<Node> nodes_;
    std::size_t leaves_ = 0;
    // Cheapest merge first; among equal costs the node made first, so that the result never depends on
    // the heap's order.
    using Offer = std::pair<double, int>;
    std::priority_queue<Offer, std::vector<Offer>, std::greater<>> mergeable_;
};

}  // namespace

TReductionPalette TOctreeQuantizer::palette(int colors) const {
    const std::vector<TColorCount>& counts = histogram_.colors();
    TReductionPalette palette;
    if (counts.size() <= std::size_t(colors)) {
        for (const TColorCount& color : counts) {
            const TRGB rgb = colorOfOctreeKey(color.key);
            palette.push_back({std::uint8_t(rgb.red), std::uint8_t(rgb.green), std::uint8_t(rgb.blue)});
        }
        return palette;
    }

    const int depth = clusterDepth(counts);
    std::vector<TColorCluster> clusters;
    std::vector<std::uint32_t> prefixes;
    for (const TColorCount& color : counts) {
        const std::uint32_t prefix = color.key >> shiftAt(depth);
        if (prefixes.empty() || prefixes.back() != prefix) {
            prefixes.push_back(prefix);
            clusters.emplace_back();
        }
        const TRGB rgb = colorOfOctreeKey(color.key);
        clusters.back().add({color.count, color.count * std::uint64_t(rgb.red), color.count * std::uint64_t(rgb.green),
                             color.count * std::uint64_t(rgb.blue)});
    }
    palette = PrunedOctree(clusters, prefixes, depth).prune(std::size_t(colors));
    refinePalette(palette, clusters, refinementPasses);
    return palette;
}

}  // namespace tarvo
