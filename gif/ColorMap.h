#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gif/Format.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Persistent.h"
#include "platform/graphics/Types.h"

namespace tarvo {

// Bits per index for n colours: 0 for none, otherwise the smallest b >= 1 with 2^b >= n.
int bitsForColors(int n);

// The 216 colours of the 6x6x6 cube: entry 36r + 6g + b is (51r, 51g, 51b). The caller owns it.
PalettePtr webPalette();

// A palette cache (an image's or a frame's) taking a palette to own; false when it is the one the cache
// already owns, which stays: the second owner lets go of it without deleting it.
bool adoptPalette(PalettePtr& owned, PalettePtr palette);

class TStream;
class TGIFHeader;
class TGIFSubImage;

// A GIF colour table: up to 256 entries of red, green, blue in file order. The block grows in steps
// (16 entries, then multiples of 32) so that adding colours one by one does not resize it each time.
class TGIFColorMap : public TPersistent {
public:
    static constexpr int MaxColors = MaxTableColors;

    ~TGIFColorMap() override;
    const char* className() const override { return "TGIFColorMap"; }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    bool sorted() const { return sorted_; }
    // count() entries of 3 bytes (red, green, blue); null when the map holds no block.
    const std::uint8_t* entries() const { return entries_.get(); }

    // Empties the map without notifying the owner.
    void clear();
    // Grows to 16 entries, or n rounded up to 32, at most 256; never shrinks.
    void setCapacity(int n);
    // Replaces the entries with n read from the stream; "Premature end of data" leaves the map empty.
    void readEntries(TStream& stream, int n);

    // The entry with the colour's red, green and blue (bits 24-31 ignored): the first one in a sorted
    // map, the last one otherwise; -1 when there is none.
    int indexOf(TColor color) const;
    // Warns "Invalid color index" for an index outside the map and uses entry 0 instead; an empty map
    // then fails with "Color table is empty".
    TColor colorAt(int index);
    int addColor(TColor color);   // "Color table overflow" at 256 entries
    int addUnique(TColor color);  // the index of the colour, added when missing
    void deleteColor(int index);  // "Invalid color index"; pixels are not remapped

    int bitsPerPixel() const;

    void importPalette(const TPalette* palette);
    // n entries of blue, green, red and a reserved byte, as a bitmap's colour table holds them.
    void importColorTable(const std::uint8_t* table, int n);
    // A new palette of count() entries flagged no-collapse, owned by the caller; none for an empty map.
    PalettePtr exportPalette() const;

    // Copies the entries, capacity and sort flag of another colour table, then tells the owner.
    void assign(const TPersistent* source) override;

    // Sorts the entries by decreasing use in the pixels that use this map, remaps those pixels (and the
    // transparent indices of their frames) and drops the entries no pixel uses. A transparent index that no
    // pixel uses keeps one entry, after the used ones, which every such index then points at. A map that no
    // pixel uses at all is only marked sorted. False when nothing was done.
    virtual bool optimize() = 0;
    virtual void reportWarning(int severity, const std::string& message) = 0;

    using UseCounts = std::array<std::int64_t, MaxColors>;
    using IndexTranslation = std::array<std::uint8_t, MaxColors>;
    using IndexSet = std::array<bool, MaxColors>;

protected:
    TGIFColorMap() = default;

    // Adds the uses of every index in the pixels of the frames that use this map, and marks the transparent
    // indices of their graphic controls.
    virtual void countUses(UseCounts& uses, IndexSet& transparentIndices) = 0;
    // Replaces every pixel of those frames, and their transparent indices, through the translation.
    virtual void remapFrames(const IndexTranslation& translation) = 0;
    // Tells the owner that the colours changed, so that cached palettes go.
    virtual void mapChanged() = 0;

    bool optimizeTable();

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* block) const;
    };

    void resizeBlock(int newCapacity);

    std::unique_ptr<std::uint8_t[], FreeDeleter> entries_;
    int count_ = 0;
    int capacity_ = 0;
    bool sorted_ = false;
};

// The global colour table, owned by the header of an image.
class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader& header) : header_(header) {}
    ~TGIFGlobalColorMap() override;
    const char* className() const override { return "TGIFGlobalColorMap"; }

    TGIFHeader& header() const { return header_; }

    bool optimize() override;
    void reportWarning(int severity, const std::string& message) override;

protected:
    void countUses(UseCounts& uses, IndexSet& transparentIndices) override;
    void remapFrames(const IndexTranslation& translation) override;
    void mapChanged() override;

private:
    TGIFHeader& header_;
};

// The local colour table of one frame.
class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFSubImage& subImage) : subImage_(subImage) {}
    ~TGIFLocalColorMap() override;
    const char* className() const override { return "TGIFLocalColorMap"; }

    TGIFSubImage& subImage() const { return subImage_; }

    bool optimize() override;
    void reportWarning(int severity, const std::string& message) override;

protected:
    void countUses(UseCounts& uses, IndexSet& transparentIndices) override;
    void remapFrames(const IndexTranslation& translation) override;
    void mapChanged() override;

private:
    TGIFSubImage& subImage_;
};

}  // namespace tarvo
