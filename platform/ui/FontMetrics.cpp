#include "platform/ui/FontMetrics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace tarvo {

namespace {

// A TrueType or OpenType file, every number big-endian:
//
//   offset  0   sfnt version (4), number of tables (2), search range (2), entry selector (2), range shift (2)
//   offset 12   a record of 16 bytes per table: tag (4), checksum (4), offset from the file's start (4), length (4)
//
//   'head' table   offset 18: units per em (unsigned, 2)
//   'hhea' table   offset  4: ascender (signed, 2)      offset 6: descender (signed, 2)
constexpr int TableDirectoryOffset = 12;
constexpr int TableRecordSize = 16;
constexpr int UnitsPerEmOffset = 18;
constexpr int AscenderOffset = 4;
constexpr int DescenderOffset = 6;

[[noreturn]] void invalidFont(const std::string& what) { throw EOutOfResources("Invalid font file: " + what); }

template <std::size_t Size>
std::array<std::uint8_t, Size> readAt(TStream& font, std::int64_t offset, const std::string& what) {
    std::array<std::uint8_t, Size> bytes{};
    font.setPosition(offset);
    if (font.read(bytes.data(), Size) != static_cast<std::int64_t>(Size)) invalidFont(what + " is cut short");
    return bytes;
}

std::uint32_t bigEndian16(const std::uint8_t* bytes) { return (std::uint32_t{bytes[0]} << 8) | bytes[1]; }

std::uint32_t bigEndian32(const std::uint8_t* bytes) { return (bigEndian16(bytes) << 16) | bigEndian16(bytes + 2); }

int signed16(const std::uint8_t* bytes) { return static_cast<std::int16_t>(bigEndian16(bytes)); }

// The first Size bytes of the table with the tag, which must hold them.
template <std::size_t Size>
std::array<std::uint8_t, Size> readTable(TStream& font, const char (&tag)[5]) {
    const auto header = readAt<TableDirectoryOffset>(font, 0, "the table directory");
    const std::uint32_t tables = bigEndian16(header.data() + 4);
    const std::string name = std::string("the '") + tag + "' table";
    for (std::uint32_t index = 0; index < tables; ++index) {
        const auto record = readAt<TableRecordSize>(font, TableDirectoryOffset + std::int64_t{index} * TableRecordSize,
                                                    "the table directory");
        if (!std::equal(record.begin(), record.begin() + 4, tag)) continue;
        if (bigEndian32(record.data() + 12) < Size) invalidFont(name + " is cut short");
        return readAt<Size>(font, bigEndian32(record.data() + 8), name);
    }
    invalidFont(std::string("no '") + tag + "' table");
}

}  // namespace

TFontVerticalMetrics readFontVerticalMetrics(TStream& font) {
    const auto head = readTable<UnitsPerEmOffset + 2>(font, "head");
    const auto hhea = readTable<DescenderOffset + 2>(font, "hhea");
    TFontVerticalMetrics metrics{static_cast<int>(bigEndian16(head.data() + UnitsPerEmOffset)),
                                 signed16(hhea.data() + AscenderOffset), signed16(hhea.data() + DescenderOffset)};
    if (metrics.unitsPerEm == 0) invalidFont("an em square of 0 units");
    return metrics;
}

int lineHeight(const TFontVerticalMetrics& metrics, int pixelsPerEm) {
    const std::int64_t units = std::int64_t{metrics.ascender} - metrics.descender;
    const std::int64_t scaled = units * pixelsPerEm;
    // Rounded up, as the renderer rounds a line's extent out to whole pixels.
    return static_cast<int>((scaled + metrics.unitsPerEm - 1) / metrics.unitsPerEm);
}

}  // namespace tarvo
