#pragma once

// The frames of an image made again from what the viewer shows, each against what lies beneath it:
// frames that show nothing new merge into the one before, each frame covers only the pixels that change,
// and the frame before it restores what it must (keeps, restores to background or to previous) so that
// the new frame's LZW data is the shortest the engine's encoder makes.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "gif/Format.h"
#include "gif/make/UnchangedPixels.h"

namespace tarvo {

class TGIFImage;
class TGIFSubImage;

struct OptimizedFrame {
    int source = 0;           // the original frame whose extensions it keeps
    std::uint16_t delay = 0;  // the source's, with those of the frames merged into it added
    TRect area;
    Disposal disposal = Disposal::Keep;
    CodedFrame pixels;
};

// Told the index of each original frame as its turn comes. By then every frame before the one before it
// has been read for the last time but for its extensions and bounds (frame 0 excepted, whose pixels a first
// frame's plan reads): their pixels may be let go.
using FrameProgress = std::function<void(int frameIndex)>;

// The played frames (playedFrameCount) made again. None when a frame cannot be made with 256 indices,
// its colours and transparency (the frames are then best left as they are). Every frame must have colours
// (playedFramesHaveColours).
std::optional<std::vector<OptimizedFrame>> optimizeFrames(const TGIFImage& image, const FrameProgress& progress);

}  // namespace tarvo
