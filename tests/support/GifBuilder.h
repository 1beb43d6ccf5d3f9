#pragma once

// Builds GIF files byte by byte from named pieces, so that a test reads like the file it describes:
//
//   GifBuilder()
//       .header("GIF89a")
//       .screen(10, 10)
//       .globalColors({{0, 0, 0}, {255, 255, 255}})
//       .graphicControl({.disposal = 2, .delay = 10, .transparentIndex = 1})
//       .image(0, 0, 10, 10)
//       .pixels(indices, {.minCodeSize = 2})
//       .trailer()
//       .bytes();
//
// Each piece is written as soon as it is called, in call order, and nothing checks that the pieces
// make a valid file: a test may leave any of them out, repeat them, or put raw bytes between them.
// It refuses, with std::invalid_argument, only arguments that cannot make the piece it names (a
// sub-block of 0 or more than 255 bytes, a signature that is not 6 bytes, a table of more than 256
// entries, ...); odd layouts beyond that are written with raw() or LzwCodeWriter.
// All 16-bit fields are written little-endian.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/LzwEncoder.h"

namespace tarvo::testing {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// In every options record below, `flags` replaces the packed byte that would otherwise be computed.

struct ScreenOptions {
    std::uint8_t backgroundIndex = 0;
    std::uint8_t aspectRatio = 0;
    bool sorted = false;
    std::optional<std::uint8_t> flags{};
};

struct ColorTableOptions {
    // The size exponent n (2^(n+1) entries) to put in the descriptor's flags. When set, the entries are
    // written exactly as given, so the declared size may disagree with them; otherwise the smallest
    // exponent that holds them is declared and the table is padded with black entries to that size.
    std::optional<int> declaredSizeExponent{};
};

struct GraphicControl {
    std::uint8_t blockSize = 4;
    std::uint8_t disposal = 0;  // 0 to 7
    bool userInput = false;
    std::uint16_t delay = 0;                         // hundredths of a second
    std::optional<std::uint8_t> transparentIndex{};  // when set, the transparency flag is set too
    std::uint8_t terminator = 0;
    std::optional<std::uint8_t> flags{};
};

struct PlainText {
    std::uint8_t blockSize = 12;
    std::uint16_t gridLeft = 0;
    std::uint16_t gridTop = 0;
    std::uint16_t gridWidth = 0;
    std::uint16_t gridHeight = 0;
    std::uint8_t cellWidth = 0;
    std::uint8_t cellHeight = 0;
    std::uint8_t foregroundIndex = 0;
    std::uint8_t backgroundIndex = 0;
};

struct ImageOptions {
    bool interlaced = false;
    bool sorted = false;
    std::optional<std::uint8_t> flags{};
};

struct ImageDataOptions {
    std::vector<std::size_t> subBlockSizes{255};  // see packSubBlocks
    bool terminator = true;                       // end with the zero-length sub-block
};

struct PixelOptions {
    std::optional<int> minCodeSize{};  // default: bits for the largest index, at least 2
    LzwOptions lzw{};
    std::vector<std::size_t> subBlockSizes{255};
    bool terminator = true;
};

class GifBuilder {
public:
    // The signature must be 6 bytes, but any 6 will do; the prefix goes in front of it.
    GifBuilder& header(std::string_view signature = "GIF89a", std::span<const std::uint8_t> prefix = {});

    // Logical screen descriptor. Unless options.flags is given, the colour table bits of its flags
    // come from globalColors() when that is the very next piece; without it they stay 0.
    GifBuilder& screen(std::uint16_t width, std::uint16_t height, ScreenOptions options = {});
    GifBuilder& globalColors(const std::vector<Rgb>& entries, ColorTableOptions options = {});

    GifBuilder& graphicControl(GraphicControl fields = {});
    // Each string is one sub-block of 1 to 255 bytes (any bytes, zeros included).
    GifBuilder& comment(const std::vector<std::string>& subBlocks);
    GifBuilder& plainText(PlainText fields, const std::vector<std::string>& subBlocks);
    // The block size byte defaults to the identifier's length (11 for "NETSCAPE2.0").
    GifBuilder& application(std::string_view identifier, const std::vector<Bytes>& subBlocks,
                            std::optional<std::uint8_t> blockSize = {});
    // NETSCAPE2.0 with a loop sub-block and, when a size is given, a buffering sub-block after it.
    GifBuilder& netscapeLoop(std::uint16_t loops, std::optional<std::uint32_t> bufferSize = {});
    // Any label: introducer, label, the sub-blocks, terminator.
    GifBuilder& extension(std::uint8_t label, const std::vector<Bytes>& subBlocks);

    // Image descriptor. Unless options.flags is given, the local colour table bits of its flags come
    // from localColors() when that is the very next piece.
    GifBuilder& image(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                      ImageOptions options = {});
    GifBuilder& localColors(const std::vector<Rgb>& entries, ColorTableOptions options = {});

    // Image data from colour indices, in the order given (see interlaceRows for interlaced frames).
    GifBuilder& pixels(std::span<const std::uint8_t> indices, PixelOptions options = {});
    // Image data from ready code bytes (LzwCodeWriter or lzwEncode output) after any code size byte.
    GifBuilder& imageData(std::uint8_t codeSizeByte, std::span<const std::uint8_t> codeBytes,
                          ImageDataOptions options = {});

    GifBuilder& raw(std::span<const std::uint8_t> bytes);
    GifBuilder& raw(std::initializer_list<std::uint8_t> bytes);
    GifBuilder& trailer();

    Bytes bytes() const { return bytes_; }

private:
    enum class TableOwner { screen, image };
    struct PendingTableFlags {
        std::size_t offset;
        TableOwner owner;
    };

    void append(std::span<const std::uint8_t> piece);
    void colorTable(const std::vector<Rgb>& entries, const ColorTableOptions& options, TableOwner owner);

    Bytes bytes_;
    // The flags byte of a descriptor just written, waiting for the colour table that may follow it.
    std::optional<PendingTableFlags> pendingTableFlags_;
};

// Data of the looping application extension's sub-blocks, for application(): id 1 and the loop
// count; id 2 and the buffer size.
Bytes loopSubBlock(std::uint16_t loops);
Bytes bufferingSubBlock(std::uint32_t bufferSize);

// Frames data as sub-blocks, without the zero-length terminator. The sizes (1 to 255) are used in
// order and the last one repeats until the data is used up; the final sub-block holds what is left.
Bytes packSubBlocks(std::span<const std::uint8_t> data, const std::vector<std::size_t>& sizes);

// Reorders the rows of a width x height image into the order an interlaced GIF stores them: every
// 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
Bytes interlaceRows(std::span<const std::uint8_t> indices, std::size_t width, std::size_t height);

}  // namespace tarvo::testing
