/*
 * Writes GIF pieces into one growing byte buffer. Each piece is put together in a local buffer and
 * handed to append(), and arguments are checked before that, so a refused call leaves the bytes
 * written so far as they were. The one exception to plain appending is the flags byte of a screen
 * or image descriptor: its offset is remembered in pendingTableFlags_, and a colour table that
 * follows directly goes back and fills in its size. Any piece in between drops that offset. The
 * free functions at the end prepare sub-block data and row order for callers.
 */
#include "tests/support/GifBuilder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>

namespace tarvo::testing {

namespace {

constexpr std::uint8_t extensionIntroducer = 0x21;
constexpr std::uint8_t imageSeparator = 0x2C;
constexpr std::uint8_t trailerByte = 0x3B;
// As a length byte, zero ends a chain of sub-blocks, which is why putSubBlock refuses empty data:
// it would end the chain early.
constexpr std::uint8_t blockTerminator = 0x00;

constexpr std::uint8_t graphicControlLabel = 0xF9;
constexpr std::uint8_t commentLabel = 0xFE;
constexpr std::uint8_t plainTextLabel = 0x01;
constexpr std::uint8_t applicationLabel = 0xFF;

// Set only by colorTable(), when a table really follows; screen() and image() leave it clear in
// the flags they compute.
constexpr std::uint8_t colorTableFlag = 0x80;

// Low byte first: 300 (0x012C) is written as 0x2C, 0x01.
void putWord(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

Bytes asBytes(std::string_view text) { return {text.begin(), text.end()}; }

void putSubBlock(Bytes& out, std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > 255) {
        throw std::invalid_argument("a data sub-block holds 1 to 255 bytes, not " + std::to_string(data.size()));
    }
    out.push_back(static_cast<std::uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// An empty list still writes the terminator, giving an extension without data.
void putSubBlocks(Bytes& out, const std::vector<Bytes>& subBlocks) {
    for (const Bytes& subBlock : subBlocks) {
        putSubBlock(out, subBlock);
    }
    out.push_back(blockTerminator);
}

std::vector<Bytes> asSubBlocks(const std::vector<std::string>& texts) {
    std::vector<Bytes> subBlocks;
    subBlocks.reserve(texts.size());
    for (const std::string& text : texts) {
        subBlocks.push_back(asBytes(text));
    }
    return subBlocks;
}

// Smallest n with 2^(n+1) >= count: the exponent GIF's flags use for a table of count entries.
int sizeExponentFor(std::size_t count) {
    // Zero must be refused before the calculation below, where count - 1 would wrap round to a
    // huge number.
    if (count == 0 || count > 256) {
        throw std::invalid_argument("a colour table holds 1 to 256 entries, not " + std::to_string(count));
    }
    // For 5 entries, bit_width(4) is 3, so the exponent is 2 and the table has 8 entries. A single
    // entry gives bit_width(0) = 0; the max lifts it to 1, for exponent 0 and the smallest table
    // of 2 entries.
    return std::max(1, static_cast<int>(std::bit_width(count - 1))) - 1;
}

}  // namespace

void GifBuilder::append(std::span<const std::uint8_t> piece) {
    // Whatever is appended next ends the chance to patch the last descriptor. So screen() and
    // image() must set the pending flags after calling append(), and colorTable() must use them
    // before.
    pendingTableFlags_.reset();
    bytes_.insert(bytes_.end(), piece.begin(), piece.end());
}

GifBuilder& GifBuilder::header(std::string_view signature, std::span<const std::uint8_t> prefix) {
    if (signature.size() != 6) {
        throw std::invalid_argument("a GIF signature is 6 bytes; write shorter ones with raw()");
    }
    Bytes piece(prefix.begin(), prefix.end());
    piece.insert(piece.end(), signature.begin(), signature.end());
    append(piece);
    return *this;
}

//  0-1 width   2-3 height   4 flags: bit 7 global table, bits 6-4 colour resolution, bit 3 sorted,
//  bits 2-0 table size exponent   5 background index   6 pixel aspect ratio
GifBuilder& GifBuilder::screen(std::uint16_t width, std::uint16_t height, ScreenOptions options) {
    Bytes piece;
    putWord(piece, width);
    putWord(piece, height);
    piece.push_back(options.flags.value_or(options.sorted ? 0x08 : 0x00));
    piece.push_back(options.backgroundIndex);
    piece.push_back(options.aspectRatio);
    append(piece);
    // Flags given by the caller are never patched, so they may contradict the table that follows.
    if (!options.flags) {
        // The flags are the third byte from the end, before the background index and the aspect
        // ratio. An offset is kept, not a pointer, because the buffer may move as it grows.
        pendingTableFlags_ = PendingTableFlags{bytes_.size() - 3, TableOwner::screen};
    }
    return *this;
}

GifBuilder& GifBuilder::globalColors(const std::vector<Rgb>& entries, ColorTableOptions options) {
    colorTable(entries, options, TableOwner::screen);
    return *this;
}

GifBuilder& GifBuilder::localColors(const std::vector<Rgb>& entries, ColorTableOptions options) {
    colorTable(entries, options, TableOwner::image);
    return *this;
}

void GifBuilder::colorTable(const std::vector<Rgb>& entries, const ColorTableOptions& options, TableOwner owner) {
    int exponent = 0;
    std::size_t writtenEntries = entries.size();
    // With a declared exponent, writtenEntries stays at the number of entries given, even none,
    // with neither padding nor cutting.
    if (options.declaredSizeExponent) {
        exponent = *options.declaredSizeExponent;
        if (exponent < 0 || exponent > 7) {
            throw std::invalid_argument("a colour table size exponent is 0 to 7");
        }
    } else {
        exponent = sizeExponentFor(entries.size());
        // 3 entries give exponent 1, so 2 << 1 = 4 entries are written, the last one black.
        writtenEntries = std::size_t{2} << exponent;
    }

    // The owner must match: local colours right after a screen descriptor are still written, but
    // leave the screen's flags alone.
    if (pendingTableFlags_ && pendingTableFlags_->owner == owner) {
        std::uint8_t& flags = bytes_[pendingTableFlags_->offset];
        const auto bits = static_cast<unsigned>(exponent);
        // The screen's colour resolution is given the table's depth, as most encoders do.
        const unsigned resolution = owner == TableOwner::screen ? bits << 4 : 0;
        // A 4-entry table (exponent 1) turns screen flags of 0x00 into 0x91, and the flags of an
        // interlaced image from 0x40 into 0xC1. Bits already set, such as the sorted bit, are
        // kept.
        flags = static_cast<std::uint8_t>(flags | colorTableFlag | resolution | bits);
    }

    Bytes piece;
    piece.reserve(writtenEntries * 3);
    for (std::size_t i = 0; i < writtenEntries; ++i) {
        const Rgb entry = i < entries.size() ? entries[i] : Rgb{};
        piece.insert(piece.end(), {entry.red, entry.green, entry.blue});
    }
    append(piece);
}

//  0x21 0xF9 | block size | flags: bits 4-2 disposal, bit 1 user input, bit 0 transparency |
//  delay (2) | transparent index | terminator
GifBuilder& GifBuilder::graphicControl(GraphicControl fields) {
    if (fields.disposal > 7) {
        throw std::invalid_argument("disposal is a 3-bit field, 0 to 7");
    }
    // Disposal 2 with a transparent index gives 0x08 | 0x01 = 0x09. The test is whether an index
    // is present, so index 0 also sets the transparency bit.
    const unsigned computedFlags = static_cast<unsigned>(fields.disposal) << 2 | (fields.userInput ? 0x02U : 0U) |
                                   (fields.transparentIndex ? 0x01U : 0U);
    // The block size is written as given and does not change how many bytes follow, so a test can
    // make the two disagree.
    Bytes piece{extensionIntroducer, graphicControlLabel, fields.blockSize,
                fields.flags.value_or(static_cast<std::uint8_t>(computedFlags))};
    putWord(piece, fields.delay);
    piece.push_back(fields.transparentIndex.value_or(0));
    piece.push_back(fields.terminator);
    append(piece);
    return *this;
}

GifBuilder& GifBuilder::comment(const std::vector<std::string>& subBlocks) {
    // A text longer than 255 bytes is refused by putSubBlock, not split; the caller chooses where
    // the sub-blocks break.
    return extension(commentLabel, asSubBlocks(subBlocks));
}

//  0x21 0x01 | block size | grid left, top, width, height (2 each) | cell width, height |
//  foreground index | background index | text sub-blocks | 0
GifBuilder& GifBuilder::plainText(PlainText fields, const std::vector<std::string>& subBlocks) {
    Bytes piece{extensionIntroducer, plainTextLabel, fields.blockSize};
    putWord(piece, fields.gridLeft);
    putWord(piece, fields.gridTop);
    putWord(piece, fields.gridWidth);
    putWord(piece, fields.gridHeight);
    piece.insert(piece.end(), {fields.cellWidth, fields.cellHeight, fields.foregroundIndex, fields.backgroundIndex});
    putSubBlocks(piece, asSubBlocks(subBlocks));
    append(piece);
    return *this;
}

//  0x21 0xFF | block size | identifier bytes | data sub-blocks | 0
GifBuilder& GifBuilder::application(std::string_view identifier, const std::vector<Bytes>& subBlocks,
                                    std::optional<std::uint8_t> blockSize) {
    // Without this check the cast below would wrap, and a 256-byte identifier would get block size
    // 0. When a block size is given, the identifier is still written whole, whatever its length.
    if (!blockSize && identifier.size() > 255) {
        throw std::invalid_argument("an application identifier longer than 255 bytes needs a block size");
    }
    Bytes piece{extensionIntroducer, applicationLabel,
                blockSize.value_or(static_cast<std::uint8_t>(identifier.size()))};
    piece.insert(piece.end(), identifier.begin(), identifier.end());
    putSubBlocks(piece, subBlocks);
    append(piece);
    return *this;
}

GifBuilder& GifBuilder::netscapeLoop(std::uint16_t loops, std::optional<std::uint32_t> bufferSize) {
    std::vector<Bytes> subBlocks{loopSubBlock(loops)};
    if (bufferSize) {
        subBlocks.push_back(bufferingSubBlock(*bufferSize));
    }
    return application("NETSCAPE2.0", subBlocks);
}

GifBuilder& GifBuilder::extension(std::uint8_t label, const std::vector<Bytes>& subBlocks) {
    Bytes piece{extensionIntroducer, label};
    putSubBlocks(piece, subBlocks);
    append(piece);
    return *this;
}

//  0x2C | left, top, width, height (2 each) | flags: bit 7 local table, bit 6 interlaced,
//  bit 5 sorted, bits 2-0 table size exponent
GifBuilder& GifBuilder::image(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                              ImageOptions options) {
    Bytes piece{imageSeparator};
    putWord(piece, left);
    putWord(piece, top);
    putWord(piece, width);
    putWord(piece, height);
    const unsigned computedFlags = (options.interlaced ? 0x40U : 0U) | (options.sorted ? 0x20U : 0U);
    piece.push_back(options.flags.value_or(static_cast<std::uint8_t>(computedFlags)));
    append(piece);
    if (!options.flags) {
        // The flags are the last byte of the image descriptor, so their offset is one before the
        // end.
        pendingTableFlags_ = PendingTableFlags{bytes_.size() - 1, TableOwner::image};
    }
    return *this;
}

GifBuilder& GifBuilder::pixels(std::span<const std::uint8_t> indices, PixelOptions options) {
    const std::uint8_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    // Largest index 1 needs one bit but gets the minimum of 2; largest index 200 gets 8. The same
    // value goes to the encoder and into the code size byte, so the two agree.
    const int minCodeSize = options.minCodeSize.value_or(std::max(2, static_cast<int>(std::bit_width(largest))));
    return imageData(static_cast<std::uint8_t>(minCodeSize), lzwEncode(indices, minCodeSize, options.lzw),
                     {.subBlockSizes = options.subBlockSizes, .terminator = options.terminator});
}

//  LZW minimum code size | code sub-blocks | 0
GifBuilder& GifBuilder::imageData(std::uint8_t codeSizeByte, std::span<const std::uint8_t> codeBytes,
                                  ImageDataOptions options) {
    Bytes piece{codeSizeByte};
    // Empty code bytes give no sub-blocks, leaving just the code size byte and, if asked for, the
    // terminator.
    const Bytes subBlocks = packSubBlocks(codeBytes, options.subBlockSizes);
    piece.insert(piece.end(), subBlocks.begin(), subBlocks.end());
    if (options.terminator) {
        piece.push_back(blockTerminator);
    }
    append(piece);
    return *this;
}

GifBuilder& GifBuilder::raw(std::span<const std::uint8_t> bytes) {
    append(bytes);
    return *this;
}

GifBuilder& GifBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
    // The span only points at the list's temporary array, which is enough because append() copies
    // the bytes before the call returns.
    return raw(std::span(bytes.begin(), bytes.size()));
}

GifBuilder& GifBuilder::trailer() {
    // The builder does not close here: later pieces are simply written after the trailer.
    append(std::array{trailerByte});
    return *this;
}

Bytes loopSubBlock(std::uint16_t loops) {
    Bytes data{0x01};
    putWord(data, loops);
    return data;
}

Bytes bufferingSubBlock(std::uint32_t bufferSize) {
    Bytes data{0x02};
    // Four bytes, lowest first: 0x00012345 follows the id as 0x45, 0x23, 0x01, 0x00.
    for (int shift = 0; shift < 32; shift += 8) {
        data.push_back(static_cast<std::uint8_t>(bufferSize >> shift));
    }
    return data;
}

Bytes packSubBlocks(std::span<const std::uint8_t> data, const std::vector<std::size_t>& sizes) {
    if (sizes.empty()) {
        throw std::invalid_argument("packing into sub-blocks needs at least one size");
    }
    // All sizes are checked before any data is packed, including those that short data would never
    // reach. A zero would also keep the loop below from advancing.
    for (std::size_t size : sizes) {
        if (size == 0 || size > 255) {
            throw std::invalid_argument("a data sub-block holds 1 to 255 bytes, not " + std::to_string(size));
        }
    }
    Bytes packed;
    std::size_t nextSize = 0;
    while (!data.empty()) {
        const std::size_t size = std::min(sizes[nextSize], data.size());
        putSubBlock(packed, data.first(size));
        data = data.subspan(size);
        // Stops at the last size, which then repeats. With sizes {2, 3}, 7 bytes are framed as 2,
        // 3 and 2: the last sub-block is cut to what is left.
        nextSize = std::min(nextSize + 1, sizes.size() - 1);
    }
    return packed;
}

Bytes interlaceRows(std::span<const std::uint8_t> indices, std::size_t width, std::size_t height) {
    // The exact match keeps every row taken by subspan below inside the data.
    if (indices.size() != width * height) {
        throw std::invalid_argument("interlacing needs exactly width x height indices");
    }
    struct Pass {
        std::size_t firstRow;
        std::size_t step;
    };
    constexpr std::array passes{Pass{0, 8}, Pass{4, 8}, Pass{2, 4}, Pass{1, 2}};
    Bytes stored;
    stored.reserve(indices.size());
    for (const Pass& pass : passes) {
        // For a height of 5 the passes take row 0, then 4, then 2, then 1 and 3. A pass whose
        // first row lies beyond the image adds nothing, so small images need no special case, and
        // each row is stored once.
        for (std::size_t row = pass.firstRow; row < height; row += pass.step) {
            const auto rowIndices = indices.subspan(row * width, width);
            stored.insert(stored.end(), rowIndices.begin(), rowIndices.end());
        }
    }
    return stored;
}

}  // namespace tarvo::testing
