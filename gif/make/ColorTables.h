#pragma once

// The colour tables of an image as they stand, without touching its frames' pixels beyond renumbering them.

namespace tarvo {

class TGIFImage;

// Every table drops the colours no pixel uses and puts the most used first (TGIFColorMap::optimize); then a
// local table that other frames share, entry for entry, becomes the global table where that saves bytes,
// and every frame whose local table is the global table's twin drops its own.
void optimizeColorTables(TGIFImage& image);

}  // namespace tarvo
