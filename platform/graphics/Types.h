#pragma once

#include <algorithm>
#include <cstdint>

namespace tarvo {

// A colour of the platform: red in bits 0-7, green 8-15, blue 16-23. Bits 24-31 mark special values
// (system colours, "none") that are not RGB.
using TColor = std::uint32_t;

constexpr TColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}
constexpr std::uint8_t redOf(TColor color) { return static_cast<std::uint8_t>(color); }
constexpr std::uint8_t greenOf(TColor color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t blueOf(TColor color) { return static_cast<std::uint8_t>(color >> 16); }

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

// The part two rectangles share; empty (and then all zero) when they share none.
inline TRect intersectRects(const TRect& a, const TRect& b) {
    const TRect shared{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    return shared.isEmpty() ? TRect{} : shared;
}

// The smallest rectangle holding both; an empty rectangle adds nothing.
inline TRect boundingRect(const TRect& a, const TRect& b) {
    if (a.isEmpty()) return b.isEmpty() ? TRect{} : b;
    if (b.isEmpty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The rectangle moved by (dx, dy).
inline TRect offsetRect(const TRect& rect, std::int32_t dx, std::int32_t dy) {
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

}  // namespace tarvo
