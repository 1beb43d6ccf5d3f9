#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Palette.h"

namespace tarvo {

class TStream;

// Reads exactly n bytes or raises "Premature end of data".
void readExact(TStream& stream, void* buffer, std::int64_t n);

// Reads one byte; false when the stream has ended (the byte is then not meaningful).
bool readByte(TStream& stream, std::uint8_t& value);

// Bits per index for n colours: 0 for none, otherwise the smallest b >= 1 with 2^b >= n.
int bitsForColors(int n);

[[noreturn]] void raiseGIFError(const std::string& message);

// Passes a non-zero handle or result through; zero means the system could not make it: EOutOfResources.
template <typename T>
T checkGDI(T value) {
    if (!value) raiseOutOfResources();
    return value;
}

// The 216 colours of the 6x6x6 cube: entry 36r + 6g + b is (51r, 51g, 51b). The caller owns it.
PalettePtr webPalette();

// a * b / c without intermediate overflow, rounded to the nearest, halves away from zero.
// -1 when c is 0 or the result does not fit in 32 bits.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace tarvo
