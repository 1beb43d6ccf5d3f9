#pragma once

// The bytes of a GIF stream: reading exactly what a block declares, little-endian words, and the markers
// that tell blocks apart.

#include <cstdint>

namespace tarvo {

class TStream;

// Reads exactly n bytes or raises "Premature end of data".
void readExact(TStream& stream, void* buffer, std::int64_t n);

// Reads one byte; false when the stream has ended (the byte is then not meaningful).
bool readByte(TStream& stream, std::uint8_t& value);

// Puts back the byte just read.
void stepBack(TStream& stream);

inline std::uint16_t wordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline void putWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace tarvo
