#pragma once

// The LZW decoder of image data, knowing nothing of frames or images: it reads codes from data
// sub-blocks and writes the values of their strings to wherever it is asked to. FrameDecoder.h places
// those values in a frame's rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "gif/Format.h"

namespace tarvo {

class TStream;

// Where the decoder reports damaged data that it tolerates.
using LzwWarningSink = std::function<void(const std::string& message)>;

// The data sub-blocks of one image in a stream, one at a time: a length byte n (1 to 255), then n bytes,
// up to the terminator, a length byte of 0.
class SubBlockReader {
public:
    SubBlockReader(TStream& stream, const LzwWarningSink& warn);

    static constexpr int StreamEnded = -1;  // next(): the stream ended before a length byte

    // Reads the next sub-block into `into` (room for 255 bytes) and answers how many bytes it holds: 0 for
    // the terminator (terminatorSeen() holds from then on), StreamEnded when no length byte came.
    // A sub-block cut off by the end of the stream gives what is there, with a warning.
    int next(std::uint8_t* into);
    // Steps over the sub-blocks left, through the terminator.
    void skipRest();
    bool terminatorSeen() const { return terminatorSeen_; }
    void warn(const std::string& message) const { warn_(message); }

private:
    TStream& stream_;
    const LzwWarningSink& warn_;
    // Asked once: for a file it is a system call, and images have thousands of sub-blocks.
    std::int64_t streamSize_;
    bool terminatorSeen_ = false;
};

class LzwDecoder {
public:
    LzwDecoder() = default;
    LzwDecoder(const LzwDecoder&) = delete;
    LzwDecoder& operator=(const LzwDecoder&) = delete;

    // Begins the codes of new image data with its minimum code size (0 to 8). One decoder serves image
    // after image; nothing of the previous one carries over.
    void start(int minimumCodeSize, SubBlockReader& blocks);

    // Writes the next `count` values to out[0, count) and answers how many it wrote: fewer when the data
    // ended first. Bytes of out past that answer may have been written too, and hold nothing meaningful.
    // When it throws, placedBeforeError() says how many values it wrote.
    std::int64_t place(std::uint8_t* out, std::int64_t count);
    std::int64_t placedBeforeError() const { return placedBeforeError_; }

    // Asks for one more value and forgets it: for well-formed data this meets the end code, which skips
    // the rest of the image data.
    void drain();

    static constexpr int TableSize = MaxCodes;

private:
    // The fields the code loop touches all the time; the loops work on local copies and hand them back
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

    static constexpr int StackSize = 8192;
    static constexpr int CarriedBytes = 2;
    // A single-byte sub-block can leave a code short of bits; the next sub-block is then read behind it,
    // which happens with at most two bytes of data already in the buffer.
    static constexpr int MaxBufferEnd = CarriedBytes + 2 + MaxSubBlockSize;
    // Codes are taken with one 4-byte load, which can start at the last data byte or just past it.
    static constexpr int BitBufferBytes = (MaxBufferEnd + 4 + 7) / 8 * 8;

    // What the slow side answers instead of a code or a value: no code is left, because the data ran out
    // without an end code, or because the end code came.
    static constexpr int DataEnded = -1;
    static constexpr int EndCodeMet = -2;

    std::int64_t runKnownStrings(std::uint8_t* out, std::int64_t x, std::int64_t count);
    int decodeIrregular(int code, std::uint8_t* out, std::int64_t room);
    int popValues(std::uint8_t* out, std::int64_t room);
    int readCode(int width);
    bool appendSubBlock();
    int restartTable();
    int endOfInformation();
    void walkToStack(int code);
    void push(int value);
    bool defined(int code, int nextSlot) const { return code >= endCode_ + 1 && code < nextSlot; }
    // The length of a code's string when it is fully known, else 0.
    int knownLength(int code, int nextSlot) const { return code < nextSlot ? length_[code] : 0; }
    [[gnu::always_inline]] inline void addEntry(Registers& r, int previousLength);
    [[gnu::always_inline]] inline void storeKnownEntry(std::size_t slot, std::size_t previous,
                                                       std::size_t previousLength, unsigned value);
    [[gnu::always_inline]] inline unsigned writeKnownString(std::size_t code, std::size_t length,
                                                            std::uint8_t* out) const;
    int writeKnownStringWithin(int code, int length, std::uint8_t* out, std::int64_t room) const;

    SubBlockReader* blocks_ = nullptr;
    int codeSize_ = 0;
    int clearCode_ = 0;
    int endCode_ = 0;

    Registers regs_;
    bool startPending_ = true;
    int bufferEnd_ = CarriedBytes;  // valid bytes in bitBuffer_
    int stackTop_ = 0;
    std::int64_t placedBeforeError_ = 0;

    // The table. A string whose values are fully known (its chain ends at a single-value code without
    // detours through undefined entries) is kept in pieces of eight values: piece k holds values 8k to
    // 8k + 7, and its entry holds its length, its last piece and the code whose string is everything
    // before that piece. Every other string has length 0 and is known only through the classic prefix
    // code and last value, which only the literal route reads.
    std::array<std::uint64_t, TableSize> lastPiece_;  // in memory order; 0 past the string's end
    std::array<std::uint16_t, TableSize> length_;
    std::array<std::uint16_t, TableSize> piecePrefix_;
    std::array<std::uint16_t, TableSize> prefix_;
    std::array<std::uint8_t, TableSize> suffix_;
    //   byte    0  1 | 2 ............ n+1 | n+2 ...
    //           carried | current sub-block | older bytes (read by a code that runs past the data)
    std::array<std::uint8_t, BitBufferBytes> bitBuffer_;
    // Last, so that a write past its end would leave the object and show in a sanitizer build.
    std::array<std::uint8_t, StackSize> valueStack_;
};

}  // namespace tarvo
