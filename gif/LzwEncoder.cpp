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

// Code bytes gather until this many whole sub-blocks are ready, then go to the stream in one write.
constexpr std::size_t FlushBlocks = 64;
constexpr std::size_t FlushBytes = FlushBlocks * MaxSubBlockSize;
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

LzwEncoder::LzwEncoder()
    : codeBytes_(FlushBytes + MaxSubBlockSize + CodeByteSlack), framed_(FlushBlocks * (MaxSubBlockSize + 1)) {}

LzwEncoder::~LzwEncoder() = default;

int LzwEncoder::minimumCodeSizeFor(unsigned indexBits) {
    return std::max(2, static_cast<int>(std::bit_width(indexBits)));
}

// Codes are packed from the lowest bit up, as GIF stores them.
[[gnu::always_inline]] inline void LzwEncoder::emit(std::uint32_t code, int width) {
    bitBuffer_ |= std::uint64_t(code) << bitCount_;
    bitCount_ += width;
    std::memcpy(codeBytes_.data() + codeByteCount_, &bitBuffer_, sizeof bitBuffer_);
    const int wholeBytes = bitCount_ >> 3;
    codeByteCount_ += static_cast<std::size_t>(wholeBytes);
    bitBuffer_ >>= wholeBytes * 8;
    bitCount_ &= 7;
    if (codeByteCount_ >= FlushBytes) flushCodeBytes();
}

void LzwEncoder::CodeTable::restart(int minimumCodeSize) {
    for (std::uint32_t code = first; code < next; ++code) slots[slotOfCode[code]] = 0;
    first = next = (1u << minimumCodeSize) + 2;
}

void LzwEncoder::CodeWidth::restart(int minimumCodeSize) {
    next = (1 << minimumCodeSize) + 2;
    width = minimumCodeSize + 1;
}

void LzwEncoder::encode(const IndexSource& source, int minimumCodeSize, TStream& stream) {
    stream_ = &stream;
    minimumCodeSize_ = minimumCodeSize;
    clearCode_ = 1u << minimumCodeSize;
    endCode_ = clearCode_ + 1;
    current_ = &tables_[0];
    trial_ = &tables_[1];
    current_->restart(minimumCodeSize);
    currentWidth_.restart(minimumCodeSize);
    started_ = false;
    trialRuns_ = false;
    currentCodes_.count = 0;
    trialCodes_.count = 0;
    codeByteCount_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;

    const auto codeSizeByte = static_cast<std::uint8_t>(minimumCodeSize);
    stream.writeBuffer(&codeSizeByte, 1);
    emit(clearCode_, currentWidth_.width);
    forEachRow(source, [this](const std::uint8_t* values, std::size_t count) { encodeValues(values, count); });
    finish();
}

void LzwEncoder::encodeValues(const std::uint8_t* values, std::size_t count) {
    std::size_t i = 0;
    if (!started_ && count > 0) {
        prefix_ = values[i++];
        started_ = true;
    }
    const bool ownSlots = minimumCodeSize_ <= 3;
    while (i < count) {
        const std::size_t end = std::min(count, i + ValuesPerPass);
        if (trialRuns_) {
            const std::size_t checkAt = std::min(end, i + TrialCheckValues);
            i = ownSlots ? runWithTrial<true>(values, i, checkAt) : runWithTrial<false>(values, i, checkAt);
            if (trialRuns_) settleTrialEarlyWhenFreshTableLeads();
        } else if (current_->full()) {
            i = ownSlots ? runToCodeBoundary<true>(values, i, end) : runToCodeBoundary<false>(values, i, end);
        } else {
            i = ownSlots ? runAlone<true>(values, i, end) : runAlone<false>(values, i, end);
        }
        // Codes of a table that runs alone are final: packed pass by pass, they never gather.
        if (!trialRuns_) pack(currentCodes_, currentWidth_);
    }
}

namespace {

constexpr std::uint32_t CodeMask = 0xFFF;
constexpr std::size_t SlotMask = (std::size_t(1) << 15) - 1;

// The slot of a (prefix, value) pair in a table: where it is, or the empty slot where it would go.
// With at most 8 values a pair has a slot of its own (4096 prefixes x 8 values fill the table exactly), which
// saves the hash and keeps a prefix's extensions side by side. Otherwise a multiplicative hash keeps runs of
// related pairs apart, and the table is never more than an eighth full, so an empty slot soon ends the search.
template <bool OwnSlots>
[[gnu::always_inline]] inline std::size_t slotOf(const std::uint32_t* slots, std::uint32_t prefix,
                                                 std::uint32_t value) {
    if constexpr (OwnSlots) {
        return prefix << 3 | value;
    } else {
        const std::uint32_t key = prefix << 8 | value;
        std::size_t at = (key * 0x9E3779B1u) >> (32 - 15);
        for (std::uint32_t slot = slots[at]; slot != 0 && (slot >> 12) != key; slot = slots[at])
            at = (at + 1) & SlotMask;
        return at;
    }
}

}  // namespace

// Greedy longest matches: a value that extends the string so far extends it; otherwise the string's code
// goes out, the extended string becomes a new entry, and the value starts the next string. Whether a value
// extends the string is as good as random on a photograph, so the loops decide it without branching: the
// code is always stored and counted only when it goes out, the slot always written back. The string is kept
// in a local: it is the chain every value waits on.
//
// The current table alone, until the values end or the table is full: then a clear code could follow the
// code just collected, and a trial starts there.
template <bool OwnSlots>
std::size_t LzwEncoder::runAlone(const std::uint8_t* values, std::size_t i, std::size_t end) {
    CodeTable& table = *current_;
    std::uint32_t* slots = table.slots.data();
    std::uint32_t next = table.next;
    std::uint32_t prefix = prefix_;
    currentCodes_.reserve(end - i);
    std::uint32_t* out = currentCodes_.codes.data() + currentCodes_.count;
    const std::uint32_t* const outStart = out;
    for (; i < end; ++i) {
        const std::uint32_t value = values[i];
        const std::uint32_t key = prefix << 8 | value;
        const std::size_t at = slotOf<OwnSlots>(slots, prefix, value);
        const std::uint32_t slot = slots[at];
        const bool ends = slot == 0;
        *out = prefix;
        out += ends;
        slots[at] = ends ? (key << 12 | next) : slot;
        table.slotOfCode[next] = static_cast<std::uint16_t>(at);
        next += ends;
        prefix = ends ? value : (slot & CodeMask);
        if (next == TableSize) {
            ++i;
            break;
        }
    }
    table.next = next;
    prefix_ = prefix;
    currentCodes_.count += static_cast<std::size_t>(out - outStart);
    if (table.full()) {
        pack(currentCodes_, currentWidth_);
        startTrial();
    }
    return i;
}

// A full table with no trial (one has just been settled): its string runs on to the next code boundary,
// where the next trial starts.
template <bool OwnSlots>
std::size_t LzwEncoder::runToCodeBoundary(const std::uint8_t* values, std::size_t i, std::size_t end) {
    const std::uint32_t* slots = current_->slots.data();
    for (; i < end; ++i) {
        const std::uint32_t value = values[i];
        const std::uint32_t slot = slots[slotOf<OwnSlots>(slots, prefix_, value)];
        if (slot != 0) {
            prefix_ = slot & CodeMask;
            continue;
        }
        currentCodes_.reserve(1);
        currentCodes_.codes[currentCodes_.count++] = prefix_;
        pack(currentCodes_, currentWidth_);
        prefix_ = value;
        startTrial();
        return i + 1;
    }
    return i;
}

// Both tables take every value: the current one, full, only matches; the trial one grows. Their codes are
// held back until the trial table is full too. The two chains do not wait on each other.
template <bool OwnSlots>
std::size_t LzwEncoder::runWithTrial(const std::uint8_t* values, std::size_t i, std::size_t end) {
    const std::uint32_t* slots = current_->slots.data();
    CodeTable& trial = *trial_;
    std::uint32_t* trialSlots = trial.slots.data();
    std::uint32_t trialNext = trial.next;
    std::uint32_t prefix = prefix_;
    std::uint32_t trialPrefix = trialPrefix_;
    currentCodes_.reserve(end - i);
    trialCodes_.reserve(end - i);
    std::uint32_t* out = currentCodes_.codes.data() + currentCodes_.count;
    std::uint32_t* trialOut = trialCodes_.codes.data() + trialCodes_.count;
    const std::uint32_t* const outStart = out;
    const std::uint32_t* const trialOutStart = trialOut;
    for (; i < end; ++i) {
        const std::uint32_t value = values[i];
        const std::uint32_t trialKey = trialPrefix << 8 | value;
        const std::uint32_t slot = slots[slotOf<OwnSlots>(slots, prefix, value)];
        const std::size_t trialAt = slotOf<OwnSlots>(trialSlots, trialPrefix, value);
        const std::uint32_t trialSlot = trialSlots[trialAt];

        const bool ends = slot == 0;
        *out = prefix;
        out += ends;
        prefix = ends ? value : (slot & CodeMask);

        const bool trialEnds = trialSlot == 0;
        *trialOut = trialPrefix;
        trialOut += trialEnds;
        trialSlots[trialAt] = trialEnds ? (trialKey << 12 | trialNext) : trialSlot;
        trial.slotOfCode[trialNext] = static_cast<std::uint16_t>(trialAt);
        trialNext += trialEnds;
        trialPrefix = trialEnds ? value : (trialSlot & CodeMask);
        if (trialNext == TableSize) {
            ++i;
            break;
        }
    }
    trial.next = trialNext;
    prefix_ = prefix;
    trialPrefix_ = trialPrefix;
    currentCodes_.count += static_cast<std::size_t>(out - outStart);
    trialCodes_.count += static_cast<std::size_t>(trialOut - trialOutStart);
    if (trial.full()) settleTrial();
    return i;
}

// The trial starts with a clear code after the codes written, and its first string is the value that
// the current table has just started.
void LzwEncoder::startTrial() {
    trial_->restart(minimumCodeSize_);
    trialRuns_ = true;
    trialPrefix_ = prefix_;
    currentCodes_.count = 0;
    trialCodes_.count = 0;
    trialWidths_.restart(minimumCodeSize_);
    trialCodesCounted_ = 0;
    trialBitsCounted_ = 0;
}

// The bits of the trial's stretch: its clear code at the full table's width, then its codes at the widths
// a fresh table gives them. Counted on from the codes counted before, since a running trial is looked at
// again and again.
std::int64_t LzwEncoder::trialBits() {
    for (; trialCodesCounted_ < trialCodes_.count; ++trialCodesCounted_) {
        trialBitsCounted_ += trialWidths_.width;
        trialWidths_.advance();
    }
    return currentWidth_.width + trialBitsCounted_;
}

// The codes of the stretch that took fewer bits are written; the other table's codes are dropped. A trial
// that wins becomes the current table, full now itself, and the next code boundary starts a new trial.
// A fresh table far ahead of the full one rarely falls behind again: it wins now, and goes on as the
// current table without the full one's lookups. The full one is given no such early win, since the next
// trial would start at once and save nothing.
void LzwEncoder::settleTrialEarlyWhenFreshTableLeads() {
    if (trialCodes_.count < EarlyEvidenceCodes) return;
    const std::int64_t currentBits = std::int64_t(currentCodes_.count) * currentWidth_.width;
    if (trialBits() * 9 >= currentBits * 8) return;
    emit(clearCode_, currentWidth_.width);
    currentWidth_.restart(minimumCodeSize_);
    pack(trialCodes_, currentWidth_);
    std::swap(current_, trial_);
    prefix_ = trialPrefix_;
    trialRuns_ = false;
    currentCodes_.count = 0;
}

void LzwEncoder::settleTrial() {
    const std::int64_t currentBits = std::int64_t(currentCodes_.count) * currentWidth_.width;
    if (trialBits() <= currentBits) {
        emit(clearCode_, currentWidth_.width);
        currentWidth_.restart(minimumCodeSize_);
        pack(trialCodes_, currentWidth_);
        std::swap(current_, trial_);
        prefix_ = trialPrefix_;
    } else {
        pack(currentCodes_, currentWidth_);
    }
    trialRuns_ = false;
    currentCodes_.count = 0;
    trialCodes_.count = 0;
}

// The last string of each table goes out, the cheaper stretch is kept, and the end code follows at the
// width a decoder reaches once it has added the entry for the last code.
void LzwEncoder::finish() {
    if (started_) {
        currentCodes_.reserve(1);
        currentCodes_.codes[currentCodes_.count++] = prefix_;
        if (trialRuns_) {
            trialCodes_.reserve(1);
            trialCodes_.codes[trialCodes_.count++] = trialPrefix_;
            settleTrial();
        } else {
            pack(currentCodes_, currentWidth_);
        }
    }
    emit(endCode_, currentWidth_.width);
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

void LzwEncoder::pack(Codes& codes, CodeWidth& widths) {
    for (std::size_t k = 0; k < codes.count; ++k) {
        emit(codes.codes[k], widths.width);
        widths.advance();
    }
    codes.count = 0;
}

// Whole sub-blocks go to the stream, each behind its length byte; a short rest waits for more codes.
void LzwEncoder::flushCodeBytes() {
    const std::size_t blocks = codeByteCount_ / MaxSubBlockSize;
    if (blocks == 0) return;
    std::uint8_t* out = framed_.data();
    for (std::size_t b = 0; b < blocks; ++b) {
        *out++ = MaxSubBlockSize;
        std::memcpy(out, codeBytes_.data() + b * MaxSubBlockSize, MaxSubBlockSize);
        out += MaxSubBlockSize;
    }
    stream_->writeBuffer(framed_.data(), out - framed_.data());
    const std::size_t written = blocks * MaxSubBlockSize;
    std::memmove(codeBytes_.data(), codeBytes_.data() + written, codeByteCount_ - written);
    codeByteCount_ -= written;
}

}  // namespace tarvo
