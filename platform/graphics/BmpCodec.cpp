/*
 * Reads a Windows BMP from a stream into a new TBitmap and writes a TBitmap back as an
 * uncompressed, bottom-up BMP. Reading moves forward through the file header, the info header, the
 * masks and the colour table, collecting what it learns in a Header, and compares the claimed
 * sizes with the stream before the picture is allocated. It then seeks to the pixel data and
 * either converts it row by row or loads the whole run-length block and decodes it. Malformed
 * input ends in one exception, so the caller gets a complete bitmap or none. The row conversion
 * does no bounds checks of its own and depends on the header checks made before it.
 */
#include "platform/graphics/BmpCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo::bmp {

namespace {

// Values of the header's compression field. validEncoding ties them to depths: BiRle8 to 8 bits,
// BiRle4 to 4, BiBitfields to 16 or 32.
constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitfields = 3;

// Signed 64-bit, so that sums with stream positions and with unsigned 32-bit values from the file
// neither wrap nor turn negative.
constexpr std::int64_t FileHeaderSize = 14;
constexpr std::int64_t CoreHeaderSize = 12;
constexpr std::int64_t InfoHeaderSize = 40;
constexpr std::int64_t LargestHeaderSize = 124;

// Run-length data does not bound the picture it describes: "end of bitmap" in two bytes leaves any number
// of pixels at index 0. So that a few bytes cannot ask for gigabytes, an RLE picture may have at most
// 256 pixels per byte of data (an honest encoder spends 2 bytes on at most 255 pixels), and at least
// a megapixel whatever its data.
constexpr std::int64_t RlePixelsAlwaysAllowed = std::int64_t{1} << 20;
constexpr std::int64_t RlePixelsPerByte = 256;

// Being noreturn, it can end a path in functions that must return a value.
[[noreturn]] void invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// Put together byte by byte, so neither the alignment of the buffer nor the machine's byte order
// matters.
std::uint16_t u16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
std::uint32_t u32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}
// Keeps the low 16 bits and drops the rest; put32 relies on that when it passes the full value for
// its lower half.
void put16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
void put32(std::uint8_t* bytes, std::uint32_t value) {
    put16(bytes, value);
    put16(bytes + 2, value >> 16);
}

// A stream may hand out fewer bytes than asked while more are coming; only "nothing more" is the end.
void readExactly(TStream& stream, std::uint8_t* buffer, std::int64_t count) {
    // A count of 0 returns without touching the stream.
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t got = stream.read(buffer + done, count - done);
        if (got <= 0) {
            invalid();
        }
        done += got;
    }
}

// One colour channel of a 16- or 32-bit pixel: where it sits and how wide it is.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    // 0 marks an absent channel, which levelOf must catch before it computes a scale, since the
    // divisor would be 0.
    int bits = 0;
};

// Example: mask 0x03E0 has 5 zero bits below it, the field is 0x1F, and the result is shift 5 with
// 5 bits.
Channel channelOf(std::uint32_t mask) {
    if (mask == 0) {
        return {};  // a channel the file leaves out reads as 0
    }
    const int shift = std::countr_zero(mask);
    const std::uint32_t field = mask >> shift;
    // Adding 1 to an unbroken run of ones clears them all: 0x1F & 0x20 is 0. A gap leaves
    // something over: 0x1B & 0x1C is 0x18. A full 32-bit mask wraps to 0 and passes.
    if ((field & (field + 1)) != 0) {
        invalid();  // not one run of bits
    }
    return {mask, shift, std::popcount(field)};
}

// Wide channels keep their top 8 bits; narrow ones are scaled so that all ones becomes 255.
std::uint8_t levelOf(std::uint32_t pixel, const Channel& channel) {
    if (channel.bits == 0) {
        return 0;
    }
    const std::uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.bits >= 8) {
        return static_cast<std::uint8_t>(value >> (channel.bits - 8));
    }
    // Adding top / 2 rounds to the nearest level. With 5 bits, top is 31 and value 16 gives (4080
    // + 15) / 31 = 132, while 31 gives 255.
    const std::uint32_t top = (1u << channel.bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// What read() has learned from the headers. Width and height are not negative once filled in; the
// direction of the rows is kept in topDown. The channels stay empty unless the picture has 16 bits
// or carries masks.
struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::int64_t tableEntrySize = 4;
    Channel red;
    Channel green;
    Channel blue;
};

bool isRle(const Header& header) { return header.compression == BiRle8 || header.compression == BiRle4; }

// A core header has no compression field, so its compression is still BiRgb here; core also rules
// out 16 and 32 bits.
bool validEncoding(int bits, std::uint32_t compression, bool core) {
    switch (bits) {
        case 1:
        case 24: return compression == BiRgb;
        case 4: return compression == BiRgb || (compression == BiRle4 && !core);
        case 8: return compression == BiRgb || (compression == BiRle8 && !core);
        case 16:
        case 32: return !core && (compression == BiRgb || compression == BiBitfields);
        default: return false;
    }
}

// Expects 12 bytes: the red, green and blue masks in that order. A 16-bit picture may not name
// bits above 0xFFFF, because its pixels have none.
void readMasks(Header& header, const std::uint8_t* masks) {
    header.red = channelOf(u32(masks));
    header.green = channelOf(u32(masks + 4));
    header.blue = channelOf(u32(masks + 8));
    const std::uint32_t all = header.red.mask | header.green.mask | header.blue.mask;
    const bool overlap = (header.red.mask & header.green.mask) != 0 || (header.red.mask & header.blue.mask) != 0 ||
                         (header.green.mask & header.blue.mask) != 0;
    if (overlap || (header.bits == 16 && all > 0xFFFF)) {
        invalid();
    }
}

// Rounds up to the next depth the bitmap has: 4 bits become 8 and 16 become 24. convertRow and
// decodeRle write their output in these widths, so they must change together.
TPixelFormat formatFor(int bits) {
    if (bits == 1) {
        return TPixelFormat::pf1bit;
    }
    if (bits <= 8) {
        return TPixelFormat::pf8bit;
    }
    return bits <= 24 ? TPixelFormat::pf24bit : TPixelFormat::pf32bit;
}

// One row of the file, already in memory, into the bitmap's row.
void convertRow(const Header& header, const std::uint8_t* in, std::uint8_t* out) {
    const std::int64_t width = header.width;
    switch (header.bits) {
        case 1: {
            const std::int64_t used = (width + 7) / 8;
            std::memcpy(out, in, static_cast<std::size_t>(used));
            if (width % 8 != 0) {
                // Clears the bits past the width. For 10 pixels, used is 2 and 0xFF00 >> 2 leaves
                // 0xC0 in the low byte, keeping the last two pixels.
                out[used - 1] = static_cast<std::uint8_t>(out[used - 1] & (0xFF00u >> (width % 8)));
            }
            break;
        }
        case 4:
            for (std::int64_t x = 0; x < width; ++x) {
                // The left pixel of each pair sits in the high four bits.
                const std::uint8_t pair = in[x / 2];
                out[x] = static_cast<std::uint8_t>((x % 2 == 0) ? pair >> 4 : pair & 0x0F);
            }
            break;
        case 8: std::memcpy(out, in, static_cast<std::size_t>(width)); break;
        case 16:
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint32_t pixel = u16(in + x * 2);
                out[x * 3] = levelOf(pixel, header.blue);
                out[x * 3 + 1] = levelOf(pixel, header.green);
                out[x * 3 + 2] = levelOf(pixel, header.red);
            }
            break;
        case 24: std::memcpy(out, in, static_cast<std::size_t>(width * 3)); break;
        case 32:
            for (std::int64_t x = 0; x < width; ++x) {
                // Without masks the channels in the header are empty and levelOf would give 0, so
                // the bytes are copied directly; they already lie in blue, green, red order.
                if (header.compression == BiRgb) {
                    out[x * 4] = in[x * 4];
                    out[x * 4 + 1] = in[x * 4 + 1];
                    out[x * 4 + 2] = in[x * 4 + 2];
                } else {
                    const std::uint32_t pixel = u32(in + x * 4);
                    out[x * 4] = levelOf(pixel, header.blue);
                    out[x * 4 + 1] = levelOf(pixel, header.green);
                    out[x * 4 + 2] = levelOf(pixel, header.red);
                }
                // The bitmap has no alpha channel at this point, so its fourth byte must be 0
                // whatever the file holds there.
                out[x * 4 + 3] = 0;
            }
            break;
        default: invalid();
    }
}

// RLE8 / RLE4, bottom-up by definition. Every byte is checked against the end of the data and every pixel
// against the picture: a run that leaves its row or the picture makes the image invalid, as does data
// that ends before "end of bitmap".
void decodeRle(const Header& header, const std::vector<std::uint8_t>& data, TBitmap& bitmap) {
    const bool fourBit = header.compression == BiRle4;
    // Never passes data.size(), because need() runs before each advance; the subtraction in need()
    // therefore cannot wrap.
    std::size_t at = 0;
    std::int64_t x = 0;
    std::int64_t row = 0;  // counted from the bottom
    auto need = [&](std::size_t count) {
        if (data.size() - at < count) {
            invalid();
        }
    };
    // Claims count pixels at the current position, moves x past them and returns where to write
    // them. A run may end exactly at the row's edge but does not carry on into the next row.
    auto pixels = [&](std::int64_t count) -> std::uint8_t* {
        if (row >= header.height || x + count > header.width) {
            invalid();
        }
        std::uint8_t* out = bitmap.scanLine(static_cast<int>(header.height - 1 - row)) + x;
        x += count;
        return out;
    };
    for (;;) {
        need(2);
        const std::uint8_t first = data[at];
        const std::uint8_t second = data[at + 1];
        at += 2;
        if (first > 0) {
            std::uint8_t* out = pixels(first);
            for (int i = 0; i < first; ++i) {
                // Both encodings write one index byte per pixel. In 4-bit data the two halves of
                // the byte alternate: 05 AB gives A, B, A, B, A.
                out[i] = fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? second >> 4 : second & 0x0F) : second;
            }
            continue;
        }
        switch (second) {
            case 0:  // end of line
                // This may step just above the top row; that is an error only if pixels follow.
                ++row;
                x = 0;
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // move right and up
                need(2);
                // The pixels jumped over keep index 0, since the bitmap's memory comes zeroed.
                // Landing exactly on the right edge or just above the top is allowed, as nothing
                // is drawn there yet.
                x += data[at];
                row += data[at + 1];
                at += 2;
                if (x > header.width || row > header.height) {
                    invalid();
                }
                break;
            default: {  // literal pixels, padded to a whole word
                // Five 4-bit pixels take (5 + 1) / 2 = 3 bytes, and the padding makes them 4. The
                // padding byte must be present too, or the advance below would pass the end of the
                // data.
                const std::size_t bytes = fourBit ? (second + 1u) / 2 : second;
                need(bytes + (bytes & 1));
                std::uint8_t* out = pixels(second);
                for (int i = 0; i < second; ++i) {
                    const std::uint8_t byte = data[at + static_cast<std::size_t>(fourBit ? i / 2 : i)];
                    out[i] = fourBit ? static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte;
                }
                at += bytes + (bytes & 1);
                break;
            }
        }
    }
}

}  // namespace

// The picture may begin anywhere in the stream: offsets count from the position on entry. The
// order of the reads matters, because each one continues where the last stopped until the seek to
// the pixels.
std::unique_ptr<TBitmap> read(TStream& stream) {
    const std::int64_t start = stream.position();
    const std::int64_t available = stream.size() - start;
    // The extra 4 bytes are the info header's size field, which decides how much to read next.
    if (available < FileHeaderSize + 4) {
        invalid();
    }

    std::array<std::uint8_t, FileHeaderSize> fileHeader{};
    readExactly(stream, fileHeader.data(), FileHeaderSize);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        invalid();
    }
    const std::int64_t offset = u32(fileHeader.data() + 10);

    // The core header (12 bytes), the info header (40) and its later versions (52, 56, 108, 124) that only
    // add fields behind the same first 40 bytes.
    std::array<std::uint8_t, LargestHeaderSize> info{};
    readExactly(stream, info.data(), 4);
    const std::int64_t headerSize = u32(info.data());
    // Accepting just these sizes also keeps the next read within the 124 bytes of info.
    if (headerSize != CoreHeaderSize && headerSize != InfoHeaderSize && headerSize != 52 && headerSize != 56 &&
        headerSize != 108 && headerSize != LargestHeaderSize) {
        invalid();
    }
    readExactly(stream, info.data() + 4, headerSize - 4);
    std::int64_t headerEnd = FileHeaderSize + headerSize;

    Header header;
    const bool core = headerSize == CoreHeaderSize;
    int planes = 0;
    if (core) {
        header.width = u16(info.data() + 4);
        header.height = u16(info.data() + 6);
        planes = u16(info.data() + 8);
        header.bits = u16(info.data() + 10);
        header.tableEntrySize = 3;
    } else {
        const auto width = static_cast<std::int32_t>(u32(info.data() + 4));
        const auto height = static_cast<std::int32_t>(u32(info.data() + 8));
        // The smallest 32-bit height is refused because its magnitude, 2147483648, would not fit
        // the int that setSize takes.
        if (width < 0 || height == std::numeric_limits<std::int32_t>::min()) {
            invalid();
        }
        header.width = width;
        header.height = height < 0 ? -std::int64_t{height} : height;
        header.topDown = height < 0;
        planes = u16(info.data() + 12);
        header.bits = u16(info.data() + 14);
        header.compression = u32(info.data() + 16);
        header.imageSize = u32(info.data() + 20);
        header.colorsUsed = u32(info.data() + 32);
    }
    // decodeRle counts rows from the bottom, so a top-down run-length picture is refused here.
    if (planes != 1 || !validEncoding(header.bits, header.compression, core) || (isRle(header) && header.topDown)) {
        invalid();
    }

    if (header.compression == BiBitfields) {
        // Longer headers hold the masks right behind their first 40 bytes. After a 40-byte header
        // they follow separately, and headerEnd must move past them or the colour table and offset
        // checks would be 12 bytes off.
        if (headerSize >= 52) {
            readMasks(header, info.data() + InfoHeaderSize);
        } else {
            std::array<std::uint8_t, 12> masks{};
            readExactly(stream, masks.data(), static_cast<std::int64_t>(masks.size()));
            headerEnd += static_cast<std::int64_t>(masks.size());
            readMasks(header, masks.data());
        }
    } else if (header.bits == 16) {
        // The layout of 16-bit pixels without masks: five bits per channel, with the top bit
        // unused.
        header.red = channelOf(0x7C00);
        header.green = channelOf(0x03E0);
        header.blue = channelOf(0x001F);
    }

    // The colour table lies between the headers and the pixels; true-colour files may carry one too, which
    // nothing needs.
    std::vector<TPaletteEntry> table;
    std::int64_t tableEnd = headerEnd;
    if (header.bits <= 8) {
        const std::int64_t possible = std::int64_t{1} << header.bits;
        // A count of 0 means a full table. For 4 bits behind a 40-byte header that is 16 entries
        // of 4 bytes, so tableEnd is 54 + 64 = 118.
        if (header.colorsUsed > possible) {
            invalid();
        }
        table.resize(static_cast<std::size_t>(header.colorsUsed == 0 ? possible : header.colorsUsed));
        tableEnd += static_cast<std::int64_t>(table.size()) * header.tableEntrySize;
    }
    // A gap between table and pixels is fine. The offset may equal the stream's end, which an
    // empty picture needs.
    if (offset < tableEnd || offset > available) {
        invalid();
    }
    if (!table.empty()) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tableEnd - headerEnd));
        readExactly(stream, bytes.data(), static_cast<std::int64_t>(bytes.size()));
        for (std::size_t index = 0; index < table.size(); ++index) {
            const std::uint8_t* entry = bytes.data() + index * static_cast<std::size_t>(header.tableEntrySize);
            // Entries are stored blue, green, red; the fourth byte, where there is one, is
            // dropped.
            table[index] = {entry[2], entry[1], entry[0], 0};
        }
    }

    // Only now that the data is known to be there may the picture's memory be asked for.
    const std::int64_t dataAvailable = available - offset;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits use 30 bytes and take 32. The check below
    // divides instead of multiplying, because the largest stride times the largest height would
    // overflow 64 bits.
    const std::int64_t fileStride = (header.width * header.bits + 31) / 32 * 4;
    std::int64_t dataSize = 0;
    if (isRle(header)) {
        dataSize = header.imageSize != 0 ? std::int64_t{header.imageSize} : dataAvailable;
        // With 100 bytes of data the product is 25600, so the floor of 1048576 pixels applies, and
        // a picture 1000 wide may be up to 1048 high.
        const std::int64_t allowed = std::max(RlePixelsAlwaysAllowed, dataSize * RlePixelsPerByte);
        if (dataSize > dataAvailable || (header.width > 0 && header.height > allowed / header.width)) {
            invalid();
        }
    } else if (header.height > 0 && fileStride > dataAvailable / header.height) {
        invalid();
    }

    auto bitmap = std::make_unique<TBitmap>();
    // Set the format while the bitmap is still 0 x 0: no pixels need converting, and setSize then
    // allocates once in the final format.
    bitmap->setPixelFormat(formatFor(header.bits));
    bitmap->setSize(static_cast<int>(header.width), static_cast<int>(header.height));
    if (!table.empty()) {
        // The table comes first because it replaces all entries, padding with black. setPalette
        // alone would overwrite just the leading ones, so a 1-bit file with a single colour would
        // keep the default white as its second.
        bitmap->setColorTable(table);
        bitmap->setPalette(std::make_unique<TPalette>(table));
    }
    // There is no pixel memory to fill, and scanLine raises an error for such a bitmap.
    if (bitmap->empty()) {
        return bitmap;
    }

    stream.seek(start + offset, SeekOrigin::Beginning);
    if (isRle(header)) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize));
        readExactly(stream, data.data(), dataSize);
        decodeRle(header, data, *bitmap);
    } else {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(fileStride));
        for (std::int64_t fileRow = 0; fileRow < header.height; ++fileRow) {
            readExactly(stream, row.data(), fileStride);
            // In a bottom-up file the first row belongs at y = height - 1.
            const std::int64_t y = header.topDown ? fileRow : header.height - 1 - fileRow;
            convertRow(header, row.data(), bitmap->scanLine(static_cast<int>(y)));
        }
    }
    return bitmap;
}

void write(const TBitmap& bitmap, TStream& stream) {
    const int bits = bitsPerPixelOf(bitmap.pixelFormat());
    const std::vector<TPaletteEntry>& table = bitmap.colorTable();
    const std::int64_t width = bitmap.width();
    const std::int64_t height = bitmap.height();
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    // An 8-bit bitmap gives 14 + 40 + 1024 = 1078; true-colour formats have no table and give 54.
    const std::int64_t offset = FileHeaderSize + InfoHeaderSize + 4 * static_cast<std::int64_t>(table.size());
    const std::int64_t imageSize = stride * height;
    // The file's size and offset fields have 32 bits. The check comes before the first write, so a
    // refused bitmap puts nothing into the stream.
    if (offset + imageSize > std::numeric_limits<std::uint32_t>::max()) {
        throw EInvalidGraphicOperation("Bitmap is too large for a BMP file");
    }

    // Starts zeroed, so the header fields not set below and the fourth byte of each table entry
    // are written as 0.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(offset));
    head[0] = 'B';
    head[1] = 'M';
    put32(&head[2], static_cast<std::uint32_t>(offset + imageSize));
    put32(&head[10], static_cast<std::uint32_t>(offset));
    std::uint8_t* info = &head[FileHeaderSize];
    put32(info, InfoHeaderSize);
    put32(info + 4, static_cast<std::uint32_t>(width));
    put32(info + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
    put16(info + 12, 1);
    put16(info + 14, static_cast<std::uint32_t>(bits));
    put32(info + 16, BiRgb);
    put32(info + 20, static_cast<std::uint32_t>(imageSize));
    put32(info + 32, static_cast<std::uint32_t>(table.size()));
    std::uint8_t* entry = info + InfoHeaderSize;
    for (const TPaletteEntry& color : table) {
        entry[0] = color.blue;
        entry[1] = color.green;
        entry[2] = color.red;
        entry += 4;
    }
    stream.writeBuffer(head.data(), offset);
    // The headers and table alone make a file that read() accepts as an empty bitmap.
    if (width == 0 || height == 0) {
        return;
    }

    // Padding is written as zeros, whatever the bitmap's rows hold there.
    const std::int64_t usedBits = width * bits;
    const auto wholeBytes = static_cast<std::size_t>(usedBits / 8);
    const int spareBits = static_cast<int>(usedBits % 8);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const std::uint8_t* pixels = bitmap.scanLine(static_cast<int>(y));
        std::memcpy(row.data(), pixels, wholeBytes);
        if (spareBits != 0) {
            // Happens only for 1-bit pictures. Ten pixels leave 2 spare bits, so the mask keeps
            // 0xC0 of the second byte; the bytes behind it stay zero from the buffer's creation.
            row[wholeBytes] = static_cast<std::uint8_t>(pixels[wholeBytes] & (0xFF00u >> spareBits));
        }
        stream.writeBuffer(row.data(), stride);
    }
}

}  // namespace tarvo::bmp
