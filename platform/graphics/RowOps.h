#pragma once

// Row kernels shared by the bitmap's format conversion, the BMP codec and the canvas. Private to
// platform/graphics: nothing outside includes this header.
//
// Colours travel between the kernels as 0x00RRGGBB words (the in-memory form of a 32-bit pixel), not as
// TColor, so that 32-bit rows are copied without swapping bytes.

#include <array>
#include <cstdint>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Types.h"

namespace tarvo::rowops {

constexpr std::uint32_t RgbBits = 0x00FFFFFFu;

constexpr std::uint32_t wordOf(const TPaletteEntry& entry) {
    return (std::uint32_t{entry.red} << 16) | (std::uint32_t{entry.green} << 8) | std::uint32_t{entry.blue};
}
// TColor keeps red in the low byte; the word keeps blue there. The bits above RGB (system colours,
// "none") are not colours and are dropped.
constexpr std::uint32_t wordOf(TColor color) {
    return (std::uint32_t{redOf(color)} << 16) | (std::uint32_t{greenOf(color)} << 8) | std::uint32_t{blueOf(color)};
}
constexpr TColor colorOf(std::uint32_t word) {
    return rgb(static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
               static_cast<std::uint8_t>(word));
}

// The 16 colours of the system's default palette, in its order.
inline constexpr std::array<TPaletteEntry, 16> SystemColors{{
    {0, 0, 0, 0},
    {128, 0, 0, 0},
    {0, 128, 0, 0},
    {128, 128, 0, 0},
    {0, 0, 128, 0},
    {128, 0, 128, 0},
    {0, 128, 128, 0},
    {192, 192, 192, 0},
    {128, 128, 128, 0},
    {255, 0, 0, 0},
    {0, 255, 0, 0},
    {255, 255, 0, 0},
    {0, 0, 255, 0},
    {255, 0, 255, 0},
    {0, 255, 255, 0},
    {255, 255, 255, 0},
}};

inline bool bitAt(const std::uint8_t* row, std::int64_t x) { return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0; }
inline void setBitAt(std::uint8_t* row, std::int64_t x, bool on) {
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (on) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | bit);
    } else {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~bit);
    }
}

// Finds the colour-table index nearest to a colour (squared distance in RGB; the lowest index wins a tie,
// so an exact match is always the first entry of that colour). Remembers recent answers, because pictures
// repeat their colours and the search walks the whole table. One matcher serves one drawing call.
class TColorMatcher {
public:
    TColorMatcher(const std::uint32_t* words, int count);
    std::uint8_t indexOf(std::uint32_t word);

private:
    std::uint8_t search(std::uint32_t word) const;

    struct Slot {
        std::uint32_t word = ~0u;  // never a masked colour, so an unused slot never matches
        std::uint8_t index = 0;
    };
    const std::uint32_t* words_;
    int count_;
    std::array<Slot, 512> cache_{};
};

// Pixels of a row as colour words: count pixels from column first, or the pixels at the given columns.
// lut is the bitmap's colorWords() (unused for true colour).
void readRow(const std::uint8_t* row, TPixelFormat format, const std::uint32_t* lut, std::int64_t first, int count,
             std::uint32_t* out);
void readRowAt(const std::uint8_t* row, TPixelFormat format, const std::uint32_t* lut, const std::int32_t* columns,
               int count, std::uint32_t* out);

// Writes count colour words into a row from column first. Indexed formats go through the matcher (which
// must be given for them). Where keep is given and keep[i] is non-zero the pixel is left alone.
void writeRow(std::uint8_t* row, TPixelFormat format, std::int64_t first, int count, const std::uint32_t* colors,
              TColorMatcher* matcher, const std::uint8_t* keep);

// colours[i] = target[i] <op> colours[i]; plain copy leaves colours as they are.
void combineRow(TCopyMode mode, const std::uint32_t* target, std::uint32_t* colors, int count);

// 32-bit pixels copied with their fourth byte cleared (readRow's rule for 32-bit rows), in one pass.
void copyColorWords(const std::uint32_t* source, std::uint32_t* target, int count);

// The hot paths of frame drawing: 8-bit indices to 32-bit pixels through the colour words.
void indexToWord(const std::uint8_t* source, const std::uint32_t* lut, std::uint32_t* target, int count);
void indexToWordAt(const std::uint8_t* source, const std::int32_t* columns, const std::uint32_t* lut,
                   std::uint32_t* target, int count);
// Like indexToWord, but target pixels whose mask bit is 1 are kept. maskFirst is the mask column of the
// first pixel; the mask row holds at least maskFirst + count bits.
void indexToWordMasked(const std::uint8_t* source, const std::uint32_t* lut, std::uint32_t* target, int count,
                       const std::uint8_t* maskRow, std::int64_t maskFirst);

}  // namespace tarvo::rowops
