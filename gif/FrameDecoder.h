#pragma once

// Image data into a frame's rows: the adapter between the LZW decoder and the pixels. It owns what the
// decoder does not know of: where rows go (plain or interlaced), the value of pixels the data does not
// reach, and the drain that leaves the stream after the image data.

#include <cstdint>

#include "gif/LzwDecoder.h"
#include "gif/PixelArena.h"

namespace tarvo {

class TStream;
class TGIFSubImage;

// width x height bytes, rows top to bottom. Interlaced data brings its rows in four passes.
struct IndexRows {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

// The value of pixels that the data does not reach, and whether the rows hold it already.
struct RowFill {
    std::uint8_t value = 0;
    bool present = false;
};

// Reads image data (the minimum code size byte, data sub-blocks, terminator) into the rows, each pixel
// written once: what the data does not reach gets the fill value. Damaged data ends decoding with
// warnings; only a stream that delivers fewer bytes than it claims and a circular table entry raise
// errors, after the rows are filled and the rest of the image data drained.
void decodeImageData(TStream& stream, LzwDecoder& decoder, const IndexRows& rows, RowFill fill,
                     const LzwWarningSink& warn);

// What the frames of one load share: one decoder, and the memory their pixels come from.
class FrameReader {
public:
    // The frame's pixels are made at its size and decoded, with the frame's transparent index (or 0)
    // where the data does not reach. Warnings go through the frame.
    void decodeFrame(TGIFSubImage& frame, TStream& stream);

private:
    LzwDecoder decoder_;
    PixelArena pixels_;
};

}  // namespace tarvo
