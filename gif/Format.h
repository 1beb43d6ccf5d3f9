#pragma once

// The facts of the GIF format itself, in one place for the reader, the writer, both LZW coders, the
// renderer, the optimiser and the tools: the bytes that start blocks, the bits of the descriptors' and
// the graphic control's flags, the limits of colour tables and codes, and how a disposal value is played.

#include <cstdint>

namespace tarvo {

// --- blocks: each starts with one of these bytes

inline constexpr std::uint8_t ExtensionIntroducer = 0x21;
inline constexpr std::uint8_t ImageSeparator = 0x2C;
inline constexpr std::uint8_t TrailerMarker = 0x3B;

// The label after the introducer.
inline constexpr std::uint8_t PlainTextLabel = 0x01;
inline constexpr std::uint8_t GraphicControlLabel = 0xF9;
inline constexpr std::uint8_t CommentLabel = 0xFE;
inline constexpr std::uint8_t ApplicationLabel = 0xFF;

// Sub-blocks carry at most 255 bytes; a zero length ends them.
inline constexpr int MaxSubBlockSize = 255;

// Both descriptors say in bit 7 that a colour table follows, and keep its size in their low three bits:
// 2^(bits + 1) entries.
inline constexpr std::uint8_t TablePresent = 0x80;
inline constexpr std::uint8_t TableSizeBits = 0x07;
inline constexpr int tableSizeOf(std::uint8_t flags) { return 2 << (flags & TableSizeBits); }

// --- logical screen descriptor flags
//   bit 7 global table, bits 6-4 colour resolution, bit 3 sorted, bits 2-0 table size exponent
inline constexpr std::uint8_t ScreenGlobalTable = TablePresent;
inline constexpr std::uint8_t ScreenColorResolution = 0x70;
inline constexpr std::uint8_t ScreenSorted = 0x08;

// --- image descriptor flags
//   bit 7 local table, bit 6 interlaced, bit 5 sorted, bits 4-3 reserved, bits 2-0 table size exponent
inline constexpr std::uint8_t ImageLocalTable = TablePresent;
inline constexpr std::uint8_t ImageInterlaced = 0x40;
inline constexpr std::uint8_t ImageSorted = 0x20;
inline constexpr std::uint8_t ImageReserved = 0x18;

// --- graphic control flags
//   bit 0 transparency, bit 1 user input, bits 4-2 disposal, bits 7-5 reserved
inline constexpr std::uint8_t ControlTransparent = 0x01;
inline constexpr std::uint8_t ControlUserInput = 0x02;
inline constexpr std::uint8_t ControlDisposalBits = 0x1C;
inline constexpr int ControlDisposalShift = 2;
inline constexpr std::uint8_t ControlReserved = 0xE0;

// --- limits

inline constexpr int MaxTableColors = 256;  // entries of a colour table
inline constexpr int MaxColorBits = 8;      // bits of an index
inline constexpr int MaxCodeWidth = 12;     // bits of an LZW code
inline constexpr int MaxCodes = 1 << MaxCodeWidth;

// Delays count hundredths of a second: 10 ms each, as browsers play them.
inline constexpr int HundredthMs = 10;

// Viewers stretch shorter delays, in hundredths of a second: this engine's painters to 3, browsers 0 and 1
// to 10. A delay of at least this many plays as long as it says everywhere.
inline constexpr int ShortestHonoredDelay = 3;

// --- disposal: what becomes of a frame's area before the next frame is drawn

enum class Disposal : std::uint8_t {
    Unspecified = 0,        // the file says nothing: the frame stays, as with Keep
    Keep = 1,               // the frame stays
    RestoreBackground = 2,  // its area is cleared to the background
    RestorePrevious = 3,    // its area shows again what it showed before the frame
};

// The disposal a stored value (three bits, 0 to 7) plays with: values 4 to 7 have no meaning, and such a
// frame stays, as with Keep.
inline constexpr Disposal disposalOf(int stored) {
    return stored >= 0 && stored <= 3 ? static_cast<Disposal>(stored) : Disposal::Keep;
}

inline constexpr bool restores(Disposal disposal) {
    return disposal == Disposal::RestoreBackground || disposal == Disposal::RestorePrevious;
}

}  // namespace tarvo
