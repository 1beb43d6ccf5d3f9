/*
 * Stateless helpers: stream reads that turn a short count into an exception or false, error
 * raising, and small integer and palette computations. readExact reports through raiseGIFError, so
 * a cut-off stream surfaces as a GIFException.
 */
#include "gif/Routines.h"

#include <limits>
#include <vector>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"

namespace tarvo {

void readExact(TStream& stream, void* buffer, std::int64_t n) {
    if (stream.read(buffer, n) < n) raiseGIFError(msg::PrematureEndOfData);
}

bool readByte(TStream& stream, std::uint8_t& value) { return stream.read(&value, 1) == 1; }

int bitsForColors(int n) {
    if (n <= 0) return 0;
    // Starting at 1 gives a single colour one bit; 5 colours step through 2 and 4 to 8, so 3 bits.
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    return bits;
}

void raiseGIFError(const std::string& message) { throw GIFException(message); }

PalettePtr webPalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                   static_cast<std::uint8_t>(51 * b), 0});
    return std::make_unique<TPalette>(std::move(entries));
}

std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    // Widened before multiplying: even the largest 32-bit product fits in 64 bits.
    const std::int64_t product = std::int64_t(a) * b;
    std::int64_t quotient = product / c;
    // For -7 * 1 / 2 the quotient is -3 and the remainder -1; twice 1 reaches 2, so the result is
    // -4.
    const std::int64_t remainder = product % c;
    // Round half away from zero: the remainder carries the sign of the product.
    if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -std::int64_t(c) : c))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    // -1 can also be a true result, so a caller can't tell failure by it alone.
    if (quotient > std::numeric_limits<std::int32_t>::max() || quotient < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(quotient);
}

}  // namespace tarvo
