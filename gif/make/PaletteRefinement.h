#pragma once

#include "gif/make/ClusterTree.h"
#include "gif/make/Palettes.h"

namespace tarvo {

// Lloyd's k-means over clusters of a picture's colours: each palette colour (1 to 256) moves to the weighted
// mean of the clusters nearest to it, for at most `passes` passes or until no colour moves. A colour no cluster
// is nearest to stays. A cluster weighs count^clusterWeightExponent rather than its count: the most frequent
// colours pull a little less, which leaves rare ones (highlights, small saturated details) nearer an entry. On
// the photographs that lowers the mean CIEDE2000 of Floyd-Steinberg dithering by up to 3% at 256 colours and
// costs undithered mapping about 1% (bench/reduce_quality.sh). Deterministic: the same clusters and palette
// always give the same result.
inline constexpr double clusterWeightExponent = 0.75;
void refinePalette(TReductionPalette& palette, const TClusterTree& clusters, int passes);

}  // namespace tarvo
