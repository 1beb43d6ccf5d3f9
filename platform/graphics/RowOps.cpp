/*
 * Moves pixels between the bitmap's row layouts by way of plain arrays of colour words. A drawing
 * step reads a row with readRow or readRowAt, may mix it with the target's words in combineRow,
 * and packs the result with writeRow, which asks a TColorMatcher for an index where the format has
 * a colour table. The indexToWord functions go from 8-bit indices to words directly and also serve
 * the readers' pf8bit cases. No function checks a range: columns must lie within the row, and lut
 * must cover each index found there.
 */
#include "platform/graphics/RowOps.h"

#include <cstring>
#include <limits>

namespace tarvo::rowops {

namespace {

// Assembled from single bytes because a 24-bit pixel may start at an odd address and the row may
// end right behind it; a 32-bit load would touch a fourth byte. Bytes 0x10, 0x20, 0x30 give
// 0x00302010.
std::uint32_t wordAt(const std::uint8_t* pixel24) {
    return std::uint32_t{pixel24[0]} | (std::uint32_t{pixel24[1]} << 8) | (std::uint32_t{pixel24[2]} << 16);
}

void putWord24(std::uint8_t* pixel24, std::uint32_t word) {
    pixel24[0] = static_cast<std::uint8_t>(word);
    pixel24[1] = static_cast<std::uint8_t>(word >> 8);
    pixel24[2] = static_cast<std::uint8_t>(word >> 16);
}

// Rows start 4-byte aligned (the buffer comes from calloc, the stride is a multiple of 4), so a 32-bit row
// can be walked as words.
const std::uint32_t* words(const std::uint8_t* row) { return reinterpret_cast<const std::uint32_t*>(row); }
std::uint32_t* words(std::uint8_t* row) { return reinterpret_cast<std::uint32_t*>(row); }

}  // namespace

TColorMatcher::TColorMatcher(const std::uint32_t* words, int count) : words_(words), count_(count) {}

std::uint8_t TColorMatcher::indexOf(std::uint32_t word) {
    // An unused slot holds all ones, so the top byte must be cleared before the comparison below.
    word &= RgbBits;
    // The product wraps at 32 bits and its top 9 bits pick one of the 512 slots, so the shift and
    // the cache size belong together. Word 1 lands in slot 316.
    Slot& slot = cache_[(word * 2654435761u) >> 23];
    if (slot.word != word) {
        // Colours that share a slot push each other out; that costs another search, not a wrong
        // answer.
        slot.word = word;
        slot.index = search(word);
    }
    return slot.index;
}

// The largest distance is 3 * 255 * 255 = 195075, well inside an int. With a table of black and
// white, grey 128 is 49152 from black and 48387 from white, so index 1 wins. An empty table yields
// 0.
std::uint8_t TColorMatcher::search(std::uint32_t word) const {
    const int red = static_cast<int>((word >> 16) & 0xFF);
    const int green = static_cast<int>((word >> 8) & 0xFF);
    const int blue = static_cast<int>(word & 0xFF);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int index = 0; index < count_; ++index) {
        const std::uint32_t entry = words_[index];
        const int dr = static_cast<int>((entry >> 16) & 0xFF) - red;
        const int dg = static_cast<int>((entry >> 8) & 0xFF) - green;
        const int db = static_cast<int>(entry & 0xFF) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so that the lowest index keeps a tie.
        if (distance < bestDistance) {
            best = index;
            bestDistance = distance;
            if (distance == 0) {
                break;
            }
        }
    }
    return static_cast<std::uint8_t>(best);
}

void readRow(const std::uint8_t* row, TPixelFormat format, const std::uint32_t* lut, std::int64_t first, int count,
             std::uint32_t* out) {
    switch (format) {
        case TPixelFormat::pf1bit:
            for (int i = 0; i < count; ++i) {
                out[i] = lut[bitAt(row, first + i) ? 1 : 0];
            }
            break;
        case TPixelFormat::pf8bit: indexToWord(row + first, lut, out, count); break;
        case TPixelFormat::pf24bit: {
            const std::uint8_t* pixel = row + first * 3;
            for (int i = 0; i < count; ++i, pixel += 3) {
                out[i] = wordAt(pixel);
            }
            break;
        }
        case TPixelFormat::pf32bit: {
            // The fourth byte is 0 by contract; whoever wrote something else there through scanLine does not
            // get it copied into other pictures.
            const std::uint32_t* pixel = words(row) + first;
            for (int i = 0; i < count; ++i) {
                out[i] = pixel[i] & RgbBits;
            }
            break;
        }
    }
}

// The columns may repeat, skip or run backwards, so one call can stretch, shrink or mirror a row.
void readRowAt(const std::uint8_t* row, TPixelFormat format, const std::uint32_t* lut, const std::int32_t* columns,
               int count, std::uint32_t* out) {
    switch (format) {
        case TPixelFormat::pf1bit:
            for (int i = 0; i < count; ++i) {
                out[i] = lut[bitAt(row, columns[i]) ? 1 : 0];
            }
            break;
        case TPixelFormat::pf8bit: indexToWordAt(row, columns, lut, out, count); break;
        case TPixelFormat::pf24bit:
            for (int i = 0; i < count; ++i) {
                // Widened before multiplying: a column above 715827882 times 3 would overflow 32
                // bits.
                out[i] = wordAt(row + std::int64_t{columns[i]} * 3);
            }
            break;
        case TPixelFormat::pf32bit: {
            const std::uint32_t* pixels = words(row);
            for (int i = 0; i < count; ++i) {
                out[i] = pixels[columns[i]] & RgbBits;
            }
            break;
        }
    }
}

void writeRow(std::uint8_t* row, TPixelFormat format, std::int64_t first, int count, const std::uint32_t* colors,
              TColorMatcher* matcher, const std::uint8_t* keep) {
    switch (format) {
        case TPixelFormat::pf1bit:
            for (int i = 0; i < count; ++i) {
                if (keep == nullptr || keep[i] == 0) {
                    // Any index other than 0 sets the bit, which fits a table of two colours.
                    setBitAt(row, first + i, matcher->indexOf(colors[i]) != 0);
                }
            }
            break;
        case TPixelFormat::pf8bit: {
            std::uint8_t* pixel = row + first;
            for (int i = 0; i < count; ++i) {
                if (keep == nullptr || keep[i] == 0) {
                    pixel[i] = matcher->indexOf(colors[i]);
                }
            }
            break;
        }
        case TPixelFormat::pf24bit: {
            std::uint8_t* pixel = row + first * 3;
            // The pointer advances for kept pixels too, staying in step with colors and keep.
            for (int i = 0; i < count; ++i, pixel += 3) {
                if (keep == nullptr || keep[i] == 0) {
                    putWord24(pixel, colors[i]);
                }
            }
            break;
        }
        case TPixelFormat::pf32bit: {
            std::uint32_t* pixel = words(row) + first;
            if (keep == nullptr) {
                // Copied whole, fourth byte included, so the words must arrive with that byte
                // clear, as readRow delivers them. The two rows must not overlap.
                std::memcpy(pixel, colors, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
            } else {
                for (int i = 0; i < count; ++i) {
                    if (keep[i] == 0) {
                        pixel[i] = colors[i];
                    }
                }
            }
            break;
        }
    }
}

// The result replaces colors, ready for writeRow. Bitwise operations keep the channels apart, and
// a fourth byte clear in both inputs stays clear. Inverting 0x00102030 against a white target
// gives 0x00EFDFCF.
void combineRow(TCopyMode mode, const std::uint32_t* target, std::uint32_t* colors, int count) {
    switch (mode) {
        case TCopyMode::cmSrcCopy: break;
        case TCopyMode::cmSrcAnd:
            for (int i = 0; i < count; ++i) {
                colors[i] &= target[i];
            }
            break;
        case TCopyMode::cmSrcPaint:
            for (int i = 0; i < count; ++i) {
                colors[i] |= target[i];
            }
            break;
        case TCopyMode::cmSrcInvert:
            for (int i = 0; i < count; ++i) {
                colors[i] ^= target[i];
            }
            break;
    }
}

void copyColorWords(const std::uint32_t* source, std::uint32_t* target, int count) {
    // A plain loop the compiler turns into vector loads, ands and stores.
    for (int i = 0; i < count; ++i) {
        target[i] = source[i] & RgbBits;
    }
}

void indexToWord(const std::uint8_t* source, const std::uint32_t* lut, std::uint32_t* target, int count) {
    int i = 0;
    // Four at a time: independent loads the compiler keeps in flight together.
    for (; i + 4 <= count; i += 4) {
        const std::uint32_t a = lut[source[i]];
        const std::uint32_t b = lut[source[i + 1]];
        const std::uint32_t c = lut[source[i + 2]];
        const std::uint32_t d = lut[source[i + 3]];
        target[i] = a;
        target[i + 1] = b;
        target[i + 2] = c;
        target[i + 3] = d;
    }
    // The up to three pixels left over: with a count of 10, these are pixels 8 and 9.
    for (; i < count; ++i) {
        target[i] = lut[source[i]];
    }
}

void indexToWordAt(const std::uint8_t* source, const std::int32_t* columns, const std::uint32_t* lut,
                   std::uint32_t* target, int count) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const std::uint32_t a = lut[source[columns[i]]];
        const std::uint32_t b = lut[source[columns[i + 1]]];
        const std::uint32_t c = lut[source[columns[i + 2]]];
        const std::uint32_t d = lut[source[columns[i + 3]]];
        target[i] = a;
        target[i + 1] = b;
        target[i + 2] = c;
        target[i + 3] = d;
    }
    for (; i < count; ++i) {
        target[i] = lut[source[columns[i]]];
    }
}

// Works in three stretches so that the middle one can test whole mask bytes. With maskFirst 5 and
// count 20, three pixels go singly, sixteen by two mask bytes, and the last one singly.
void indexToWordMasked(const std::uint8_t* source, const std::uint32_t* lut, std::uint32_t* target, int count,
                       const std::uint8_t* maskRow, std::int64_t maskFirst) {
    int i = 0;
    std::int64_t bit = maskFirst;
    // Up to the next whole mask byte one pixel at a time...
    for (; i < count && (bit & 7) != 0; ++i, ++bit) {
        if (!bitAt(maskRow, bit)) {
            target[i] = lut[source[i]];
        }
    }
    // ...then eight at a time: transparent runs (0xFF) cost one test, opaque runs (0x00) copy straight.
    for (; i + 8 <= count; i += 8, bit += 8) {
        // bit is a multiple of 8 here, so this byte covers exactly the pixels i to i + 7.
        const std::uint8_t byte = maskRow[bit >> 3];
        if (byte == 0xFF) {
            continue;
        }
        if (byte == 0) {
            indexToWord(source + i, lut, target + i, 8);
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            // The highest bit belongs to the leftmost pixel: 0xF0 keeps the first four and writes
            // the last four.
            if ((byte & (0x80u >> k)) == 0) {
                target[i + k] = lut[source[i + k]];
            }
        }
    }
    // Tested bit by bit, so mask bits beyond the last pixel have no influence.
    for (; i < count; ++i, ++bit) {
        if (!bitAt(maskRow, bit)) {
            target[i] = lut[source[i]];
        }
    }
}

}  // namespace tarvo::rowops
