#include "gif/LzwDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/Routines.h"
#include "platform/core/Streams.h"

// Image data as it arrives:
//
//   minimum code size   1 byte   (0 to 8; anything above 8 is read as 8)
//   sub-block           1 length byte n (1 to 255), then n bytes of LZW codes
//   ...
//   terminator          1 byte 0x00
//
// Codes are packed least significant bit first and run across sub-block boundaries. The decoder keeps
// one sub-block at a time in its bit buffer, behind the last two bytes of the previous one, so that a
// code that straddles a boundary is read from one contiguous run of bytes:
//
//   byte    0  1 | 2 ............ n+1 | n+2 ...
//           carried | current sub-block | older bytes (read by a code that runs past the data)
//
// One decoder serves every frame and every case. What makes it fast is where strings go, not a second
// code path: a table entry whose string is fully known (its chain ends at a single-value code without
// detours through undefined entries) carries its length, and such a string is written back to front
// straight into the pixels when it fits in what is left of the current row (the whole rest of the frame
// when rows follow each other). Every other string takes the literal route through the value stack,
// which then feeds the pixels one value at a time across row ends, into the drain, and through the
// irregular cases. Both routes leave the same values, table and stream position behind.

namespace tarvo {
namespace {

constexpr int TableSize = 4096;
constexpr int MaxCodeWidth = 12;
constexpr int StackSize = 8192;
constexpr int CarriedBytes = 2;
constexpr int CarriedBits = 8 * CarriedBytes;
constexpr int MaxSubBlock = 255;
// A single-byte sub-block can leave a code short of bits; the next sub-block is then read behind it
// (see appendSubBlock), which happens with at most two bytes of data already in the buffer.
constexpr int MaxBufferEnd = CarriedBytes + 2 + MaxSubBlock;
// Codes are taken with one 4-byte load, which can start at the last data byte or just past it. Whole
// 8-byte words, so that the value stack behind the buffer ends the decoder (see valueStack_).
constexpr int BitBufferBytes = (MaxBufferEnd + 4 + 7) / 8 * 8;

// A code's bits start at bitPos: one unaligned little-endian load covers the at most 19 bits involved.
inline int takeBits(const std::uint8_t* buffer, int bitPos, int width) {
    std::uint32_t word;
    std::memcpy(&word, buffer + (bitPos >> 3), sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return static_cast<int>((word >> (bitPos & 7)) & ((1U << width) - 1));
}

// The values of a string in pieces of eight: piece k holds values 8k to 8k + 7.
using Piece = std::array<std::uint8_t, 8>;

class LzwDecoder {
public:
    LzwDecoder(TGIFSubImage& frame, TStream& stream, int codeSize, std::uint8_t fill)
        : frame_(frame),
          stream_(stream),
          codeSize_(codeSize),
          clearCode_(1 << codeSize),
          endCode_(clearCode_ + 1),
          fill_(fill) {
        // Single-value codes are their own strings; the clear and end codes have none. Entries from the
        // first free slot on are written before they are read (see defined()), so they need no setup.
        for (int code = 0; code < clearCode_; ++code) {
            prefix_[code] = 0;
            suffix_[code] = static_cast<std::uint8_t>(code);
            length_[code] = 1;
            lastPiece_[code] = {static_cast<std::uint8_t>(code)};
            piecePrefix_[code] = 0;
        }
        length_[clearCode_] = 0;
        length_[endCode_] = 0;
        bitBuffer_.fill(0);
    }

    // Fills out[0, count) with values; false when the data ended first (the rest keeps the fill value).
    bool place(std::uint8_t* out, std::int64_t count);

    // Asks for one more value and forgets it: for well-formed data this meets the end code, which skips
    // the rest of the image data.
    void drain() {
        std::uint8_t discarded;
        place(&discarded, 1);
    }

private:
    // The fields the code loop touches all the time; place() works on a local copy and hands it back
    // before anything else runs.
    struct Registers {
        int bitPos = 0;      // bit index of the next code in bitBuffer_
        int bitEnd = 0;      // valid bits in bitBuffer_
        int codeWidth = 0;   // bits in the next code
        int widthLimit = 0;  // the codeWidth grows when nextSlot reaches this
        int nextSlot = 0;    // next free table entry
        int previousCode = 0;
        int firstValue = 0;  // first value of the string decoded last
    };

    // Entries below nextSlot hold what was stored since the last clear code. The others read as the clear
    // code left them: prefix 0, suffix 0.
    bool defined(int code, int nextSlot) const { return code >= endCode_ + 1 && code < nextSlot; }
    // The length of a code's string when it is fully known, else 0.
    int knownLength(int code, int nextSlot) const { return code < nextSlot ? length_[code] : 0; }

    int decodeIrregular(int code, std::uint8_t* out, std::int64_t room);
    int popValues(std::uint8_t* out, std::int64_t room);
    void refillUnreached(std::uint8_t* out, std::int64_t room) const;
    int readCode(int width);
    int readSubBlock(std::uint8_t length, int at);
    bool appendSubBlock();
    int restartTable();
    int endOfInformation();
    void walkToStack(int code);
    void push(int value);
    [[gnu::always_inline]] inline void addEntry(Registers& r);
    [[gnu::always_inline]] inline int writeKnownString(int code, int length, std::uint8_t* out,
                                                       std::int64_t room) const;

    TGIFSubImage& frame_;
    TStream& stream_;
    const int codeSize_;
    const int clearCode_;
    const int endCode_;
    const std::uint8_t fill_;

    Registers regs_;
    bool startPending_ = true;
    bool terminatorSeen_ = false;
    int bufferEnd_ = CarriedBytes;  // valid bytes in bitBuffer_
    int stackTop_ = 0;

    // The table as the codes define it; the value walk of the irregular cases reads it.
    std::array<std::uint16_t, TableSize> prefix_;
    std::array<std::uint8_t, TableSize> suffix_;  // the last value of each string; values are bytes
    // For strings whose values are fully known: the length (0 otherwise), the last piece and the code
    // whose string is everything before that piece.
    std::array<std::uint16_t, TableSize> length_;
    std::array<Piece, TableSize> lastPiece_;
    std::array<std::uint16_t, TableSize> piecePrefix_;

    std::array<std::uint8_t, BitBufferBytes> bitBuffer_;
    // Last, so that a write past its end would leave the object and show in a sanitizer build.
    std::array<std::uint8_t, StackSize> valueStack_;
};

bool LzwDecoder::place(std::uint8_t* out, std::int64_t count) {
    std::int64_t x = stackTop_ > 0 ? popValues(out, count) : 0;
    Registers h = regs_;
    const std::uint8_t* const bits = bitBuffer_.data();
    try {
        while (x < count) {
            int code;
            if (h.bitPos + h.codeWidth < h.bitEnd) [[likely]] {
                code = takeBits(bits, h.bitPos, h.codeWidth);
                h.bitPos += h.codeWidth;
            } else {
                regs_ = h;
                code = readCode(h.codeWidth);
                h = regs_;
                if (code < 0) break;
            }

            const std::int64_t room = count - x;
            if (code < h.nextSlot) {
                const int length = length_[code];
                if (length > 0 && length <= room) [[likely]] {
                    h.firstValue = writeKnownString(code, length, out + x, room);
                    x += length;
                    addEntry(h);
                    h.previousCode = code;
                    continue;
                }
            } else {
                // Not in the table yet: the previous string followed by the first value seen last.
                const int length = knownLength(h.previousCode, h.nextSlot);
                if (length > 0 && length < room) {
                    const int carried = h.firstValue;
                    h.firstValue = writeKnownString(h.previousCode, length, out + x, room);
                    out[x + length] = static_cast<std::uint8_t>(carried);
                    x += length + 1;
                    addEntry(h);
                    h.previousCode = code;
                    continue;
                }
            }

            regs_ = h;
            const int placed = decodeIrregular(code, out + x, room);
            h = regs_;
            if (placed < 0) break;
            x += placed;
        }
    } catch (...) {
        refillUnreached(out + x, count - x);
        throw;
    }
    regs_ = h;
    if (x == count) return true;
    refillUnreached(out + x, count - x);
    return false;
}

// A string written in pieces may have run up to 7 bytes past its end. When decoding stops there, the
// pixels it did not reach get their fill value back.
void LzwDecoder::refillUnreached(std::uint8_t* out, std::int64_t room) const {
    std::memset(out, fill_, static_cast<std::size_t>(std::min<std::int64_t>(room, 7)));
}

// Everything the fast side of place() leaves: the clear and end codes, strings that are not fully known
// and strings that do not fit. Answers how many values it placed, or -1 when the data has ended.
int LzwDecoder::decodeIrregular(int code, std::uint8_t* out, std::int64_t room) {
    if (code == clearCode_ || code == endCode_) {
        const int value = code == clearCode_ ? restartTable() : endOfInformation();
        if (value < 0) return -1;
        out[0] = static_cast<std::uint8_t>(value);  // the first code after a clear, unchecked
        return 1;
    }
    walkToStack(code);
    return popValues(out, room);
}

int LzwDecoder::popValues(std::uint8_t* out, std::int64_t room) {
    const int count = static_cast<int>(std::min<std::int64_t>(stackTop_, room));
    for (int i = 0; i < count; ++i) out[i] = valueStack_[--stackTop_];
    return count;
}

// Writes a fully known string of `length` values at out, last piece first, and answers its first value.
// With room for it, the last piece is copied whole, running up to 7 bytes past the string; what follows
// overwrites them.
int LzwDecoder::writeKnownString(int code, int length, std::uint8_t* out, std::int64_t room) const {
    int offset = (length - 1) & ~7;
    if (room >= offset + 8) {
        std::memcpy(out + offset, lastPiece_[code].data(), 8);
    } else {
        std::memcpy(out + offset, lastPiece_[code].data(), static_cast<std::size_t>(length - offset));
    }
    while (offset > 0) {
        offset -= 8;
        code = piecePrefix_[code];
        std::memcpy(out + offset, lastPiece_[code].data(), 8);
    }
    return lastPiece_[code][0];
}

// The entry for the string just decoded: the previous string plus this one's first value. Once the table
// is full nothing is added and codes go on at 12 bits against it until a clear code.
void LzwDecoder::addEntry(Registers& r) {
    const int slot = r.nextSlot;
    if (slot >= TableSize) return;
    prefix_[slot] = static_cast<std::uint16_t>(r.previousCode);
    suffix_[slot] = static_cast<std::uint8_t>(r.firstValue);
    const int previousLength = knownLength(r.previousCode, slot);
    if (previousLength > 0) {
        const int inPiece = previousLength & 7;
        lastPiece_[slot] = lastPiece_[r.previousCode];
        lastPiece_[slot][inPiece] = static_cast<std::uint8_t>(r.firstValue);
        piecePrefix_[slot] =
            inPiece != 0 ? piecePrefix_[r.previousCode] : static_cast<std::uint16_t>(r.previousCode);
        length_[slot] = static_cast<std::uint16_t>(previousLength + 1);
    } else {
        length_[slot] = 0;
    }
    r.nextSlot = slot + 1;
    if (r.nextSlot >= r.widthLimit && r.widthLimit < TableSize) {
        r.widthLimit *= 2;
        ++r.codeWidth;
    }
}

// The literal route: the string goes onto the value stack, last value first, and place() pops it.
void LzwDecoder::walkToStack(int code) {
    Registers& r = regs_;
    const int incoming = code;
    if (code >= r.nextSlot) {
        push(r.firstValue);
        code = r.previousCode;
    }
    while (code >= clearCode_) {
        const bool known = defined(code, r.nextSlot);
        const int prefix = known ? prefix_[code] : 0;
        push(known ? suffix_[code] : 0);
        if (prefix == code) raiseGIFError(msg::CircularTableEntry);
        code = prefix;
    }
    r.firstValue = code;
    push(code);
    addEntry(r);
    r.previousCode = incoming;
}

// A string is never longer than the table, so only a chain that loops through several entries can fill
// the stack. The self-reference test does not see such a loop; a full stack reports it instead.
void LzwDecoder::push(int value) {
    if (stackTop_ == StackSize) raiseGIFError(msg::CircularTableEntry);
    valueStack_[stackTop_++] = static_cast<std::uint8_t>(value);
}

// The clear code: an empty table, the starting width, and the first code after it (after any further
// clear codes), which is passed on as a value without looking it up.
int LzwDecoder::restartTable() {
    Registers& r = regs_;
    r.codeWidth = codeSize_ + 1;
    r.widthLimit = 2 * clearCode_;
    r.nextSlot = clearCode_ + 2;
    int code;
    do {
        code = readCode(r.codeWidth);
    } while (code == clearCode_);
    // The end of the data leaves previousCode and firstValue as they were: decoding stops here anyway.
    if (code < 0) return code;
    r.firstValue = code;
    r.previousCode = code;
    if (code == endCode_) return endOfInformation();
    return code;
}

// The end code: whatever sub-blocks are left are skipped, through the terminator.
int LzwDecoder::endOfInformation() {
    if (!terminatorSeen_) {
        std::uint8_t length;
        while (readByte(stream_, length) && length != 0) stream_.seek(length, SeekOrigin::Current);
        terminatorSeen_ = true;
    }
    return -2;
}

// The bit reader's slow side: the code that the first request always yields, and refills. A refill is
// due when the code would reach the end of the valid bits, even exactly.
int LzwDecoder::readCode(int width) {
    Registers& r = regs_;
    if (startPending_) {
        startPending_ = false;
        return clearCode_;
    }
    if (r.bitPos + width >= r.bitEnd) {
        if (terminatorSeen_) {
            // Tolerated: the data ended without an end code. Reported only once every bit was used.
            if (r.bitPos >= r.bitEnd) frame_.reportWarning(1, msg::BitBufferUnderrun);
            return -1;
        }
        bitBuffer_[0] = bitBuffer_[bufferEnd_ - 2];
        bitBuffer_[1] = bitBuffer_[bufferEnd_ - 1];
        std::uint8_t length;
        if (!readByte(stream_, length)) return -1;
        bufferEnd_ = CarriedBytes + readSubBlock(length, CarriedBytes);
        // Only a code that was completed from older bytes overshoots the data, and then by at most its
        // width, after which the stream has ended. A stream that goes on delivering after saying it has
        // ended could repeat that; the cap keeps every code inside the buffer.
        r.bitPos = std::min(r.bitPos - r.bitEnd, MaxCodeWidth) + CarriedBits;
        r.bitEnd = 8 * bufferEnd_;
        // A single-byte sub-block may not complete a code of 9 bits or more: the next sub-block is read
        // behind it rather than taking the high bits from stale bytes.
        while (!terminatorSeen_ && r.bitPos + width > r.bitEnd && appendSubBlock()) {
        }
    }
    const int code = takeBits(bitBuffer_.data(), r.bitPos, width);
    r.bitPos += width;
    return code;
}

bool LzwDecoder::appendSubBlock() {
    std::uint8_t length;
    if (!readByte(stream_, length)) return false;
    const int added = readSubBlock(length, bufferEnd_);
    bufferEnd_ += added;
    regs_.bitEnd = 8 * bufferEnd_;
    return added > 0;
}

// Reads a sub-block of the given length into bitBuffer_ at `at` and answers how many bytes it holds.
// The terminator holds none.
int LzwDecoder::readSubBlock(std::uint8_t length, int at) {
    if (length == 0) {
        terminatorSeen_ = true;
        return 0;
    }
    int count = length;
    // Tolerated: a sub-block cut off by the end of the file. What is there is decoded.
    const std::int64_t left = std::max<std::int64_t>(0, stream_.size() - stream_.position());
    if (count > left) {
        frame_.reportWarning(1, msg::PrematureEndOfData);
        count = static_cast<int>(left);
    }
    if (count > 0) readExact(stream_, bitBuffer_.data() + at, count);
    return count;
}

// Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2 and
// every 2nd from 1. A pass that starts below the frame is skipped.
class InterlacedRows {
public:
    explicit InterlacedRows(int height) : height_(height) {}
    int row() const { return row_; }
    void advance() {
        row_ += step_;
        while (row_ >= height_) {
            if (pass_ > 0) step_ /= 2;
            ++pass_;
            row_ = step_ / 2;
        }
    }

private:
    int height_;
    int row_ = 0;
    int step_ = 8;
    int pass_ = 0;
};

void placeRows(LzwDecoder& decoder, TGIFSubImage& frame) {
    if (frame.pixelCount() == 0) return;
    if (!frame.interlaced()) {
        decoder.place(frame.pixels(), frame.pixelCount());
        return;
    }
    const int width = frame.width();
    const int height = frame.height();
    InterlacedRows rows(height);
    for (int placed = 0; placed < height; ++placed) {
        if (!decoder.place(frame.pixels() + std::int64_t(rows.row()) * width, width)) return;
        if (placed + 1 < height) rows.advance();
    }
}

}  // namespace

void decodeFrame(TGIFSubImage& frame, TStream& stream) {
    frame.allocatePixels();
    const std::uint8_t fill =
        frame.transparent && frame.graphicControl ? frame.graphicControl->transparentIndex() : 0;
    if (fill != 0 && frame.pixelCount() > 0) {
        std::memset(frame.pixels(), fill, static_cast<std::size_t>(frame.pixelCount()));
    }

    std::uint8_t codeSize;
    if (!readByte(stream, codeSize)) return;
    // About 70 KB of tables, set up here for this frame alone; kept off the stack of the loading thread.
    const auto decoder = std::make_unique<LzwDecoder>(frame, stream, std::min<int>(codeSize, 8), fill);

    std::exception_ptr placingError;
    try {
        placeRows(*decoder, frame);
    } catch (...) {
        placingError = std::current_exception();
    }
    decoder->drain();  // an error of its own replaces the first one
    if (placingError) std::rethrow_exception(placingError);
}

}  // namespace tarvo
