#pragma once

// The benchmarks' reference compositor: a plain loop over giflib's DGifSlurp output, as a viewer written
// on giflib would compose. The compose benchmark runs it in process; giflib_compose runs it as a whole
// program that writes the same PPM files as `gifrender compose`.
//
// Per frame: its colour table as 0x00RRGGBB words (missing entries black), the pixels drawn into a 32-bit
// screen buffer with the transparent index skipped, the frame shown, then its disposal: 2 restores the
// area to the background colour, 3 to what it held before the frame; 0, 1 and 4 to 7 keep it. The frame's
// area is clipped to the screen on the right and at the bottom.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace tarvo::bench {

// What one composed frame shows the caller: the screen (rows top first, width words each) and the
// frame's graphic control (disposal 0 and no transparency without one).
struct GiflibFrame {
    int index = 0;
    const std::vector<std::uint32_t>& screen;
    const GraphicsControlBlock& control;
};

// Composes every frame of the slurped file on a screen filled with background (0x00RRGGBB) and calls
// shown(const GiflibFrame&) after each.
template <typename Shown>
void composeGiflibFrames(GifFileType* gif, std::uint32_t background, Shown&& shown) {
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    std::vector<std::uint32_t> screen(std::size_t(width) * std::size_t(height), background);
    std::vector<std::uint32_t> saved;
    std::uint32_t colors[256];
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& at = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, f, &control);
        const ColorMapObject* map = at.ColorMap ? at.ColorMap : gif->SColorMap;
        std::fill(std::begin(colors), std::end(colors), 0u);
        for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
            colors[i] = std::uint32_t(map->Colors[i].Red) << 16 | std::uint32_t(map->Colors[i].Green) << 8 |
                        map->Colors[i].Blue;

        // The frame's part of the screen.
        const int left = std::min(at.Left, width), top = std::min(at.Top, height);
        const int right = std::min(at.Left + at.Width, width), bottom = std::min(at.Top + at.Height, height);
        const std::size_t areaWidth = std::size_t(right - left);
        auto screenRow = [&](int y) { return screen.data() + std::size_t(y) * std::size_t(width) + std::size_t(left); };
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            saved.resize(areaWidth * std::size_t(bottom - top));
            for (int y = top; y < bottom; ++y)
                std::memcpy(saved.data() + std::size_t(y - top) * areaWidth, screenRow(y),
                            areaWidth * sizeof(std::uint32_t));
        }
        const int transparent = control.TransparentColor;
        for (int y = top; y < bottom; ++y) {
            const GifByteType* source = image.RasterBits + std::size_t(y - at.Top) * std::size_t(at.Width);
            std::uint32_t* target = screenRow(y);
            if (transparent == NO_TRANSPARENT_COLOR) {
                for (std::size_t x = 0; x < areaWidth; ++x) target[x] = colors[source[x]];
            } else {
                for (std::size_t x = 0; x < areaWidth; ++x)
                    if (source[x] != transparent) target[x] = colors[source[x]];
            }
        }
        shown(GiflibFrame{f, screen, control});
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = top; y < bottom; ++y) std::fill_n(screenRow(y), areaWidth, background);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            for (int y = top; y < bottom; ++y)
                std::memcpy(screenRow(y), saved.data() + std::size_t(y - top) * areaWidth,
                            areaWidth * sizeof(std::uint32_t));
        }
    }
}

}  // namespace tarvo::bench
