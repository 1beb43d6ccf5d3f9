#pragma once

// What the pixels of a frame become that need not be drawn: inside a frame's area a pixel that already
// shows what it must may keep its colour or become the transparent index. Either is right; which one makes
// the shorter LZW data depends on the pixels around it, so each way of choosing is a candidate that the
// optimiser measures.

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/make/ScreenStates.h"

namespace tarvo {

// What a frame must show in its area, read row by row where it lies (a screen, the frame itself): a plan
// copies none of it.
class FramePlan {
public:
    explicit FramePlan(const TRect& area) : area_(area) {}
    virtual ~FramePlan() = default;

    const TRect& area() const { return area_; }
    std::size_t pixelCount() const { return std::size_t(area_.width()) * std::size_t(area_.height()); }
    // Row y of the area, area().width() pixels: in `wanted` the pixel shown after the frame, a colour or
    // ClearPixel where it must stay clear; in `unchanged` 1 where what lies beneath the frame already shows
    // it. A wanted clear pixel always is.
    virtual void readRow(int y, ScreenPixel* wanted, std::uint8_t* unchanged) const = 0;

private:
    TRect area_;
};

// A frame's pixels as indices into colours of its own: index i shows colours[i], and the index after the
// last colour is transparent.
struct CodedFrame {
    std::vector<ScreenPixel> colors;
    std::vector<std::uint8_t> indices;
    bool transparent = false;

    int transparentIndex() const { return static_cast<int>(colors.size()); }
    int valueCount() const { return static_cast<int>(colors.size()) + (transparent ? 1 : 0); }
};

enum class UnchangedFill {
    opaque,           // they keep their colour; only pixels that must stay clear are transparent
    transparent,      // all of them are transparent
    continueStrings,  // pixel by pixel, the value that continues the string an LZW encoder is matching
    longestStrings,   // the values that make each string an LZW encoder matches as long as the table allows
};
inline constexpr UnchangedFill AllUnchangedFills[] = {UnchangedFill::longestStrings, UnchangedFill::opaque,
                                                      UnchangedFill::transparent, UnchangedFill::continueStrings};

class StringTable;

// The colours of a plan numbered in the order they first appear: a flat hash table that starts afresh for
// each plan without being cleared.
class ColorNumbers {
public:
    void restart();
    // The colour's number, given the next number when it is new.
    std::uint32_t numberOf(ScreenPixel color);
    std::uint32_t count() const { return count_; }

private:
    struct Slot {
        ScreenPixel color = 0;
        std::uint32_t number = 0;
        std::uint32_t generation = 0;
    };
    void grow();

    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    std::uint32_t generation_ = 0;
    std::uint32_t count_ = 0;
};

// Fills the pixels of one plan after another, its buffers kept from plan to plan. The fills that keep or drop
// every unchanged pixel read the plan as they code it; only those that look along the LZW strings hold
// something for each pixel.
class UnchangedPixelFiller {
public:
    UnchangedPixelFiller();
    ~UnchangedPixelFiller();
    UnchangedPixelFiller(const UnchangedPixelFiller&) = delete;
    UnchangedPixelFiller& operator=(const UnchangedPixelFiller&) = delete;

    // Numbers the plan's colours; the plan must outlive the fills made of it.
    void startPlan(const FramePlan& plan);
    // How many pixels may go either way: without one, every fill is the same.
    std::size_t choiceCount() const { return choiceCount_; }
    // The plan's pixels filled that way; false when they would need more than 256 indices.
    bool fill(UnchangedFill fill, CodedFrame& coded);

private:
    // A pixel's choice: the number of a colour, or transparency.
    using Choice = std::uint32_t;

    // Calls visit(number, unchanged) for each pixel of the plan in order: the number of its wanted colour
    // (NoColour where it must stay clear), and whether it is unchanged.
    template <typename Visit>
    void forEachPixel(Visit visit);
    // Each pixel's choice when pixels keep their colour, or are transparent wherever they may be, to visit.
    auto simpleChoices(bool transparent);
    // Each pixel's options in choices_, which the fills that look along the strings replace by its choice.
    void loadOptions();
    void chooseByContinuing();
    void chooseByLongest();
    // The choices, given one by one to the visitor of forEachChoice, as indices; false when they need more
    // than 256.
    template <typename ForEachChoice>
    bool code(ForEachChoice forEachChoice, CodedFrame& coded);

    const FramePlan* plan_ = nullptr;
    std::size_t pixelCount_ = 0;
    std::size_t choiceCount_ = 0;
    ColorNumbers numberOf_;
    std::vector<ScreenPixel> colors_;     // by number
    std::vector<ScreenPixel> wantedRow_;  // a row of the plan being read
    std::vector<std::uint8_t> unchangedRow_;
    std::vector<Choice> choices_;  // per pixel its options, then its choice, for the fills that look along the strings
    std::vector<int> indexOf_;     // per colour number while coding
    std::unique_ptr<StringTable> table_;
};

}  // namespace tarvo
