#pragma once

#include <cstdint>
#include <span>

// The files of resources/ that are compiled into the program, whole, as draw_resources.py drew them.
namespace tarvo::resources {

// The main window's banner, a picture of a menu bar and a toolbar: a Windows BMP file of 268854 bytes,
// 1280 x 70 pixels, 24 bits per pixel, bottom-up.
std::span<const std::uint8_t> bannerBitmap();

// The window icon, a white figure on a blue square: an ICO file of 3262 bytes holding one 32 x 32 image of
// 24 bits per pixel with no transparent pixels.
std::span<const std::uint8_t> windowIcon();

}  // namespace tarvo::resources
