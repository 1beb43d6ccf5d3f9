/*
 * Stores a GIF colour table as packed red, green, blue triples and edits, converts and optimizes
 * it. The base class owns the block and does the sorting, while the global and local classes
 * decide which frames' pixels refer to the map and whose cached palette a change resets. Adding,
 * deleting and importing colours end in mapChanged(), but clear() and readEntries() leave the
 * owner untold. Optimizing counts uses, ranks the entries, remaps pixels and transparent indices,
 * and only then moves the entries and lowers the count.
 */
#include "gif/ColorMap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"

namespace tarvo {

int bitsForColors(int n) {
    if (n <= 0) return 0;
    // Starts at 1, so a single colour still takes one bit. For n = 5 the loop passes 2 and 4 and
    // stops at 8, giving 3.
    int bits = 1;
    while ((1 << bits) < n) ++bits;
    return bits;
}

bool adoptPalette(PalettePtr& owned, PalettePtr palette) {
    // Both pointers hold the same object here, so the parameter must let go of it; otherwise its
    // destructor would delete the palette that the cache still owns. Two null pointers also count
    // as the same and give false.
    if (palette.get() == owned.get()) {
        static_cast<void>(palette.release());
        return false;
    }
    owned = std::move(palette);
    return true;
}

PalettePtr webPalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    // Blue varies fastest and red slowest. The largest component is 51 * 5 = 255, so the casts to
    // a byte lose nothing.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                   static_cast<std::uint8_t>(51 * b), 0});
    return std::make_unique<TPalette>(std::move(entries));
}

// The block comes from realloc, so it has to go back through free and not delete[].
void TGIFColorMap::FreeDeleter::operator()(std::uint8_t* block) const { std::free(block); }

TGIFColorMap::~TGIFColorMap() = default;

void TGIFColorMap::clear() {
    entries_.reset();
    count_ = 0;
    capacity_ = 0;
    sorted_ = false;
}

void TGIFColorMap::resizeBlock(int newCapacity) {
    // On a null entries_ realloc acts as malloc, which covers the first growth. When it fails the
    // old block is still valid and still owned, so the throw leaves the map unchanged.
    auto* block = static_cast<std::uint8_t*>(std::realloc(entries_.get(), static_cast<std::size_t>(newCapacity) * 3));
    if (!block) throw EOutOfMemory();
    // After a successful realloc the old pointer is no longer valid, so it is released without
    // being freed before the new one is taken.
    static_cast<void>(entries_.release());
    entries_.reset(block);
    capacity_ = newCapacity;
}

void TGIFColorMap::setCapacity(int n) {
    if (n < capacity_) return;
    // Adding the 17th colour gives (17 + 31) / 32 * 32 = 32 entries, and adding the 33rd gives 64.
    const int steps = n <= 16 ? 16 : (n + 31) / 32 * 32;
    resizeBlock(std::min(steps, MaxColors));
}

void TGIFColorMap::readEntries(TStream& stream, int n) {
    clear();
    // clear() has set the capacity to 0, so this allocates a block even for n = 0, which gets 16
    // entries.
    setCapacity(n);
    readExact(stream, entries_.get(), std::int64_t(n) * 3);
    // Set only once the read has succeeded, so an exception from it leaves a map that has capacity
    // but counts no entries.
    count_ = n;
}

int TGIFColorMap::indexOf(TColor color) const {
    const std::uint8_t red = redOf(color), green = greenOf(color), blue = blueOf(color);
    auto matches = [&](int i) {
        const std::uint8_t* entry = entries_.get() + 3 * i;
        return entry[0] == red && entry[1] == green && entry[2] == blue;
    };
    if (sorted_) {
        // Most used colours come first in a sorted map.
        for (int i = 0; i < count_; ++i)
            if (matches(i)) return i;
    } else {
        // Searching from the end finds the most recently added of several equal entries.
        for (int i = count_ - 1; i >= 0; --i)
            if (matches(i)) return i;
    }
    return -1;
}

TColor TGIFColorMap::colorAt(int index) {
    if (index < 0 || index >= count_) {
        // The warning goes out before the empty check, so an empty map both warns and raises.
        // Otherwise entry 0 exists and can stand in.
        reportWarning(1, msg::InvalidColorIndex);
        if (count_ == 0) raiseGIFError(msg::ColorTableEmpty);
        index = 0;
    }
    const std::uint8_t* entry = entries_.get() + 3 * index;
    return rgb(entry[0], entry[1], entry[2]);
}

int TGIFColorMap::addColor(TColor color) {
    if (count_ >= MaxColors) raiseGIFError(msg::ColorTableOverflow);
    // The check above keeps count_ + 1 within MaxColors, so the capped capacity always has room
    // for the new entry.
    if (count_ >= capacity_) setCapacity(count_ + 1);
    std::uint8_t* entry = entries_.get() + 3 * count_;
    entry[0] = redOf(color);
    entry[1] = greenOf(color);
    entry[2] = blueOf(color);
    ++count_;
    // The new colour sits at the end whatever its use, so the order by use no longer holds and
    // indexOf() goes back to searching from the end.
    sorted_ = false;
    mapChanged();
    return count_ - 1;
}

int TGIFColorMap::addUnique(TColor color) {
    const int index = indexOf(color);
    return index >= 0 ? index : addColor(color);
}

void TGIFColorMap::deleteColor(int index) {
    if (index < 0 || index >= count_) raiseGIFError(msg::InvalidColorIndex);
    std::uint8_t* entry = entries_.get() + 3 * index;
    // The ranges overlap, hence memmove. Deleting index 1 of 4 moves 2 entries, or 6 bytes;
    // deleting the last one moves none.
    std::memmove(entry, entry + 3, static_cast<std::size_t>(count_ - index - 1) * 3);
    --count_;
    sorted_ = false;
    mapChanged();
}

int TGIFColorMap::bitsPerPixel() const { return bitsForColors(count_); }

void TGIFColorMap::importPalette(const TPalette* palette) {
    clear();
    const int n = palette ? std::min(palette->entryCount(), MaxColors) : 0;
    if (n == 0) return;
    setCapacity(n);
    for (int i = 0; i < n; ++i) {
        const TPaletteEntry& source = palette->entries()[static_cast<std::size_t>(i)];
        std::uint8_t* entry = entries_.get() + 3 * i;
        entry[0] = source.red;
        entry[1] = source.green;
        entry[2] = source.blue;
    }
    count_ = n;
    mapChanged();
}

void TGIFColorMap::importColorTable(const std::uint8_t* table, int n) {
    clear();
    n = std::min(n, MaxColors);
    if (n <= 0) return;
    setCapacity(n);
    for (int i = 0; i < n; ++i) {
        // The table must hold 4 bytes for each of the n entries left after the cap. Its byte order
        // is the reverse of the map's, so source[2] goes first.
        const std::uint8_t* source = table + 4 * i;  // blue, green, red, reserved
        std::uint8_t* entry = entries_.get() + 3 * i;
        entry[0] = source[2];
        entry[1] = source[1];
        entry[2] = source[0];
    }
    count_ = n;
    mapChanged();
}

PalettePtr TGIFColorMap::exportPalette() const {
    if (count_ == 0) return nullptr;
    std::vector<TPaletteEntry> palette(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        const std::uint8_t* entry = entries_.get() + 3 * i;
        palette[static_cast<std::size_t>(i)] = {entry[0], entry[1], entry[2], PaletteEntryNoCollapse};
    }
    return std::make_unique<TPalette>(std::move(palette));
}

bool TGIFColorMap::optimizeTable() {
    // With one entry or none there is nothing to reorder or drop, and the sort flag stays as it
    // was.
    if (count_ <= 1) return false;
    sorted_ = true;

    UseCounts uses{};
    IndexSet transparentIndices{};
    countUses(uses, transparentIndices);
    // Without a pixel that uses the table there is nothing to tell which colours matter: it stays whole.
    if (std::none_of(uses.begin(), uses.begin() + count_, [](std::int64_t use) { return use > 0; })) return true;

    // A transparent index that no pixel uses still has to stay inside the table, or the frame could not be
    // written: the first such entry stays, after the used ones, and takes every such index.
    int spare = -1;
    // Only the first unused transparent entry becomes the spare; used transparent entries are kept
    // by their own count.
    for (int i = 0; i < count_ && spare < 0; ++i)
        if (transparentIndices[static_cast<std::size_t>(i)] && uses[static_cast<std::size_t>(i)] == 0) spare = i;
    // Used entries rank by their count, the spare ranks 0 behind them all, and entries to be
    // dropped rank -1. With uses 5, 0, 9, 0 and transparent index 3, the ranks are 5, -1, 9, 0 and
    // the order becomes 2, 0, 3, 1, of which three are kept.
    auto rank = [&](int index) -> std::int64_t {
        const std::int64_t use = uses[static_cast<std::size_t>(index)];
        return use > 0 ? use : (index == spare ? 0 : -1);
    };

    std::vector<int> order(static_cast<std::size_t>(count_));  // order[newIndex] = oldIndex
    for (int i = 0; i < count_; ++i) order[static_cast<std::size_t>(i)] = i;
    // Stability keeps entries of equal use in their old order, so a table that is already sorted
    // yields the identity and takes the early return below.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) > rank(b); });
    int keptCount = 0;
    while (keptCount < count_ && rank(order[static_cast<std::size_t>(keptCount)]) >= 0) ++keptCount;

    bool inPlace = keptCount == count_;
    for (int i = 0; i < count_; ++i) inPlace = inPlace && order[static_cast<std::size_t>(i)] == i;
    if (inPlace) return true;

    // Indices beyond the table have no entry to move with; they keep their value. A dropped entry is used by
    // no pixel, and only a transparent index can point at it: it follows the spare entry.
    IndexTranslation translation;
    for (int i = 0; i < MaxColors; ++i) translation[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < count_; ++i) {
        const int old = order[static_cast<std::size_t>(i)];
        // At least one entry is used, so keptCount - 1 is never negative; when there is a spare,
        // it sits at that position. In the example above, old indices 2, 0 and 3 become 0, 1 and
        // 2, and dropped index 1 also becomes 2.
        const int kept = i < keptCount ? i : keptCount - 1;
        translation[static_cast<std::size_t>(old)] = static_cast<std::uint8_t>(kept);
    }
    remapFrames(translation);

    // The entries are gathered in a separate buffer because writing them straight into the block
    // would overwrite colours that are still to be moved.
    std::vector<std::uint8_t> moved(static_cast<std::size_t>(keptCount) * 3);
    for (int i = 0; i < keptCount; ++i)
        std::memcpy(&moved[static_cast<std::size_t>(i) * 3], entries_.get() + 3 * order[static_cast<std::size_t>(i)],
                    3);
    std::memcpy(entries_.get(), moved.data(), moved.size());
    count_ = keptCount;
    mapChanged();
    return true;
}

namespace {
// Every graphic control of the frame that makes it transparent: the reader takes transparency from each.
template <typename Frame, typename Visit>
void forEachTransparentControl(Frame& frame, Visit&& visit) {
    auto& extensions = frame.extensions();
    for (TGIFExtension& extension : extensions)
        if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(&extension))
            if (control->transparent()) visit(*control);
}

void countFrameUses(const TGIFSubImage& frame, TGIFColorMap::UseCounts& uses,
                    TGIFColorMap::IndexSet& transparentIndices) {
    // Transparent indices are collected before the pixel check, so a frame without pixel data
    // still has its own marked.
    forEachTransparentControl(frame, [&](const TGIFGraphicControlExtension& control) {
        transparentIndices[control.transparentIndex()] = true;
    });
    const std::uint8_t* pixels = frame.pixels();
    if (!pixels) return;
    // A pixel is one byte, so it always falls inside the 256 counters, even when it lies beyond
    // the table's count.
    for (std::int64_t i = 0; i < frame.pixelCount(); ++i) ++uses[pixels[i]];
}

void remapFramePixels(TGIFSubImage& frame, const TGIFColorMap::IndexTranslation& translation) {
    if (std::uint8_t* pixels = frame.pixels())
        for (std::int64_t i = 0; i < frame.pixelCount(); ++i) pixels[i] = translation[pixels[i]];
    // The transparent colour moves with its entry. The table still has its old count here, so the new
    // position of every entry passes the setter's range check. An index beyond the table has no entry to
    // follow and stays: the setter would otherwise replace it by 0, the most used colour after sorting.
    const int colors = frame.activeColorMap().count();
    forEachTransparentControl(frame, [&](TGIFGraphicControlExtension& control) {
        const std::uint8_t index = control.transparentIndex();
        if (index < colors) control.setTransparentIndex(translation[index]);
    });
}
}  // namespace

// --- the global colour table

TGIFGlobalColorMap::~TGIFGlobalColorMap() {
    // The notification has to come from this destructor, because by the time the base destructor
    // runs the override of mapChanged() is gone. It goes through header_, so the header must still
    // be usable when the map is destroyed.
    clear();
    mapChanged();
}

bool TGIFGlobalColorMap::optimize() {
    TGIFImage* image = header_.gifImage();
    // countUses() and remapFrames() use the image without a null check and rely on this one.
    if (!image || image->frames().count() == 0) return false;
    return optimizeTable();
}

void TGIFGlobalColorMap::reportWarning(int severity, const std::string& message) {
    if (TGIFImage* image = header_.gifImage()) image->reportWarning(*this, severity, message);
}

void TGIFGlobalColorMap::countUses(UseCounts& uses, IndexSet& transparentIndices) {
    TGIFImage* image = header_.gifImage();
    for (TGIFSubImage& frame : image->frames()) {
        // Compares addresses: a frame whose active map is another table has indices that mean
        // other colours, so it must be neither counted here nor remapped below.
        if (&frame.activeColorMap() == this) countFrameUses(frame, uses, transparentIndices);
    }
}

void TGIFGlobalColorMap::remapFrames(const IndexTranslation& translation) {
    TGIFImage* image = header_.gifImage();
    for (TGIFSubImage& frame : image->frames()) {
        if (&frame.activeColorMap() == this) remapFramePixels(frame, translation);
    }
}

void TGIFGlobalColorMap::mapChanged() {
    if (TGIFImage* image = header_.gifImage()) image->setPalette(nullptr);
}

// --- the local colour table of a frame

TGIFLocalColorMap::~TGIFLocalColorMap() {
    // As with the global map, the owner is told from here while the override still exists, so the
    // frame must still accept setLocalPalette().
    clear();
    mapChanged();
}

bool TGIFLocalColorMap::optimize() { return optimizeTable(); }

void TGIFLocalColorMap::reportWarning(int severity, const std::string& message) {
    if (TGIFImage* image = subImage_.gifImage()) image->reportWarning(*this, severity, message);
}

void TGIFLocalColorMap::countUses(UseCounts& uses, IndexSet& transparentIndices) {
    // Only the frame that holds this map is looked at, so no test of the active map is needed.
    countFrameUses(subImage_, uses, transparentIndices);
}

void TGIFLocalColorMap::remapFrames(const IndexTranslation& translation) { remapFramePixels(subImage_, translation); }

void TGIFLocalColorMap::mapChanged() { subImage_.setLocalPalette(nullptr); }

}  // namespace tarvo
