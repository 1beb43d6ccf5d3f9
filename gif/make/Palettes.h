#pragma once

#include <cstdint>
#include <vector>

namespace tarvo {

// One colour of a palette a picture is reduced to.
struct TReductionColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const TReductionColor&, const TReductionColor&) = default;
};

using TReductionPalette = std::vector<TReductionColor>;

// The 216 colours of the 6x6x6 cube, in the order of webPalette(): entry 36r + 6g + b is (51r, 51g, 51b).
TReductionPalette webCubePalette();
// `levels` greys (2 to 256) evenly spaced from black to white, black first.
TReductionPalette greyPalette(int levels);
// Black, then white.
TReductionPalette blackWhitePalette();
// The 20 colours a palette display keeps for the system: the 16 of the VGA, money green, sky blue, cream
// and medium grey.
TReductionPalette systemPalette();

}  // namespace tarvo
