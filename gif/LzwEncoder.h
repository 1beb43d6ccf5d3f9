#pragma once

// The LZW encoder of image data, the counterpart of LzwDecoder: colour indices in, the minimum code size
// byte, data sub-blocks and terminator out. It knows nothing of frames beyond their rows.
//
// Codes are greedy longest matches against a table of up to 4096 strings. Once the table is full, a
// fresh table would start over with short strings while the full one may still fit the picture, so the
// encoder tries both: it goes on with the full table and, beside it, with a table started by a clear
// code, until that one is full too, and keeps whichever of the two coded the stretch in fewer bits.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/Format.h"

namespace tarvo {

class TStream;

// A frame's indices: width x height bytes, rows top to bottom, written in the four passes of the
// interlaced order when `interlaced`.
struct IndexSource {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

class LzwEncoder {
public:
    static constexpr int TableSize = MaxCodes;

    LzwEncoder();
    ~LzwEncoder();
    LzwEncoder(const LzwEncoder&) = delete;
    LzwEncoder& operator=(const LzwEncoder&) = delete;

    // The smallest minimum code size that holds every index of a frame, given all its indices or-ed
    // together (whose highest bit is the largest index's): at least 2, which is the least a GIF decoder
    // accepts.
    static int minimumCodeSizeFor(unsigned indexBits);

    // Writes the image data of the indices: the minimum code size byte, the codes in data sub-blocks of
    // 255 bytes (the last one shorter) and the terminator. Every index must be below 2^minimumCodeSize.
    // One encoder serves frame after frame.
    void encode(const IndexSource& source, int minimumCodeSize, TStream& stream);

private:
    // One table of strings, as slots of (prefix code, value) pairs: each slot holds the pair's key in its
    // upper 20 bits and the string's code in its lower 12, 0 when empty. At most 4096 entries in 32768
    // slots keep probing short where the slots are hashed. A restart empties only the slots its entries took (`slotOfCode`), so a
    // small frame or a short stretch does not pay for the whole table.
    struct CodeTable {
        static constexpr int SlotBits = 15;
        std::array<std::uint32_t, std::size_t(1) << SlotBits> slots{};
        std::array<std::uint16_t, TableSize> slotOfCode{};
        std::uint32_t first = TableSize;  // the first code of the entries made since the last restart
        std::uint32_t next = TableSize;

        void restart(int minimumCodeSize);
        bool full() const { return next == TableSize; }
    };

    // The width of the next code as a decoder sees it: it follows the decoder's next free entry, which is
    // the encoder's one code later. The loops only collect codes; the widths are worked out when codes are
    // packed, from the codes that went before.
    struct CodeWidth {
        int next = 0;
        int width = 0;
        void restart(int minimumCodeSize);
        // After a code of a table that adds an entry for it (until full).
        [[gnu::always_inline]] void advance() {
            if (next >= (1 << width) && width < MaxCodeWidth) ++width;
            if (next < TableSize) ++next;
        }
    };

    // Codes waiting for their widths and bits.
    struct Codes {
        std::vector<std::uint32_t> codes;
        std::size_t count = 0;
        // Room for `more` codes after those held.
        void reserve(std::size_t more) {
            if (codes.size() < count + more) codes.resize(std::max(codes.size() * 2, count + more));
        }
    };

    // The values a loop takes at once; each can add one code to each collection.
    static constexpr std::size_t ValuesPerPass = 16384;
    // How often a running trial is looked at, and how many codes of the fresh table make a lead telling.
    static constexpr std::size_t TrialCheckValues = 2048;
    static constexpr std::size_t EarlyEvidenceCodes = 512;

    void encodeValues(const std::uint8_t* values, std::size_t count);
    // The loops, for tables where each pair has a slot of its own (`OwnSlots`, at most 8 values) or a hashed one.
    template <bool OwnSlots>
    std::size_t runToCodeBoundary(const std::uint8_t* values, std::size_t i, std::size_t count);
    template <bool OwnSlots>
    std::size_t runAlone(const std::uint8_t* values, std::size_t i, std::size_t count);
    template <bool OwnSlots>
    std::size_t runWithTrial(const std::uint8_t* values, std::size_t i, std::size_t count);
    void startTrial();
    void settleTrialEarlyWhenFreshTableLeads();
    void settleTrial();
    void finish();
    std::int64_t trialBits();
    void pack(Codes& codes, CodeWidth& widths);
    void emit(std::uint32_t code, int width);
    void flushCodeBytes();

    TStream* stream_ = nullptr;
    int minimumCodeSize_ = 0;
    std::uint32_t clearCode_ = 0;
    std::uint32_t endCode_ = 0;

    // `current` is the table the written codes follow; `trial` is the fresh one competing with it.
    CodeTable tables_[2];
    CodeTable* current_ = &tables_[0];
    CodeTable* trial_ = &tables_[1];
    CodeWidth currentWidth_;
    bool started_ = false;      // whether the first value has come
    std::uint32_t prefix_ = 0;  // the string matched so far by the current table
    bool trialRuns_ = false;
    std::uint32_t trialPrefix_ = 0;  // the same for the trial table
    Codes currentCodes_;             // not yet packed; while a trial runs, held back
    Codes trialCodes_;               // after the trial's clear code
    // The bits of the trial's first trialCodesCounted_ codes, and the widths a decoder has reached there.
    CodeWidth trialWidths_;
    std::size_t trialCodesCounted_ = 0;
    std::int64_t trialBitsCounted_ = 0;

    // Code bytes waiting for their sub-block framing, and the bits not yet a whole byte.
    std::vector<std::uint8_t> codeBytes_;
    std::size_t codeByteCount_ = 0;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> framed_;
};

}  // namespace tarvo
