#pragma once

namespace tarvo {

class TStream;
class TGIFSubImage;

// Decodes a frame's image data (the LZW minimum code size byte, then data sub-blocks) into the frame's
// pixels, de-interlacing rows when the frame is interlaced. The pixels are allocated first and filled
// with the frame's transparent index (or 0), so whatever the data does not reach keeps that value.
// Damaged data ends decoding with warnings through the frame; only a stream that delivers fewer bytes
// than it claims and a self-referencing table entry raise errors.
void decodeFrame(TGIFSubImage& frame, TStream& stream);

}  // namespace tarvo
