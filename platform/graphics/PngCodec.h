#pragma once

// PNG reading and writing for TBitmap through libpng. Private to platform/graphics: libpng stays out of
// every header, this one included; PictureFiles.h is what the rest of the project calls.

#include <cstdint>
#include <memory>

namespace tarvo {

class TBitmap;
class TStream;

namespace png {

// Inflating multiplies data by at most about 1032 (deflate's longest match, 258 bytes, in 2 bits); a
// header may claim no more rows than the file's remaining bytes could inflate to, with a little slack for
// tiny pictures. A file that asks for more cannot hold its picture and is refused before any pixel memory
// is taken.
inline constexpr std::int64_t MaxInflateRatio = 1032;
inline constexpr std::int64_t InflateSlack = 4096;

// A new bitmap from the PNG at the stream's position: pf24bit when every pixel is opaque, pf32bit with
// each pixel's alpha in its fourth byte otherwise. Every colour type and bit depth, transparency chunks
// and interlacing are read; 16-bit samples are rounded to 8 bits. Gamma, colour profiles and every other
// ancillary chunk are skipped unread: the samples are taken as stored. libpng's own tolerances stay: an
// index beyond a short palette is black, a palette in a grey picture is ignored. A file libpng rejects,
// one cut short, or one whose rows need more bytes than its data could inflate to raises EInvalidGraphic
// "PNG image is not valid"; errors of the stream itself pass through; memory that cannot be had raises
// EOutOfMemory. A size above pixelLimit is refused once the header is read (checkPicturePixels).
std::unique_ptr<TBitmap> read(TStream& stream, std::int64_t pixelLimit);

// 1- and 8-bit bitmaps as palette PNGs with their whole colour table, 24- and 32-bit ones as 8-bit RGB
// (the fourth byte of a 32-bit pixel is not alpha and is dropped). An empty bitmap raises
// EInvalidGraphicOperation "An empty bitmap cannot be written as PNG"; errors of the stream pass through.
void write(const TBitmap& bitmap, TStream& stream);

}  // namespace png
}  // namespace tarvo
