#pragma once

// A composed picture's pixels as bytes for those who take them elsewhere: red, green, blue runs (picture
// files, comparisons), and the picture with an alpha channel, transparent where it shows a colour that
// marks "nothing drawn" (FrameComposer.h chooses that colour).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Types.h"

namespace tarvo {

// Columns [left, right) of row y of the picture as red, green, blue bytes, 3 a pixel, into out.
void rgbBytes(const TBitmap& picture, int y, int left, int right, std::uint8_t* out);

// The whole picture as red, green, blue bytes, rows top first, without padding.
std::vector<std::uint8_t> rgbBytesOf(const TBitmap& picture);

// A 32-bit copy of the picture with an alpha channel (hasAlphaChannel; writePNGFile writes it as RGBA):
// where the picture shows `clear`, alpha 0 and black; elsewhere its colour with alpha 255. Without `clear`
// every pixel is opaque.
std::unique_ptr<TBitmap> rgbaPictureOf(const TBitmap& picture, std::optional<TColor> clear);

}  // namespace tarvo
