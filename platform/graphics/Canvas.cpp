#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/RowOps.h"

namespace tarvo {

namespace {

// Every canvas's handle, on whichever thread it was made.
struct HandleRegistry {
    std::mutex mutex;
    std::unordered_map<TDeviceContext, TObjectType> live;
    TDeviceContext last = 0;
};

HandleRegistry& handleRegistry() {
    // Never destroyed: a canvas kept by a static object is released during exit, possibly after the
    // function statics are gone.
    alignas(HandleRegistry) static unsigned char storage[sizeof(HandleRegistry)];
    static HandleRegistry* const registry = ::new (static_cast<void*>(storage)) HandleRegistry();
    return *registry;
}

TDeviceContext registerHandle(TObjectType type) {
    HandleRegistry& registry = handleRegistry();
    const std::lock_guard lock(registry.mutex);
    // 0 is "no handle"; after a wrap the numbers still in use are skipped.
    do {
        ++registry.last;
    } while (registry.last == 0 || registry.live.contains(registry.last));
    registry.live.emplace(registry.last, type);
    return registry.last;
}

void releaseHandle(TDeviceContext handle) {
    HandleRegistry& registry = handleRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.live.erase(handle);
}

// Rectangles in 64 bits: the width of an int32 rectangle need not fit an int32.
struct Area {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

std::int64_t widthOf(const TRect& rect) { return std::int64_t{rect.right} - rect.left; }
std::int64_t heightOf(const TRect& rect) { return std::int64_t{rect.bottom} - rect.top; }

// The part of rect that may be drawn: inside the bitmap and the clip rectangle.
Area visibleArea(const TBitmap& target, const TRect& clip, const TRect& rect) {
    if (rect.isEmpty()) {
        return {};
    }
    return {std::max<std::int64_t>({0, clip.left, rect.left}), std::max<std::int64_t>({0, clip.top, rect.top}),
            std::min<std::int64_t>({target.width(), clip.right, rect.right}),
            std::min<std::int64_t>({target.height(), clip.bottom, rect.bottom})};
}

__extension__ using Wide = __int128;

// Which source pixel each visible target pixel of one axis shows. The target extent [start, start + size)
// shows the source extent [sourceStart, sourceStart + sourceSize); target pixel start + d shows source pixel
// sourceStart + floor((2d + 1) * sourceSize / (2 * size)): the source pixel under the target pixel's centre,
// which repeats every source pixel exactly k times in a k-fold enlargement. The mapping depends on the
// whole rectangles only, so clipping never moves a pixel. Target pixels whose source pixel lies outside the
// source bitmap (or, drawing masked, whose mask pixel lies outside the mask) are not drawn; as the mapping
// never decreases, the drawn ones are one run.
//
// At unit scale (size == sourceSize) target pixel start + d shows source pixel sourceStart + d: the run is
// worked out from its ends and no per-pixel table is made, so that copying a small part of a large bitmap
// costs that part only.
struct Axis {
    std::int64_t first = 0;            // first drawn target pixel
    std::int64_t count = 0;            // drawn target pixels
    bool unitScale = false;            // source pixels follow one another
    std::int32_t sourceFirst = 0;      // unit scale: the source pixel of the first drawn one
    std::int32_t maskFirst = 0;        // unit scale, drawing masked: its mask pixel
    std::vector<std::int32_t> source;  // other scales: the source pixel of each drawn one
    std::vector<std::int32_t> mask;    // other scales, drawing masked: their mask pixels

    bool empty() const { return count == 0; }
    std::int32_t sourceAt(std::size_t i) const {
        return unitScale ? static_cast<std::int32_t>(sourceFirst + static_cast<std::int64_t>(i)) : source[i];
    }
    std::int32_t maskAt(std::size_t i) const {
        return unitScale ? static_cast<std::int32_t>(maskFirst + static_cast<std::int64_t>(i)) : mask[i];
    }
};

Axis mapAxis(std::int64_t visibleFirst, std::int64_t visibleEnd, std::int64_t start, std::int64_t size,
             std::int64_t sourceStart, std::int64_t sourceSize, std::int64_t sourceLimit, bool masked,
             std::int64_t maskStart, std::int64_t maskLimit) {
    Axis axis;
    axis.unitScale = size == sourceSize;
    // Offsets that stay inside the source (and the mask): [lowest, highest).
    std::int64_t lowest = -sourceStart;
    std::int64_t highest = sourceLimit - sourceStart;
    if (masked) {
        lowest = std::max(lowest, -maskStart);
        highest = std::min(highest, maskLimit - maskStart);
    }
    if (axis.unitScale) {
        // Offset d = target - start.
        const std::int64_t first = std::max(visibleFirst, start + lowest);
        const std::int64_t end = std::min(visibleEnd, start + highest);
        axis.first = first;
        axis.count = std::max<std::int64_t>(0, end - first);
        axis.sourceFirst = static_cast<std::int32_t>(sourceStart + (first - start));
        axis.maskFirst = masked ? static_cast<std::int32_t>(maskStart + (first - start)) : 0;
        return axis;
    }
    // The first offset exactly in 128 bits (the product may pass 64), then whole and remainder steps.
    const std::int64_t denominator = 2 * size;
    const Wide numerator = Wide{2 * (visibleFirst - start) + 1} * sourceSize;
    auto offset = static_cast<std::int64_t>(numerator / denominator);
    auto remainder = static_cast<std::int64_t>(numerator % denominator);
    const std::int64_t stepWhole = (2 * sourceSize) / denominator;
    const std::int64_t stepPart = (2 * sourceSize) % denominator;

    axis.first = visibleEnd;
    for (std::int64_t target = visibleFirst; target < visibleEnd; ++target) {
        if (offset >= highest) {
            break;
        }
        if (offset >= lowest) {
            if (axis.source.empty()) {
                axis.first = target;
            }
            axis.source.push_back(static_cast<std::int32_t>(sourceStart + offset));
            if (masked) {
                axis.mask.push_back(static_cast<std::int32_t>(maskStart + offset));
            }
        }
        offset += stepWhole;
        remainder += stepPart;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++offset;
        }
    }
    axis.count = static_cast<std::int64_t>(axis.source.size());
    return axis;
}

std::uint32_t* wordRow(TBitmap& bitmap, std::int64_t y) {
    return reinterpret_cast<std::uint32_t*>(bitmap.scanLine(static_cast<int>(y)));
}

// The whole of stretchBitmap and maskedStretchBitmap. Answers whether a pixel was drawn.
bool drawStretched(TBitmap& target, const TRect& clip, const TRect& rect, const TBitmap& source,
                   const TRect& sourceRect, TCopyMode mode, const TBitmap* mask, int maskX, int maskY) {
    if (sourceRect.isEmpty()) {
        return false;
    }
    const Area visible = visibleArea(target, clip, rect);
    if (visible.empty()) {
        return false;
    }
    const bool masked = mask != nullptr;
    const Axis columns = mapAxis(visible.left, visible.right, rect.left, widthOf(rect), sourceRect.left,
                                 widthOf(sourceRect), source.width(), masked, maskX, masked ? mask->width() : 0);
    if (columns.empty()) {
        return false;
    }
    const Axis rows = mapAxis(visible.top, visible.bottom, rect.top, heightOf(rect), sourceRect.top,
                              heightOf(sourceRect), source.height(), masked, maskY, masked ? mask->height() : 0);
    if (rows.empty()) {
        return false;
    }

    // A bitmap drawn onto itself would read rows this call has already written: work from a copy.
    std::unique_ptr<TBitmap> sourceCopy;
    const TBitmap* from = &source;
    if (from == &target) {
        sourceCopy = std::make_unique<TBitmap>();
        sourceCopy->assign(&source);
        from = sourceCopy.get();
    }
    std::unique_ptr<TBitmap> maskCopy;
    if (masked && mask == &target) {
        maskCopy = std::make_unique<TBitmap>();
        maskCopy->assign(mask);
        mask = maskCopy.get();
    }

    const TPixelFormat sourceFormat = from->pixelFormat();
    const TPixelFormat targetFormat = target.pixelFormat();
    const std::uint32_t* lut = from->colorWords();
    const int count = static_cast<int>(columns.count);
    const std::int32_t* sourceColumns = columns.source.data();  // other scales only
    const std::int32_t* maskColumns = columns.mask.data();      // other scales only
    const std::int64_t x0 = columns.first;
    const bool unitX = columns.unitScale;
    const auto rowCount = static_cast<std::size_t>(rows.count);
    auto targetRow = [&](std::size_t row) {
        return target.scanLine(static_cast<int>(rows.first + static_cast<std::int64_t>(row)));
    };

    // Frame drawing: 8-bit pictures onto 32-bit surfaces.
    if (sourceFormat == TPixelFormat::pf8bit && targetFormat == TPixelFormat::pf32bit && mode == TCopyMode::cmSrcCopy) {
        for (std::size_t row = 0; row < rowCount; ++row) {
            const std::uint8_t* in = from->scanLine(rows.sourceAt(row));
            std::uint32_t* out = reinterpret_cast<std::uint32_t*>(targetRow(row)) + x0;
            if (!masked) {
                if (unitX) {
                    rowops::indexToWord(in + columns.sourceFirst, lut, out, count);
                } else {
                    rowops::indexToWordAt(in, sourceColumns, lut, out, count);
                }
                continue;
            }
            const std::uint8_t* maskRow = mask->scanLine(rows.maskAt(row));
            if (unitX) {
                rowops::indexToWordMasked(in + columns.sourceFirst, lut, out, count, maskRow, columns.maskFirst);
            } else {
                for (int i = 0; i < count; ++i) {
                    if (!rowops::bitAt(maskRow, maskColumns[i])) {
                        out[i] = lut[in[sourceColumns[i]]];
                    }
                }
            }
        }
        return true;
    }

    // Composing: 32-bit surfaces onto one another, plainly, in one pass.
    if (sourceFormat == TPixelFormat::pf32bit && targetFormat == TPixelFormat::pf32bit &&
        mode == TCopyMode::cmSrcCopy && !masked) {
        for (std::size_t row = 0; row < rowCount; ++row) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(from->scanLine(rows.sourceAt(row)));
            std::uint32_t* out = reinterpret_cast<std::uint32_t*>(targetRow(row)) + x0;
            if (unitX) {
                rowops::copyColorWords(in + columns.sourceFirst, out, count);
            } else {
                for (int i = 0; i < count; ++i) {
                    out[i] = in[sourceColumns[i]] & rowops::RgbBits;
                }
            }
        }
        return true;
    }

    // Indexed onto indexed with the same colours: the indices themselves, so that equal colours at
    // different indices stay apart.
    const bool indexed = targetFormat == TPixelFormat::pf1bit || targetFormat == TPixelFormat::pf8bit;
    if (indexed && sourceFormat == targetFormat && mode == TCopyMode::cmSrcCopy &&
        from->colorTable().size() == target.colorTable().size() &&
        std::equal(lut, lut + from->colorTable().size(), target.colorWords())) {
        for (std::size_t row = 0; row < rowCount; ++row) {
            const std::uint8_t* in = from->scanLine(rows.sourceAt(row));
            std::uint8_t* out = targetRow(row);
            const std::uint8_t* maskRow = masked ? mask->scanLine(rows.maskAt(row)) : nullptr;
            for (int i = 0; i < count; ++i) {
                const auto column = static_cast<std::size_t>(i);
                if (maskRow != nullptr && rowops::bitAt(maskRow, columns.maskAt(column))) {
                    continue;
                }
                if (targetFormat == TPixelFormat::pf8bit) {
                    out[x0 + i] = in[columns.sourceAt(column)];
                } else {
                    rowops::setBitAt(out, x0 + i, rowops::bitAt(in, columns.sourceAt(column)));
                }
            }
        }
        return true;
    }

    // Everything else by rows of colour words: read, combine with the target, write (indexed targets
    // through the nearest colour of their table).
    std::vector<std::uint32_t> colors(static_cast<std::size_t>(count));
    std::vector<std::uint32_t> below(mode == TCopyMode::cmSrcCopy ? 0 : static_cast<std::size_t>(count));
    std::vector<std::uint8_t> keep(masked ? static_cast<std::size_t>(count) : 0);
    std::optional<rowops::TColorMatcher> matcher;
    if (indexed) {
        matcher.emplace(target.colorWords(), static_cast<int>(target.colorTable().size()));
    }
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::uint8_t* in = from->scanLine(rows.sourceAt(row));
        std::uint8_t* out = targetRow(row);
        if (unitX) {
            rowops::readRow(in, sourceFormat, lut, columns.sourceFirst, count, colors.data());
        } else {
            rowops::readRowAt(in, sourceFormat, lut, sourceColumns, count, colors.data());
        }
        if (mode != TCopyMode::cmSrcCopy) {
            rowops::readRow(out, targetFormat, target.colorWords(), x0, count, below.data());
            rowops::combineRow(mode, below.data(), colors.data(), count);
        }
        if (masked) {
            const std::uint8_t* maskRow = mask->scanLine(rows.maskAt(row));
            for (int i = 0; i < count; ++i) {
                const auto column = static_cast<std::size_t>(i);
                keep[column] = rowops::bitAt(maskRow, columns.maskAt(column)) ? 1 : 0;
            }
        }
        rowops::writeRow(out, targetFormat, x0, count, colors.data(), matcher ? &*matcher : nullptr,
                         masked ? keep.data() : nullptr);
    }
    return true;
}

std::int32_t clampedSum(std::int32_t start, int size) {
    const std::int64_t end = std::int64_t{start} + size;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(end, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Made while the program starts, so that counting palettes alive never sees it appear in the middle.
[[maybe_unused]] const TPalette* const defaultPaletteMadeEarly = defaultPalette();

}  // namespace

TObjectType objectTypeOf(TDeviceContext handle) {
    HandleRegistry& registry = handleRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.live.find(handle);
    return found == registry.live.end() ? TObjectType::otNone : found->second;
}

TCanvas::TCanvas(TBitmap& target, TCanvasKind kind)
    : target_(target),
      kind_(kind),
      handle_(registerHandle(kind == TCanvasKind::ckWindow ? TObjectType::otDC : TObjectType::otMemDC)) {}

TCanvas::~TCanvas() { releaseHandle(handle_); }

void TCanvas::setClipRect(const TRect& rect) {
    clipped_ = true;
    clipRect_ = rect;
}

void TCanvas::clearClipRect() { clipped_ = false; }

TRect TCanvas::clipRect() const { return clipped_ ? clipRect_ : TRect{0, 0, target_.width(), target_.height()}; }

void TCanvas::fillRect(const TRect& rect) {
    const Area area = visibleArea(target_, clipRect(), rect);
    if (area.empty()) {
        return;
    }
    const std::uint32_t word = rowops::wordOf(brushColor);
    const TPixelFormat format = target_.pixelFormat();
    const auto count = static_cast<std::size_t>(area.right - area.left);
    std::uint8_t index = 0;
    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf8bit) {
        rowops::TColorMatcher matcher(target_.colorWords(), static_cast<int>(target_.colorTable().size()));
        index = matcher.indexOf(word);
    }
    for (std::int64_t y = area.top; y < area.bottom; ++y) {
        std::uint8_t* row = target_.scanLine(static_cast<int>(y));
        switch (format) {
            case TPixelFormat::pf1bit:
                for (std::int64_t x = area.left; x < area.right; ++x) {
                    rowops::setBitAt(row, x, index != 0);
                }
                break;
            case TPixelFormat::pf8bit: std::memset(row + area.left, index, count); break;
            case TPixelFormat::pf24bit:
                for (std::int64_t x = area.left; x < area.right; ++x) {
                    row[x * 3] = static_cast<std::uint8_t>(word);
                    row[x * 3 + 1] = static_cast<std::uint8_t>(word >> 8);
                    row[x * 3 + 2] = static_cast<std::uint8_t>(word >> 16);
                }
                break;
            case TPixelFormat::pf32bit: std::fill_n(wordRow(target_, y) + area.left, count, word); break;
        }
    }
    drawn();
}

// Raised once for the whole stretchDraw: when the rectangle is visible, or when the graphic drew anywhere
// through this canvas. A graphic that paints the target's rows itself is covered by the first.
void TCanvas::stretchDraw(const TRect& rect, TGraphic& graphic) {
    const bool outermost = nesting_ == 0;
    if (outermost) {
        drawnWhileNested_ = false;
    }
    ++nesting_;
    try {
        graphic.draw(*this, rect);
    } catch (...) {
        --nesting_;
        throw;
    }
    --nesting_;
    if (!visibleArea(target_, clipRect(), rect).empty()) {
        drawnWhileNested_ = true;
    }
    if (outermost && drawnWhileNested_) {
        drawnWhileNested_ = false;
        changed();
    }
}

void TCanvas::draw(int x, int y, TGraphic& graphic) {
    stretchDraw(TRect{x, y, clampedSum(x, graphic.width()), clampedSum(y, graphic.height())}, graphic);
}

void TCanvas::copyRect(const TRect& rect, TCanvas& source, const TRect& sourceRect) {
    stretchBitmap(rect, source.target(), sourceRect);
}

void TCanvas::stretchBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect) {
    if (drawStretched(target_, clipRect(), rect, source, sourceRect, copyMode, nullptr, 0, 0)) {
        drawn();
    }
}

void TCanvas::maskedStretchBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect,
                                  const TBitmap& mask, int maskX, int maskY) {
    if (drawStretched(target_, clipRect(), rect, source, sourceRect, TCopyMode::cmSrcCopy, &mask, maskX, maskY)) {
        drawn();
    }
}

const TPalette* TCanvas::selectPalette(const TPalette* palette, bool /*forceBackground*/) {
    const TPalette* previous = selectedPalette_;
    selectedPalette_ = palette;
    return previous;
}

// Only an 8-bit target has a palette to realise into; a 1-bit target's two colours are a mask's, not a
// picture's.
int TCanvas::realizePalette() {
    if (selectedPalette_ == nullptr || target_.pixelFormat() != TPixelFormat::pf8bit) {
        return 0;
    }
    std::vector<TPaletteEntry> table = target_.colorTable();
    const std::vector<TPaletteEntry>& entries = selectedPalette_->entries();
    int changedEntries = 0;
    for (std::size_t index = 0; index < std::min(table.size(), entries.size()); ++index) {
        const TPaletteEntry wanted{entries[index].red, entries[index].green, entries[index].blue, 0};
        if (rowops::wordOf(table[index]) != rowops::wordOf(wanted)) {
            table[index] = wanted;
            ++changedEntries;
        }
    }
    if (changedEntries > 0) {
        target_.setColorTable(table);
    }
    return changedEntries;
}

void TCanvas::changed() {
    if (onChange) {
        onChange(*this);
    }
}

void TCanvas::drawn() {
    if (nesting_ > 0) {
        drawnWhileNested_ = true;
    } else {
        changed();
    }
}

const TPalette* defaultPalette() {
    // Never destroyed, like the system's stock object: callers keep the pointer for the program's life.
    alignas(TPalette) static unsigned char storage[sizeof(TPalette)];
    static const TPalette* const palette = ::new (static_cast<void*>(storage))
        TPalette(std::vector<TPaletteEntry>(rowops::SystemColors.begin(), rowops::SystemColors.end()));
    return palette;
}

}  // namespace tarvo
