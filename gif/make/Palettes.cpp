/*
 * Builds the palettes that do not depend on a picture's colours. The functions share no state, and
 * each returns a new vector in a fixed order, so the same call always gives the same colour at an
 * index.
 */
#include "gif/make/Palettes.h"

#include <algorithm>

namespace tarvo {

TReductionPalette webCubePalette() {
    TReductionPalette palette;
    palette.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                   static_cast<std::uint8_t>(51 * b)});
    return palette;
}

TReductionPalette greyPalette(int levels) {
    // At least 2 keeps the divisor 2 * (levels - 1) below from being zero; at most 256 keeps an
    // entry's index within a byte.
    levels = std::clamp(levels, 2, 256);
    TReductionPalette palette;
    palette.reserve(static_cast<std::size_t>(levels));
    // Rounded to the nearest, so that both ends are exact and the steps differ by at most one.
    for (int i = 0; i < levels; ++i) {
        // Adding half the divisor before dividing rounds halves up: 3 levels give 0, 512 / 4 = 128
        // and 1022 / 4 = 255.
        const auto grey = static_cast<std::uint8_t>((i * 255 * 2 + (levels - 1)) / (2 * (levels - 1)));
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

TReductionPalette blackWhitePalette() { return {{0, 0, 0}, {255, 255, 255}}; }

TReductionPalette systemPalette() {
    return {{0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
            {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
            {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
            {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
}

}  // namespace tarvo
