#pragma once

// GIF's variable-width LZW, written for building test fixtures: a real encoder for ordinary image
// data, and a code writer for hand-made code streams that no sane encoder would produce.
//
// Codes are packed least significant bit first, as GIF stores them; neither tool adds the
// sub-block framing (GifBuilder does that).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvo::testing {

// Packs codes of explicit widths into bytes. Nothing is checked against an LZW table, so a test can
// write any stream it likes: codes at or beyond the next free slot, no leading clear code, a stream
// that ends exactly on a byte boundary, or chosen bits in the padding of the last byte (append them
// as one more "code" of the remaining width).
class LzwCodeWriter {
public:
    // Appends the low `width` bits of `value`; width is 1 to 12 and the value must fit in it.
    LzwCodeWriter& code(unsigned value, int width);

    std::size_t bitCount() const { return bitCount_; }

    // The packed bytes; unused bits of the last byte are zero.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bitCount_ = 0;
};

struct LzwOptions {
    // What the encoder does once its table holds all 4096 entries.
    enum class FullTable {
        clear,       // emit a clear code and start a new table
        keepCoding,  // go on with 12-bit codes against the frozen table
    };

    bool leadingClear = true;  // start the stream with a clear code
    bool endCode = true;       // finish it with the end-of-information code
    FullTable onFullTable = FullTable::clear;
    std::size_t clearEvery = 0;  // when not 0: a clear code after every this many data codes
};

// Encodes colour indices with the given minimum code size (1 to 8); every index must be below
// 2^minCodeSize. Returns the packed code bytes.
//
// Codes widen when the decoder's next free slot reaches 2^width after it adds an entry; a decoder adds
// none for the first code after a clear. With a minimum code size of 1 that is one code later than
// giflib widens, so such streams suit our decoder but not giflib; from 2 up the two agree.
std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize, LzwOptions options = {});

// The code stream that yields the most pixels per byte: `count` pixels of one colour index. After the
// first code every code is the entry the decoder is about to make (one pixel longer than the code
// before); once the table is full the longest string repeats at 12 bits, 4096 - 2^minCodeSize - 1
// pixels a code. A clear code leads and the end code closes. Built code by code, so gigapixels take
// only milliseconds.
std::vector<std::uint8_t> lzwLongestRun(std::uint64_t count, std::uint8_t index, int minCodeSize);

}  // namespace tarvo::testing
