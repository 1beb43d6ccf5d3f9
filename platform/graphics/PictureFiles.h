#pragma once

// Picture files other than GIFs: reading PNG, binary PPM, BMP (and a YUV4MPEG2 video's first frame) into
// bitmaps, writing bitmaps as PNG.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/graphics/Bitmap.h"

namespace tarvo {

class TStream;

// What a picture may cost is decided before any of its pixels is decoded: a PNG of under 1 MB can inflate
// to 18432 x 18432 pixels and more. Pictures of more pixels than the limit (width x height) are refused
// with EInvalidGraphic "Picture exceeds the pixel limit". The default is about 179 Mpix, twice 89478485,
// where Pillow's guard against such bombs errors too; callers that expect larger pictures pass their own.
inline constexpr std::int64_t DefaultPicturePixelLimit = 2 * std::int64_t{89478485};
inline constexpr const char* PicturePixelLimitExceeded = "Picture exceeds the pixel limit";

// Raises EInvalidGraphic PicturePixelLimitExceeded when width x height is above the limit.
void checkPicturePixels(std::int64_t width, std::int64_t height, std::int64_t pixelLimit);

// Reads a PNG, a binary PPM (P6, any maxval 1..65535) or a BMP, chosen by the file's first bytes.
// The result is pf24bit for an opaque picture; pf32bit with an alpha channel (hasAlphaChannel: the alpha in
// each pixel's fourth byte, 0xAARRGGBB words, 255 opaque) when the picture has any pixel that is not fully
// opaque.
//
// Errors, each with a fixed text (the stream's own errors, a missing file's included, pass through):
//   EInvalidGraphic "Unknown picture format"   the first bytes are none of the three formats'
//   EInvalidGraphic "PNG image is not valid"   libpng refuses the file, it is cut short, or its rows need
//                                              more bytes than its data could inflate to (PngCodec.h)
//   EInvalidGraphic "PPM image is not valid"   a bad header, a sample above the maxval, or a cut raster
//   EInvalidGraphic "Bitmap image is not valid"  a BMP the BMP reader refuses
//   EInvalidGraphic "Picture exceeds the pixel limit"  a PNG or PPM whose size is above pixelLimit (a BMP
//                                              holds its pixels uncompressed: its cost follows its bytes)
//   EOutOfMemory                               a picture that the file does hold but memory cannot
// A file's size claims are checked against the bytes it holds before any pixel memory is taken.
// Gamma and colour profiles of a PNG are ignored: samples are taken as stored.
std::unique_ptr<TBitmap> readPictureFile(const std::filesystem::path& path,
                                         std::int64_t pixelLimit = DefaultPicturePixelLimit);
// The same from the stream's position on, which need not be seekable; a YUV4MPEG2 stream gives its first frame
// (PictureSequence.h reads them all, and tells that format's errors) and one without frames raises
// EInvalidGraphic "YUV4MPEG2 stream is not valid".
std::unique_ptr<TBitmap> readPicture(TStream& stream, std::int64_t pixelLimit = DefaultPicturePixelLimit);

// The format of the pictures readPicture reads whose first bytes these are ("PNG", "PPM", "BMP" or "YUV4MPEG2"),
// or null for none of them; the first 4 bytes tell them apart.
const char* pictureFormatOf(std::span<const std::uint8_t> first);

// Writes a bitmap as a PNG: 8-bit and 1-bit bitmaps as palette PNGs with their colour table, 24- and
// 32-bit ones as RGB (the platform's 32-bit bitmaps hold 0 in the fourth byte, so it is not alpha here),
// and a 32-bit one with an alpha channel (hasAlphaChannel) as RGBA.
// An empty bitmap raises EInvalidGraphicOperation "An empty bitmap cannot be written as PNG".
void writePNG(const TBitmap& picture, TStream& stream);
// Replaces the file whole, as TGraphic::saveToFile does: a failed write leaves the old file as it was.
void writePNGFile(const TBitmap& picture, const std::filesystem::path& path);

}  // namespace tarvo
