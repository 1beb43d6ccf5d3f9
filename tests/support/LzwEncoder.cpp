#include "tests/support/LzwEncoder.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

namespace tarvo::testing {

LzwCodeWriter& LzwCodeWriter::code(unsigned value, int width) {
    if (width < 1 || width > 12) {
        throw std::invalid_argument("LZW code width must be 1 to 12, not " + std::to_string(width));
    }
    if (value >> width != 0) {
        throw std::invalid_argument("LZW code " + std::to_string(value) + " does not fit in " + std::to_string(width) +
                                    " bits");
    }
    for (int bit = 0; bit < width; ++bit) {
        if (bitCount_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if ((value >> bit) & 1U) {
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1U << (bitCount_ % 8)));
        }
        ++bitCount_;
    }
    return *this;
}

namespace {

constexpr unsigned tableSize = 4096;
constexpr int maxCodeWidth = 12;

class Encoder {
public:
    Encoder(int minCodeSize, const LzwOptions& options)
        : options_(options), minCodeSize_(minCodeSize), clearCode_(1U << minCodeSize), endCode_(clearCode_ + 1) {
        startTable();
    }

    std::vector<std::uint8_t> encode(std::span<const std::uint8_t> indices) {
        for (std::uint8_t index : indices) {
            if (index >= clearCode_) {
                throw std::invalid_argument("colour index " + std::to_string(index) +
                                            " does not fit minimum code size " + std::to_string(minCodeSize_));
            }
        }
        if (options_.leadingClear) {
            emitClear();
        }
        if (!indices.empty()) {
            unsigned prefix = indices.front();
            for (std::uint8_t next : indices.subspan(1)) {
                // An entry is used only once the codes are wide enough to hold it. With a minimum
                // code size of 2 or more that always holds; with 1, the entry made at the first code
                // after a clear is number 4 while the decoder still reads 2-bit codes: it widens
                // only when it adds an entry, which it does from the second code on.
                if (auto known = table_.find(key(prefix, next));
                    known != table_.end() && known->second < 1U << width_) {
                    prefix = known->second;
                    continue;
                }
                emitData(prefix);
                learn(prefix, next);
                prefix = next;
            }
            emitData(prefix);
        }
        if (options_.endCode) {
            writer_.code(endCode_, width_);
        }
        return writer_.bytes();
    }

private:
    static unsigned key(unsigned prefix, std::uint8_t next) { return prefix << 8 | next; }

    void startTable() {
        table_.clear();
        nextEntry_ = clearCode_ + 2;
        decoderNextSlot_ = clearCode_ + 2;
        decoderHasPrevious_ = false;
        width_ = minCodeSize_ + 1;
        codesSinceClear_ = 0;
    }

    void emitClear() {
        writer_.code(clearCode_, width_);
        startTable();
    }

    void emitData(unsigned code) {
        writer_.code(code, width_);
        ++codesSinceClear_;
        followDecoderTable();
    }

    // The decoder adds the entry for a code only once the following code tells it the entry's last
    // character, so its table runs one entry behind ours. The width follows the decoder's count:
    // widening on our own count would switch one code before the decoder does.
    void followDecoderTable() {
        if (!decoderHasPrevious_) {
            decoderHasPrevious_ = true;
            return;
        }
        if (decoderNextSlot_ < tableSize) {
            ++decoderNextSlot_;
            if (decoderNextSlot_ >= 1U << width_ && width_ < maxCodeWidth) {
                ++width_;
            }
        }
    }

    void learn(unsigned prefix, std::uint8_t next) {
        if (nextEntry_ < tableSize) {
            // The string may already have an entry that was too wide to use (see encode()); the decoder
            // gives it a second slot all the same, so we count that slot and keep using the first.
            table_.try_emplace(key(prefix, next), nextEntry_);
            ++nextEntry_;
        } else if (options_.onFullTable == LzwOptions::FullTable::clear) {
            emitClear();
            return;
        }
        if (options_.clearEvery != 0 && codesSinceClear_ == options_.clearEvery) {
            emitClear();
        }
    }

    LzwOptions options_;
    int minCodeSize_;
    unsigned clearCode_;
    unsigned endCode_;
    std::unordered_map<unsigned, unsigned> table_;  // (prefix code, next index) -> code
    unsigned nextEntry_ = 0;
    unsigned decoderNextSlot_ = 0;
    bool decoderHasPrevious_ = false;
    int width_ = 0;
    std::size_t codesSinceClear_ = 0;
    LzwCodeWriter writer_;
};

}  // namespace

std::vector<std::uint8_t> lzwEncode(std::span<const std::uint8_t> indices, int minCodeSize, LzwOptions options) {
    if (minCodeSize < 1 || minCodeSize > 8) {
        throw std::invalid_argument("LZW minimum code size must be 1 to 8, not " + std::to_string(minCodeSize));
    }
    return Encoder(minCodeSize, options).encode(indices);
}

std::vector<std::uint8_t> lzwLongestRun(std::uint64_t count, std::uint8_t index, int minCodeSize) {
    if (minCodeSize < 1 || minCodeSize > 8 || index >> minCodeSize != 0) {
        throw std::invalid_argument("colour index " + std::to_string(index) + " does not fit minimum code size " +
                                    std::to_string(minCodeSize));
    }
    const unsigned clearCode = 1U << minCodeSize;
    // The decoder's state: code width, the slot that widens it, the next free slot.
    int width = minCodeSize + 1;
    unsigned widthLimit = 2 * clearCode;
    unsigned nextSlot = clearCode + 2;
    // Slot s, made from the string of slot s - 1 plus one more pixel, holds s - clearCode pixels.
    const auto lengthOf = [clearCode](unsigned code) { return code - clearCode; };

    LzwCodeWriter writer;
    writer.code(clearCode, width);
    if (count > 0) {
        writer.code(index, width);  // no entry is made for the first code after a clear
        std::uint64_t left = count - 1;
        while (left > 0) {
            unsigned code = nextSlot < tableSize ? nextSlot : tableSize - 1;
            if (lengthOf(code) > left) code = left == 1 ? index : static_cast<unsigned>(left) + clearCode;
            writer.code(code, width);
            left -= code == index ? 1 : lengthOf(code);
            if (nextSlot < tableSize) {
                ++nextSlot;
                if (nextSlot >= widthLimit && widthLimit < tableSize) {
                    widthLimit *= 2;
                    ++width;
                }
            }
        }
    }
    writer.code(clearCode + 1, width);
    return writer.bytes();
}

}  // namespace tarvo::testing
