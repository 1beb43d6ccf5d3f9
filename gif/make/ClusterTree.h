#pragma once

#include <cstdint>
#include <span>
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

// Clusters in an octree of their means' keys (octreeKeyOf), for the octree palette's pruning and for k-means.
// Only the nodes where clusters part are kept: each node's children are the runs of the first level at which
// its clusters' keys differ, and a run of one cluster (or of clusters with one mean) is those clusters
// themselves rather than a node. So there are fewer nodes than clusters, and both walks skip the chains an
// octree has where colours are sparse.
//
// Nodes are numbered parents first, children in key order (the root is node 0), and a node's children lie
// next to each other in children(). The tree refers to the clusters it was made of; they must outlive it.
class TClusterTree {
public:
    // A child: a node, or a cluster (its index in the clusters).
    class Child {
    public:
        static Child node(std::uint32_t index) { return Child(index); }
        static Child cluster(std::uint32_t index) { return Child(index | clusterBit); }
        bool isCluster() const { return (word_ & clusterBit) != 0; }
        std::uint32_t index() const { return word_ & ~clusterBit; }

    private:
        static constexpr std::uint32_t clusterBit = 0x80000000u;
        explicit Child(std::uint32_t word) : word_(word) {}
        std::uint32_t word_;
    };

    struct Node {
        std::uint32_t parent = 0;  // the root's is itself
        std::uint32_t firstChild = 0;
        std::uint32_t childCount = 0;
        TReductionColor low{255, 255, 255}, high{0, 0, 0};  // the box around the means below
    };

    // At least one cluster, none without pixels, in any order.
    explicit TClusterTree(const std::vector<TColorCluster>& clusters);

    const std::vector<TColorCluster>& clusters() const { return clusters_; }
    const TReductionColor& meanOf(std::uint32_t cluster) const { return means_[cluster]; }
    const std::vector<Node>& nodes() const { return nodes_; }
    std::span<const Child> childrenOf(const Node& node) const {
        return std::span(children_).subspan(node.firstChild, node.childCount);
    }

private:
    void addNode(std::uint32_t parent, std::span<const std::uint64_t> keyed);

    const std::vector<TColorCluster>& clusters_;
    std::vector<TReductionColor> means_;
    std::vector<Node> nodes_;
    std::vector<Child> children_;
};

}  // namespace tarvo
