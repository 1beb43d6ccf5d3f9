#include "gif/LzwEncoder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/core/Streams.h"

namespace tarvo {
namespace {

constexpr int MaxCodeWidth = 12;
constexpr int MaxSubBlock = 255;
// Code bytes gather until this many whole sub-blocks are ready, then go to the stream in one write.
constexpr std::size_t FlushBlocks = 64;
constexpr std::size_t FlushBytes = FlushBlocks * MaxSubBlock;
// A code adds at most two whole bytes, and a byte store writes eight.
constexpr std::size_t CodeByteSlack = 16;

// The order in which rows are written: top to bottom, or the four interlaced passes (every 8th row from
// 0, every 8th from 4, every 4th from 2, every 2nd from 1).
template <typename RowVisitor>
void forEachRow(const IndexSource& source, RowVisitor&& visit) {
    if (!source.interlaced) {
        visit(source.pixels, std::size_t(source.width) * std::size_t(source.height));
        return;
    }
    static constexpr int Starts[] = {0, 4, 2, 1};
    static constexpr int Steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = Starts[pass]; y < source.height; y += Steps[pass])
            visit(source.pixels + std::size_t(y) * std::size_t(source.width), std::size_t(source.width));
}

}  // namespace

LzwEncoder::LzwEncoder() : codeBytes_(FlushBytes + MaxSubBlock + CodeByteSlack), framed_(FlushBlocks * (MaxSubBlock + 1)) {}

LzwEncoder::~LzwEncoder() = default;

int LzwEncoder::minimumCodeSizeFor(int largestIndex) {
    return std::max(2, static_cast<int>(std::bit_width(static_cast<unsigned>(std::max(largestIndex, 0)))));
}

void LzwEncoder::CodeTable::restart(int minimumCodeSize) {
    next = (1 << minimumCodeSize) + 2;
    width = minimumCodeSize + 1;
    slots.fill(0);
}

// A decoder widens its codes once its next free entry no longer fits; it adds its entries one code
// later than the encoder does, which makes this the test after a code has gone out.
void LzwEncoder::CodeTable::widenAfterCode() {
    if (next >= (1 << width) && width < MaxCodeWidth) ++width;
}

void LzwEncoder::encode(const IndexSource& source, int minimumCodeSize, TStream& stream) {
    stream_ = &stream;
    minimumCodeSize_ = minimumCodeSize;
    clearCode_ = 1 << minimumCodeSize;
    endCode_ = clearCode_ + 1;
    current_ = &tables_[0];
    trial_ = &tables_[1];
    current_->restart(minimumCodeSize);
    started_ = false;
    trialRuns_ = false;
    currentCodes_.clear();
    trialCodes_.clear();
    codeByteCount_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;

    const auto codeSizeByte = static_cast<std::uint8_t>(minimumCodeSize);
    stream.writeBuffer(&codeSizeByte, 1);
    emit(std::uint32_t(clearCode_), current_->width);
    forEachRow(source, [this](const std::uint8_t* values, std::size_t count) {
        std::size_t i = 0;
        if (!started_ && count > 0) {
            prefix_ = values[i++];
            started_ = true;
        }
        while (i < count) i = trialRuns_ ? runWithTrial(values, i, count) : runAlone(values, i, count);
    });
    finish();
}

namespace {

constexpr std::uint32_t CodeMask = 0xFFF;
constexpr std::size_t SlotMask = (std::size_t(1) << 13) - 1;

// Where a (prefix, value) pair is in a table, or the empty slot where it would go. A multiplicative hash
// keeps runs of related pairs apart, and the table is never more than half full, so an empty slot soon
// ends the search.
[[gnu::always_inline]] inline std::uint32_t* slotFor(std::uint32_t* slots, std::uint32_t key) {
    std::size_t at = (key * 0x9E3779B1u) >> (32 - 13);
    for (;;) {
        std::uint32_t* slot = slots + at;
        if (*slot == 0 || (*slot >> 12) == key) return slot;
        at = (at + 1) & SlotMask;
    }
}

}  // namespace

// Greedy longest matches: a value that extends the string so far extends it; otherwise the string's code
// goes out, the extended string becomes a new entry, and the value starts the next string. The loops keep
// the string in a local: it is the chain every value waits on.
//
// The current table alone, until the values end or the table is full at a code boundary, where a trial
// starts.
std::size_t LzwEncoder::runAlone(const std::uint8_t* values, std::size_t i, std::size_t count) {
    CodeTable& table = *current_;
    std::uint32_t* slots = table.slots.data();
    std::uint32_t prefix = prefix_;
    for (; i < count; ++i) {
        const std::uint32_t value = values[i];
        const std::uint32_t key = prefix << 8 | value;
        std::uint32_t* slot = slotFor(slots, key);
        if (*slot != 0) {
            prefix = *slot & CodeMask;
            continue;
        }
        emit(prefix, table.width);
        table.widenAfterCode();
        prefix = value;
        if (!table.full()) {
            *slot = key << 12 | std::uint32_t(table.next++);
            if (!table.full()) continue;
        }
        // A code boundary with a full table: a clear code could go here. Try it, from this value on.
        prefix_ = prefix;
        startTrial();
        return i + 1;
    }
    prefix_ = prefix;
    return i;
}

// Both tables take every value; the current one is full and only matches, the trial one grows. Their codes
// are held back until the trial table is full too.
std::size_t LzwEncoder::runWithTrial(const std::uint8_t* values, std::size_t i, std::size_t count) {
    std::uint32_t* slots = current_->slots.data();
    const int width = current_->width;
    CodeTable& trial = *trial_;
    std::uint32_t* trialSlots = trial.slots.data();
    std::uint32_t prefix = prefix_;
    std::uint32_t trialPrefix = trialPrefix_;
    for (; i < count; ++i) {
        const std::uint32_t value = values[i];
        const std::uint32_t key = prefix << 8 | value;
        const std::uint32_t trialKey = trialPrefix << 8 | value;
        const std::uint32_t* slot = slotFor(slots, key);
        std::uint32_t* trialSlot = slotFor(trialSlots, trialKey);
        if (*slot != 0) {
            prefix = *slot & CodeMask;
        } else {
            currentCodes_.add(prefix, width);
            prefix = value;
        }
        if (*trialSlot != 0) {
            trialPrefix = *trialSlot & CodeMask;
            continue;
        }
        trialCodes_.add(trialPrefix, trial.width);
        trial.widenAfterCode();
        *trialSlot = trialKey << 12 | std::uint32_t(trial.next++);
        trialPrefix = value;
        if (trial.full()) {
            prefix_ = prefix;
            trialPrefix_ = trialPrefix;
            settleTrial();
            return i + 1;
        }
    }
    prefix_ = prefix;
    trialPrefix_ = trialPrefix;
    return i;
}

// The trial starts with a clear code, written at the width of the full table, and its first string is
// the value that the current table has just started.
void LzwEncoder::startTrial() {
    trial_->restart(minimumCodeSize_);
    trialRuns_ = true;
    trialPrefix_ = prefix_;
    currentCodes_.clear();
    trialCodes_.clear();
    trialCodes_.add(std::uint32_t(clearCode_), current_->width);
}

// The codes of the stretch that took fewer bits are written; the other table's codes are dropped. A trial
// that wins becomes the current table, full now itself, and the next code boundary starts a new trial.
void LzwEncoder::settleTrial() {
    const bool trialWins = trialCodes_.bits <= currentCodes_.bits;
    const PendingCodes& winner = trialWins ? trialCodes_ : currentCodes_;
    for (std::size_t k = 0; k < winner.count; ++k) emit(winner.codes[k] & 0xFFFF, static_cast<int>(winner.codes[k] >> 16));
    if (trialWins) {
        std::swap(current_, trial_);
        prefix_ = trialPrefix_;
    }
    trialRuns_ = false;
    currentCodes_.clear();
    trialCodes_.clear();
}

// The last string of each table goes out, the cheaper stretch is kept, and the end code follows at the
// width a decoder reaches once it has added the entry for the last code.
void LzwEncoder::finish() {
    if (started_ && trialRuns_) {
        currentCodes_.add(prefix_, current_->width);
        trialCodes_.add(trialPrefix_, trial_->width);
        current_->widenAfterCode();
        trial_->widenAfterCode();
        settleTrial();
    } else if (started_) {
        emit(prefix_, current_->width);
        current_->widenAfterCode();
    }
    emit(std::uint32_t(endCode_), current_->width);
    if (bitCount_ > 0) {
        codeBytes_[codeByteCount_++] = static_cast<std::uint8_t>(bitBuffer_);
        bitBuffer_ = 0;
        bitCount_ = 0;
    }
    flushCodeBytes();
    // What is left is the last, short sub-block, then the terminator.
    std::uint8_t* out = framed_.data();
    if (codeByteCount_ > 0) {
        *out++ = static_cast<std::uint8_t>(codeByteCount_);
        std::memcpy(out, codeBytes_.data(), codeByteCount_);
        out += codeByteCount_;
    }
    *out++ = 0;
    stream_->writeBuffer(framed_.data(), out - framed_.data());
    codeByteCount_ = 0;
}

void LzwEncoder::emit(std::uint32_t code, int width) {
    bitBuffer_ |= std::uint64_t(code) << bitCount_;
    bitCount_ += width;
    std::memcpy(codeBytes_.data() + codeByteCount_, &bitBuffer_, sizeof bitBuffer_);
    const int wholeBytes = bitCount_ >> 3;
    codeByteCount_ += static_cast<std::size_t>(wholeBytes);
    bitBuffer_ >>= wholeBytes * 8;
    bitCount_ &= 7;
    if (codeByteCount_ >= FlushBytes) flushCodeBytes();
}

// Whole sub-blocks go to the stream, each behind its length byte; a short rest waits for more codes.
void LzwEncoder::flushCodeBytes() {
    const std::size_t blocks = codeByteCount_ / MaxSubBlock;
    if (blocks == 0) return;
    std::uint8_t* out = framed_.data();
    for (std::size_t b = 0; b < blocks; ++b) {
        *out++ = MaxSubBlock;
        std::memcpy(out, codeBytes_.data() + b * MaxSubBlock, MaxSubBlock);
        out += MaxSubBlock;
    }
    stream_->writeBuffer(framed_.data(), out - framed_.data());
    const std::size_t written = blocks * MaxSubBlock;
    std::memmove(codeBytes_.data(), codeBytes_.data() + written, codeByteCount_ - written);
    codeByteCount_ -= written;
}

}  // namespace tarvo
