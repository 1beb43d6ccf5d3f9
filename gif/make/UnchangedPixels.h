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

// What a frame must show in its area, pixel by pixel, rows top to bottom.
struct FramePlan {
    TRect area;
    // The pixel shown after the frame: a colour, or ClearPixel where it must stay clear.
    std::vector<ScreenPixel> wanted;
    // 1 where what lies beneath the frame already shows the wanted pixel. A wanted clear pixel always is.
    std::vector<std::uint8_t> unchanged;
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

// Fills the pixels of one plan after another, its buffers kept from plan to plan.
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

    // Pixel i's choice when pixels keep their colour, or are transparent wherever they may be.
    auto simpleChoices(bool transparent) const;
    void chooseByContinuing();
    void chooseByLongest();
    // The choices, choiceAt(i) for pixel i, as indices; false when they need more than 256.
    template <typename ChoiceAt>
    bool code(ChoiceAt choiceAt, CodedFrame& coded);

    const FramePlan* plan_ = nullptr;
    std::size_t choiceCount_ = 0;
    ColorNumbers numberOf_;
    std::vector<ScreenPixel> colors_;  // by number
    std::vector<Choice> numbers_;       // per pixel its wanted colour's number, NoColour where it stays clear
    std::vector<Choice> choices_;       // per pixel, for the fills that look along the strings
    std::vector<int> indexOf_;          // per colour number while coding
    std::unique_ptr<StringTable> table_;
};

}  // namespace tarvo
