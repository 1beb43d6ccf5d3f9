#pragma once

// Windows BMP reading and writing for TBitmap. Private to platform/graphics.

#include <memory>

namespace tarvo {

class TBitmap;
class TStream;

namespace bmp {

// A new bitmap read from the stream's position on. Anything malformed, cut off or lying about its sizes
// raises EInvalidGraphic "Bitmap image is not valid"; errors of the stream itself pass through.
std::unique_ptr<TBitmap> read(TStream& stream);

// A bottom-up BMP with a 40-byte info header: indexed formats with their whole colour table, true colour
// uncompressed.
void write(const TBitmap& bitmap, TStream& stream);

}  // namespace bmp
}  // namespace tarvo
