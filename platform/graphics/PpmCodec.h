#pragma once

// Binary PPM (P6) reading for TBitmap. Private to platform/graphics; PictureFiles.h is what the rest of
// the project calls.

#include <cstdint>
#include <memory>

namespace tarvo {

class TBitmap;
class TStream;

namespace ppm {

// A new pf24bit bitmap from the P6 image at the stream's position, any maxval from 1 to 65535, its samples
// scaled to 0..255 and rounded. Only that image is read: the stream is left right behind its raster, nothing
// read ahead. A header that is malformed, a size below 1 or above 2^31 - 1, a sample above the maxval, or
// fewer raster bytes than the size needs (checked before any pixel memory is taken) raise EInvalidGraphic
// "PPM image is not valid"; errors of the stream itself pass through. A raster there but above pixelLimit is
// refused next (checkPicturePixels). On a stream that is not seekable the pixel limit is checked first, and
// the raster is taken as it arrives before the picture's memory is asked for.
std::unique_ptr<TBitmap> read(TStream& stream, std::int64_t pixelLimit);

}  // namespace ppm
}  // namespace tarvo
