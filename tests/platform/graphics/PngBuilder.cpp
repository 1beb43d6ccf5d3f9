/*
 * Turns a picture described by plain fields into the bytes of a PNG file. Sample rows are packed
 * into bit-exact scanlines, the scanlines are deflated into one zlib stream, and that stream is
 * cut into IDAT chunks that go out between the header and the end chunk. Header values are written
 * as given, without checking that they are legal or agree with the pixel data, so malformed files
 * can be built as easily as valid ones. A separate walk goes the other way and picks chunk bodies
 * out of a finished file. Nothing is kept between calls.
 */
#include "tests/platform/graphics/PngBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace tarvo::testing {

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Adam7: where each pass starts and how far apart its pixels are.
struct Pass {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t across;
    std::uint32_t down;
};
constexpr std::array<Pass, 7> Adam7 = {
    {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// Most significant byte first, as PNG stores its integers: 13 becomes 0, 0, 0, 13. The cast drops
// all but the low eight bits of each shift.
void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Does no bounds check: the caller must make sure that four bytes exist from that offset on.
std::uint32_t get32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// The filter byte and the pixels of the columns left, left + across, ... of one row, packed.
void packRow(const PngFile& file, const std::vector<std::uint16_t>& samples, std::uint32_t left, std::uint32_t across,
             Bytes& out) {
    const int channels = channelsOf(file.colorType);
    out.push_back(0);
    // Starts at 0 for each call, so every row begins on a fresh byte and the unused low bits of
    // its last byte stay zero.
    int bitsUsed = 0;  // of the last byte, for depths below 8
    for (std::uint32_t x = left; x < file.width; x += across) {
        for (int channel = 0; channel < channels; ++channel) {
            // A row with fewer than width x channels samples throws std::out_of_range here.
            const std::uint16_t sample = samples.at(static_cast<std::size_t>(x) * channels + channel);
            if (file.bitDepth == 16) {
                out.push_back(static_cast<std::uint8_t>(sample >> 8));
                out.push_back(static_cast<std::uint8_t>(sample));
            } else if (file.bitDepth == 8) {
                out.push_back(static_cast<std::uint8_t>(sample));
            } else {
                // Samples fill a byte from its high bits down. At depth 4, samples 0xA and 0x5 are
                // shifted by 4 and by 0 and give 0xA5; then the count wraps to 0 and the next
                // sample opens a new byte. Depths 1, 2 and 4 divide 8, so no sample straddles two
                // bytes. A sample wider than its depth would spill into its neighbour's bits.
                if (bitsUsed == 0) out.push_back(0);
                bitsUsed += file.bitDepth;
                out.back() = static_cast<std::uint8_t>(out.back() | sample << (8 - bitsUsed));
                bitsUsed %= 8;
            }
        }
    }
}

Bytes headerBody(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool interlaced) {
    Bytes body;
    put32(body, width);
    put32(body, height);
    body.push_back(static_cast<std::uint8_t>(bitDepth));
    body.push_back(static_cast<std::uint8_t>(colorType));
    body.push_back(0);  // deflate
    body.push_back(0);  // adaptive filtering
    body.push_back(interlaced ? 1 : 0);
    return body;
}

}  // namespace

int channelsOf(int colorType) {
    switch (colorType) {
        case Grey:
        case Indexed: return 1;
        case GreyAlpha: return 2;
        case Rgb: return 3;
        case Rgba: return 4;
        default: throw std::invalid_argument("no such colour type");
    }
}

Bytes pngChunk(const std::string& type, const Bytes& data) {
    Bytes out;
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the skipped 4 bytes. The
    // count added for the type relies on it being four characters long.
    const auto crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(data.size() + 4));
    put32(out, static_cast<std::uint32_t>(crc));
    return out;
}

std::vector<Bytes> chunksOf(const Bytes& png, const std::string& type) {
    std::vector<Bytes> found;
    // Twelve bytes are the smallest chunk: length, type and CRC around an empty body.
    for (std::size_t at = Signature.size(); at + 12 <= png.size();) {
        const std::uint32_t length = get32(png, at);
        if (std::equal(type.begin(), type.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
            const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8);
            found.emplace_back(data, data + length);
        }
        at += 12 + length;
    }
    return found;
}

Bytes PngFile::rawRows() const {
    Bytes raw;
    if (!interlaced) {
        // Goes by the rows present, not by the height, so a missing row simply yields shorter
        // data. The interlaced path below goes by the height and throws when a row is missing.
        for (const auto& row : rows) packRow(*this, row, 0, 1, raw);
        return raw;
    }
    for (const Pass& pass : Adam7) {
        // Without this, packRow would still emit a lone filter byte for each row. At width 3, the
        // second pass, which starts at column 4, is skipped.
        if (pass.left >= width) continue;  // a pass without columns has no rows either
        for (std::uint32_t y = pass.top; y < height; y += pass.down) {
            packRow(*this, rows.at(y), pass.left, pass.across, raw);
        }
    }
    return raw;
}

Bytes PngFile::bytes() const {
    Bytes out(Signature.begin(), Signature.end());
    auto append = [&out](const Bytes& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
    append(pngChunk("IHDR", headerBody(width, height, bitDepth, colorType, interlaced)));
    for (const Bytes& chunk : chunksBefore) append(chunk);
    if (!palette.empty()) {
        Bytes body;
        for (const TPaletteEntry& entry : palette) body.insert(body.end(), {entry.red, entry.green, entry.blue});
        append(pngChunk("PLTE", body));
    }
    if (!transparency.empty()) append(pngChunk("tRNS", transparency));
    // When a stream is supplied, the rows are not looked at.
    const Bytes data = imageData ? *imageData : deflated(rawRows());
    // With 10 bytes and an idatSize of 4, the chunks hold 4, 4 and 2 bytes. An empty stream
    // produces no IDAT at all, unlike pngWithHeader, which always writes one.
    const std::size_t piece = idatSize == 0 ? std::max<std::size_t>(data.size(), 1) : idatSize;
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const auto begin = data.begin() + static_cast<std::ptrdiff_t>(at);
        append(pngChunk("IDAT", Bytes(begin, begin + static_cast<std::ptrdiff_t>(std::min(piece, data.size() - at)))));
    }
    for (const Bytes& chunk : chunksAfter) append(chunk);
    append(pngChunk("IEND", {}));
    return out;
}

Bytes pngWithHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool interlaced,
                    const Bytes& imageData) {
    Bytes out(Signature.begin(), Signature.end());
    for (const Bytes& chunk : {pngChunk("IHDR", headerBody(width, height, bitDepth, colorType, interlaced)),
                               pngChunk("IDAT", imageData), pngChunk("IEND", {})}) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

Bytes deflated(const Bytes& data) {
    // An upper bound for the output buffer; compress2 then replaces it with the length really
    // written, to which the buffer is trimmed.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not deflate");
    }
    out.resize(size);
    return out;
}

}  // namespace tarvo::testing
