#pragma once

// The colour tables of optimised frames: one global table for the frames whose colours fit in it together,
// its entries ordered so that the frames index it with few bits (the writer gives a frame the code size
// of the largest index it holds), and a table of its own for a frame that is shorter with one.

#include <cstdint>
#include <vector>

#include "gif/make/FrameOptimizer.h"

namespace tarvo {

struct FrameTable {
    std::vector<ScreenPixel> localColors;  // empty: the frame indexes the global table
    int transparentIndex = -1;             // -1: the frame has no transparent pixel
    std::int64_t imageDataBytes = 0;       // as the writer will write the frame's indices
};

struct TableLayout {
    std::vector<ScreenPixel> globalColors;
    std::vector<FrameTable> frames;  // one per optimised frame
};

// Lays out the tables and rewrites each frame's indices into the table it is given.
TableLayout layOutTables(std::vector<OptimizedFrame>& frames);

}  // namespace tarvo
