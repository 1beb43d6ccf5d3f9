#pragma once

// PNG files for the picture tests, built chunk by chunk from named fields so that a test reads like the
// file it describes. Samples are packed, interlaced and deflated here (zlib) rather than by libpng, so
// that the reader is checked against the format rather than against libpng's own writer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Palette.h"

namespace tarvo::testing {

using Bytes = std::vector<std::uint8_t>;

// PNG's colour types.
enum PngColorType : int { Grey = 0, Rgb = 2, Indexed = 3, GreyAlpha = 4, Rgba = 6 };

int channelsOf(int colorType);

// One chunk: length, type, data, CRC.
Bytes pngChunk(const std::string& type, const Bytes& data);

// The body of every chunk of the type in a PNG file, in order.
std::vector<Bytes> chunksOf(const Bytes& png, const std::string& type);

struct PngFile {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colorType = Rgb;
    bool interlaced = false;
    std::vector<TPaletteEntry> palette;  // PLTE, left out when empty
    Bytes transparency;                  // tRNS body, left out when empty
    // Samples of each row, top row first: width x channels values of bitDepth bits.
    std::vector<std::vector<std::uint16_t>> rows;
    // Chunks laid out after the header (before PLTE) and after the image data.
    std::vector<Bytes> chunksBefore;
    std::vector<Bytes> chunksAfter;
    // The zlib stream to store instead of the one made from the rows.
    std::optional<Bytes> imageData;
    // Image data cut into IDAT chunks of at most this many bytes; 0: one chunk.
    std::size_t idatSize = 0;

    // The rows as the format stores them before deflating: per pass when interlaced, each row a filter
    // byte (0, none) followed by its packed samples.
    Bytes rawRows() const;
    Bytes bytes() const;
};

// A PNG file whose header chunk says width x height of the kind, followed by the image data as given.
Bytes pngWithHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool interlaced,
                    const Bytes& imageData);

// zlib's deflate at its best compression.
Bytes deflated(const Bytes& data);

}  // namespace tarvo::testing
