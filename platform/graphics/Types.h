#pragma once

#include <cstdint>

namespace tarvo {

// A colour of the platform: red in bits 0-7, green 8-15, blue 16-23. Bits 24-31 mark special values
// (system colours, "none") that are not RGB.
using TColor = std::uint32_t;

constexpr TColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}
constexpr std::uint8_t redOf(TColor colour) { return static_cast<std::uint8_t>(colour); }
constexpr std::uint8_t greenOf(TColor colour) { return static_cast<std::uint8_t>(colour >> 8); }
constexpr std::uint8_t blueOf(TColor colour) { return static_cast<std::uint8_t>(colour >> 16); }

// Rectangles are half-open: right and bottom lie just outside.
struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool isEmpty() const { return left >= right || top >= bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

}  // namespace tarvo
