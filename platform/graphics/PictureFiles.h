#pragma once

// Picture files other than GIFs: reading PNG, binary PPM and BMP into bitmaps, writing bitmaps as PNG.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/graphics/Bitmap.h"

namespace tarvo {

class TStream;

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
//   EOutOfMemory                               a picture that the file does hold but memory cannot
// A file's size claims are checked against the bytes it holds before any pixel memory is taken.
// Gamma and colour profiles of a PNG are ignored: samples are taken as stored.
std::unique_ptr<TBitmap> readPictureFile(const std::filesystem::path& path);
// The same from the stream's position on.
std::unique_ptr<TBitmap> readPicture(TStream& stream);

// The format of the pictures readPicture reads whose first bytes these are ("PNG", "PPM" or "BMP"), or null
// for none of them; the first 4 bytes tell them apart.
const char* pictureFormatOf(std::span<const std::uint8_t> first);

// Writes a bitmap as a PNG: 8-bit and 1-bit bitmaps as palette PNGs with their colour table, 24- and
// 32-bit ones as RGB (the platform's 32-bit bitmaps hold 0 in the fourth byte, so it is not alpha here),
// and a 32-bit one with an alpha channel (hasAlphaChannel) as RGBA.
// An empty bitmap raises EInvalidGraphicOperation "An empty bitmap cannot be written as PNG".
void writePNG(const TBitmap& picture, TStream& stream);
// Replaces the file whole, as TGraphic::saveToFile does: a failed write leaves the old file as it was.
void writePNGFile(const TBitmap& picture, const std::filesystem::path& path);

}  // namespace tarvo
