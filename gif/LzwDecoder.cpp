#include "gif/LzwDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"
#include "platform/core/Streams.h"

// Image data as it arrives:
//
//   minimum code size   1 byte   (read by whoever starts the decoder)
//   sub-block           1 length byte n (1 to 255), then n bytes of LZW codes
//   ...
//   terminator          1 byte 0x00
//
// Codes are packed least significant bit first and run across sub-block boundaries. The decoder keeps
// one sub-block at a time in its bit buffer, behind the last two bytes of the previous one, so that a
// code that straddles a boundary is read from one contiguous run of bytes.
//
// Two loops share the work and leave the same values, table and stream position behind. The careful
// one takes any code: it reads codes at a bit position, refills at sub-block ends and handles the clear
// and end codes, strings that are not fully known and strings that do not fit where they go. The fast
// one (runKnownStrings) takes only what is common: codes inside the current sub-block, read from a
// 64-bit accumulator refilled a word at a time, whose strings are fully known and fit, written back to
// front straight into the output a piece of eight values at a time. It stops before any code it cannot
// take, leaving it unread for the careful loop, so it never reads a sub-block, warns or throws.

namespace tarvo {
namespace {

// A code's bits start at bitPos: one unaligned little-endian load covers the at most 19 bits involved.
inline int takeBits(const std::uint8_t* buffer, int bitPos, int width) {
    std::uint32_t word;
    std::memcpy(&word, buffer + (bitPos >> 3), sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return static_cast<int>((word >> (bitPos & 7)) & ((1U << width) - 1));
}

inline std::uint64_t loadLittleEndian64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// A piece holds its values in memory order; these place and read the value at index i of it.
inline std::uint64_t pieceWithValue(std::uint64_t piece, int i, int value) {
    const int shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
    return piece | (std::uint64_t(value) << shift);
}

inline int firstValueOf(std::uint64_t piece) {
    return static_cast<int>(std::endian::native == std::endian::little ? piece & 0xFF : piece >> 56);
}

}  // namespace

SubBlockReader::SubBlockReader(TStream& stream, const LzwWarningSink& warn)
    : stream_(stream), warn_(warn), streamSize_(stream.size()) {}

int SubBlockReader::next(std::uint8_t* into) {
    std::uint8_t length;
    if (!readByte(stream_, length)) return StreamEnded;
    if (length == 0) {
        terminatorSeen_ = true;
        return 0;
    }
    int count = length;
    // Tolerated: a sub-block cut off by the end of the file. What is there is decoded.
    const std::int64_t left = std::max<std::int64_t>(0, streamSize_ - stream_.position());
    if (count > left) {
        warn(msg::PrematureEndOfData);
        count = static_cast<int>(left);
    }
    if (count > 0) readExact(stream_, into, count);
    return count;
}

void SubBlockReader::skipRest() {
    if (terminatorSeen_) return;
    std::uint8_t length;
    while (readByte(stream_, length) && length != 0) stream_.seek(length, SeekOrigin::Current);
    terminatorSeen_ = true;
}

void LzwDecoder::start(int minimumCodeSize, SubBlockReader& blocks) {
    blocks_ = &blocks;
    codeSize_ = minimumCodeSize;
    clearCode_ = 1 << minimumCodeSize;
    endCode_ = clearCode_ + 1;
    regs_ = Registers{};
    startPending_ = true;
    bufferEnd_ = CarriedBytes;
    stackTop_ = 0;
    placedBeforeError_ = 0;
    // Single-value codes are their own strings; the clear and end codes have none. Entries from the first
    // free slot on are written before they are read (see defined()), so they need no setup.
    for (int code = 0; code < clearCode_; ++code) {
        lastPiece_[code] = pieceWithValue(0, 0, code);
        length_[code] = 1;
        piecePrefix_[code] = 0;
        prefix_[code] = 0;
        suffix_[code] = static_cast<std::uint8_t>(code);
    }
    length_[clearCode_] = 0;
    length_[endCode_] = 0;
    // Codes that run past the data are completed from these bytes; they must not come from earlier images.
    bitBuffer_.fill(0);
}

std::int64_t LzwDecoder::place(std::uint8_t* out, std::int64_t count) {
    std::int64_t x = stackTop_ > 0 ? popValues(out, count) : 0;
    try {
        while (x < count) {
            x = runKnownStrings(out, x, count);
            if (x == count) break;

            Registers h = regs_;
            int code;
            if (h.bitPos + h.codeWidth < h.bitEnd) {
                code = takeBits(bitBuffer_.data(), h.bitPos, h.codeWidth);
                h.bitPos += h.codeWidth;
            } else {
                code = readCode(h.codeWidth);
                h = regs_;
                if (code == DataEnded) break;
            }

            const std::int64_t room = count - x;
            if (code < h.nextSlot) {
                const int length = length_[code];
                if (length > 0 && length <= room) {
                    h.firstValue = writeKnownStringWithin(code, length, out + x, room);
                    x += length;
                    addEntry(h, knownLength(h.previousCode, h.nextSlot));
                    h.previousCode = code;
                    regs_ = h;
                    continue;
                }
            } else {
                // Not in the table yet: the previous string followed by the first value seen last.
                const int length = knownLength(h.previousCode, h.nextSlot);
                if (length > 0 && length < room) {
                    const int carried = h.firstValue;
                    h.firstValue = writeKnownStringWithin(h.previousCode, length, out + x, room);
                    out[x + length] = static_cast<std::uint8_t>(carried);
                    x += length + 1;
                    addEntry(h, length);
                    h.previousCode = code;
                    regs_ = h;
                    continue;
                }
            }

            regs_ = h;
            const int placed = decodeIrregular(code, out + x, room);
            if (placed == DataEnded) break;
            x += placed;
        }
    } catch (...) {
        placedBeforeError_ = x;
        throw;
    }
    return x;
}

// The fast loop (see the top of the file). Answers where the output stands when it stops. Indices are
// unsigned and as wide as pointers, and the table's bookkeeping is its own, so that the loop's state
// stays in registers.
std::int64_t LzwDecoder::runKnownStrings(std::uint8_t* out, std::int64_t x, std::int64_t count) {
    // A known string is written in whole pieces, up to 7 bytes past its end: it must end 7 bytes short of
    // count. A refill loads 8 bytes, which must all be data, and one more byte of data must follow them:
    // a code that would end exactly at the end of the data is the careful loop's, which reads on first.
    const std::int64_t limit = count - 7;
    const std::int64_t lastLoadAt = bufferEnd_ - 9;
    Registers& r = regs_;
    std::size_t at = static_cast<std::size_t>(r.bitPos >> 3);
    std::size_t previousLength = static_cast<std::size_t>(knownLength(r.previousCode, r.nextSlot));
    // The entry the first code adds is the careful loop's when the previous string is not fully known.
    if (x >= limit || std::int64_t(at) > lastLoadAt || previousLength == 0) return x;

    // The accumulator holds the bits [8 * at - bitCount, 8 * at) of the buffer, lowest first.
    const std::uint8_t* const buffer = bitBuffer_.data();
    std::uint64_t bits = loadLittleEndian64(buffer + at) >> (r.bitPos & 7);
    unsigned bitCount = 56 - static_cast<unsigned>(r.bitPos & 7);
    at += 7;

    unsigned width = static_cast<unsigned>(r.codeWidth);
    std::uint64_t mask = (std::uint64_t(1) << width) - 1;
    std::size_t nextSlot = static_cast<std::size_t>(r.nextSlot);
    // Past the last width the limit is never met.
    std::size_t widthLimit = r.widthLimit < TableSize ? static_cast<std::size_t>(r.widthLimit) : TableSize + 1;
    std::size_t previous = static_cast<std::size_t>(r.previousCode);
    unsigned firstValue = static_cast<unsigned>(r.firstValue);
    std::uint8_t* dst = out + x;
    std::size_t room = static_cast<std::size_t>(limit - x);

    // The previous string plus `value`, as addEntry makes it.
    const auto appendEntry = [&](unsigned value) {
        if (nextSlot >= TableSize) return;
        storeKnownEntry(nextSlot, previous, previousLength, value);
        if (++nextSlot >= widthLimit) {
            ++width;
            mask = (std::uint64_t(1) << width) - 1;
            widthLimit = widthLimit * 2 < TableSize ? widthLimit * 2 : TableSize + 1;
        }
    };

    for (;;) {
        if (bitCount < width) {
            if (std::int64_t(at) > lastLoadAt) break;
            bits |= loadLittleEndian64(buffer + at) << bitCount;
            at += (63 - bitCount) >> 3;
            bitCount |= 56;
        }
        const std::size_t code = bits & mask;
        std::size_t length;
        if (code < nextSlot) {
            length = length_[code];
            // A length of 0 (not fully known, or the clear and end codes) wraps and stops here.
            if (length - 1 >= room) break;
            bits >>= width;
            bitCount -= width;
            firstValue = writeKnownString(code, length, dst);
            appendEntry(firstValue);
        } else {
            // Not in the table yet: the previous string followed by its own first value. Its entry is made
            // first, and then it is written like any other.
            length = previousLength + 1;
            if (code != nextSlot || length > room) break;
            bits >>= width;
            bitCount -= width;
            appendEntry(firstValue);
            writeKnownString(code, length, dst);
        }
        dst += length;
        room -= length;
        previous = code;
        previousLength = length;
    }

    r.bitPos = static_cast<int>(8 * at - bitCount);
    r.codeWidth = static_cast<int>(width);
    r.nextSlot = static_cast<int>(nextSlot);
    r.widthLimit = widthLimit > TableSize ? TableSize : static_cast<int>(widthLimit);
    r.previousCode = static_cast<int>(previous);
    r.firstValue = static_cast<int>(firstValue);
    return dst - out;
}

// Everything the loops leave: the clear and end codes, strings that are not fully known and strings that
// do not fit. Answers how many values it placed, or DataEnded when no more will come.
int LzwDecoder::decodeIrregular(int code, std::uint8_t* out, std::int64_t room) {
    if (code == clearCode_ || code == endCode_) {
        const int value = code == clearCode_ ? restartTable() : endOfInformation();
        if (value == DataEnded || value == EndCodeMet) return DataEnded;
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
// The last piece is copied whole, running up to 7 bytes past the string; what follows overwrites them.
unsigned LzwDecoder::writeKnownString(std::size_t code, std::size_t length, std::uint8_t* out) const {
    std::size_t offset = (length - 1) & ~std::size_t(7);
    std::memcpy(out + offset, &lastPiece_[code], 8);
    while (offset > 0) {
        offset -= 8;
        code = piecePrefix_[code];
        std::memcpy(out + offset, &lastPiece_[code], 8);
    }
    return firstValueOf(lastPiece_[code]);
}

// The same within `room` bytes, which hold the string but perhaps not the whole of its last piece.
int LzwDecoder::writeKnownStringWithin(int code, int length, std::uint8_t* out, std::int64_t room) const {
    const int offset = (length - 1) & ~7;
    if (room >= offset + 8) return writeKnownString(code, length, out);
    std::uint8_t last[8];
    std::memcpy(last, &lastPiece_[code], 8);
    std::memcpy(out + offset, last, static_cast<std::size_t>(length - offset));
    return offset > 0 ? static_cast<int>(writeKnownString(piecePrefix_[code], offset, out)) : last[0];
}

// Entry `slot` becomes the fully known string of `previous` (previousLength values) followed by `value`:
// the previous last piece with the value added, or a new piece when that one is full.
void LzwDecoder::storeKnownEntry(std::size_t slot, std::size_t previous, std::size_t previousLength, unsigned value) {
    const unsigned inPiece = previousLength & 7;
    const std::uint64_t kept = inPiece != 0 ? lastPiece_[previous] : 0;
    lastPiece_[slot] = pieceWithValue(kept, static_cast<int>(inPiece), static_cast<int>(value));
    piecePrefix_[slot] = static_cast<std::uint16_t>(inPiece != 0 ? piecePrefix_[previous] : previous);
    length_[slot] = static_cast<std::uint16_t>(previousLength + 1);
}

// The entry for the string just decoded: the previous string (of the given known length, or 0) plus this
// one's first value. Once the table is full nothing is added and codes go on at 12 bits against it
// until a clear code.
void LzwDecoder::addEntry(Registers& r, int previousLength) {
    const int slot = r.nextSlot;
    if (slot >= TableSize) return;
    if (previousLength > 0) {
        storeKnownEntry(static_cast<std::size_t>(slot), static_cast<std::size_t>(r.previousCode),
                        static_cast<std::size_t>(previousLength), static_cast<unsigned>(r.firstValue));
    } else {
        length_[slot] = 0;
        prefix_[slot] = static_cast<std::uint16_t>(r.previousCode);
        suffix_[slot] = static_cast<std::uint8_t>(r.firstValue);
    }
    r.nextSlot = slot + 1;
    if (r.nextSlot >= r.widthLimit && r.widthLimit < TableSize) {
        r.widthLimit *= 2;
        ++r.codeWidth;
    }
}

// The literal route: the string goes onto the value stack, last value first, and place() pops it.
// Entries below nextSlot hold what was stored since the last clear code; the others read as the clear
// code left them: prefix 0, suffix 0.
void LzwDecoder::walkToStack(int code) {
    Registers& r = regs_;
    const int incoming = code;
    const int previousLength = knownLength(r.previousCode, r.nextSlot);
    if (code >= r.nextSlot) {
        push(r.firstValue);
        code = r.previousCode;
    }
    while (code >= clearCode_) {
        const bool known = defined(code, r.nextSlot);
        const int length = known ? length_[code] : 0;
        if (length > 0) {
            // A fully known string on the way: its values come from its pieces.
            if (stackTop_ + length > StackSize) raiseGIFError(msg::CircularTableEntry);
            std::uint8_t values[TableSize + 8];
            code = static_cast<int>(
                writeKnownString(static_cast<std::size_t>(code), static_cast<std::size_t>(length), values));
            for (int i = length - 1; i > 0; --i) valueStack_[stackTop_++] = values[i];
            break;
        }
        const int prefix = known ? prefix_[code] : 0;
        push(known ? suffix_[code] : 0);
        if (prefix == code) raiseGIFError(msg::CircularTableEntry);
        code = prefix;
    }
    r.firstValue = code;
    push(code);
    addEntry(r, previousLength);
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
    if (code == DataEnded) return code;
    r.firstValue = code;
    r.previousCode = code;
    if (code == endCode_) return endOfInformation();
    return code;
}

// The end code: whatever sub-blocks are left are skipped, through the terminator.
int LzwDecoder::endOfInformation() {
    blocks_->skipRest();
    return EndCodeMet;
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
        if (blocks_->terminatorSeen()) {
            // Tolerated: the data ended without an end code. Reported only once every bit was used.
            if (r.bitPos >= r.bitEnd) blocks_->warn(msg::BitBufferUnderrun);
            return DataEnded;
        }
        bitBuffer_[0] = bitBuffer_[bufferEnd_ - 2];
        bitBuffer_[1] = bitBuffer_[bufferEnd_ - 1];
        const int read = blocks_->next(bitBuffer_.data() + CarriedBytes);
        if (read == SubBlockReader::StreamEnded) return DataEnded;
        bufferEnd_ = CarriedBytes + read;
        // Only a code that was completed from older bytes overshoots the data, and then by at most its
        // width, after which the stream has ended. A stream that goes on delivering after saying it has
        // ended could repeat that; the cap keeps every code inside the buffer.
        r.bitPos = std::min(r.bitPos - r.bitEnd, MaxCodeWidth) + 8 * CarriedBytes;
        r.bitEnd = 8 * bufferEnd_;
        // A single-byte sub-block may not complete a code of 9 bits or more: the next sub-block is read
        // behind it rather than taking the high bits from stale bytes.
        while (!blocks_->terminatorSeen() && r.bitPos + width > r.bitEnd && appendSubBlock()) {
        }
    }
    const int code = takeBits(bitBuffer_.data(), r.bitPos, width);
    r.bitPos += width;
    return code;
}

bool LzwDecoder::appendSubBlock() {
    const int added = blocks_->next(bitBuffer_.data() + bufferEnd_);
    if (added == SubBlockReader::StreamEnded) return false;
    bufferEnd_ += added;
    regs_.bitEnd = 8 * bufferEnd_;
    return added > 0;
}

void LzwDecoder::drain() {
    std::uint8_t discarded[8];
    place(discarded, 1);
}

}  // namespace tarvo
