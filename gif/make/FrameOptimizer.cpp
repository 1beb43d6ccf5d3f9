#include "gif/make/FrameOptimizer.h"

#include <algorithm>
#include <limits>
#include <span>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/make/EncodedSize.h"

namespace tarvo {

namespace {

constexpr Disposal Keep = Disposal::Keep;
constexpr Disposal RestoreBackground = Disposal::RestoreBackground;
constexpr Disposal RestorePrevious = Disposal::RestorePrevious;

// A frame that changes nothing still needs a pixel: one the viewer already shows.
TRect planArea(const TRect& changed) { return changed.isEmpty() ? TRect{0, 0, 1, 1} : changed; }

// A row of what lies beneath a frame: a row of a screen, with the columns a restore to background cleared.
struct BeneathRow {
    const ScreenPixel* pixels;
    int clearedFrom;
    int clearedTo;

    ScreenPixel operator[](int x) const { return x >= clearedFrom && x < clearedTo ? ClearPixel : pixels[x]; }
};

// What lies beneath the next frame for one disposal of the frame before it.
class Beneath {
public:
    Beneath(Disposal disposal, const Screen& lastShown, const Screen& lastBeneath, const TRect& lastArea)
        : disposal_(disposal), lastShown_(&lastShown), lastBeneath_(&lastBeneath), lastArea_(lastArea) {}

    BeneathRow row(int y) const {
        if (disposal_ == RestorePrevious) return {lastBeneath_->row(y), 0, 0};
        if (disposal_ == RestoreBackground && y >= lastArea_.top && y < lastArea_.bottom)
            return {lastShown_->row(y), lastArea_.left, lastArea_.right};
        return {lastShown_->row(y), 0, 0};
    }

private:
    Disposal disposal_;
    const Screen* lastShown_;    // what the frame before showed
    const Screen* lastBeneath_;  // what lay beneath the frame before
    TRect lastArea_;
};

// What a frame drawn over `beneath` must show so that the viewer shows `shown`, read from both screens.
class ScreenPlan final : public FramePlan {
public:
    ScreenPlan(const TRect& area, const Beneath& beneath, const Screen& shown)
        : FramePlan(area), beneath_(beneath), shown_(&shown) {}

    void readRow(int y, ScreenPixel* wanted, std::uint8_t* unchanged) const override {
        const ScreenPixel* row = shown_->row(y);
        const BeneathRow below = beneath_.row(y);
        for (int x = area().left; x < area().right; ++x) {
            *wanted++ = row[x];
            *unchanged++ = row[x] == below[x] ? 1 : 0;
        }
    }

private:
    Beneath beneath_;
    const Screen* shown_;
};

// What frame 0 must show, drawn onto an all-clear screen: what the frame draws, read from the frame itself.
class FirstFramePlan final : public FramePlan {
public:
    FirstFramePlan(const TRect& area, const TGIFSubImage& frame, const TRect& drawn)
        : FramePlan(area), frame_(frame), drawn_(drawn) {}

    void readRow(int y, ScreenPixel* wanted, std::uint8_t* unchanged) const override {
        const int width = area().width();
        std::fill_n(wanted, width, ClearPixel);
        if (y >= drawn_.top && y < drawn_.bottom && drawn_.left < drawn_.right) {
            ScreenPixel* inside = wanted + (drawn_.left - area().left);
            frame_.readRow(y, drawn_.left, drawn_.right, inside);
            std::replace(inside, inside + drawn_.width(), DrawnFrame::NotDrawn, ClearPixel);
        }
        for (int x = 0; x < width; ++x) unchanged[x] = wanted[x] == ClearPixel ? 1 : 0;
    }

private:
    DrawnFrame frame_;
    TRect drawn_;  // the frame's area on the screen, within the plan's
};

// The smallest area that holds every pixel of `scan` where `shown` differs from `beneath`, and `minimum`;
// outside `scan` the two agree. None when a pixel must become clear: drawing never clears.
std::optional<TRect> changedArea(const Beneath& beneath, const Screen& shown, const TRect& scan, const TRect& minimum) {
    TRect changed;
    for (int y = scan.top; y < scan.bottom; ++y) {
        const ScreenPixel* row = shown.row(y);
        const BeneathRow below = beneath.row(y);
        int first = -1;
        int last = -1;
        for (int x = scan.left; x < scan.right; ++x) {
            if (row[x] == below[x]) continue;
            if (row[x] == ClearPixel) return std::nullopt;
            if (first < 0) first = x;
            last = x;
        }
        if (first >= 0) changed = boundingRect(changed, {first, y, last + 1, y + 1});
    }
    return planArea(boundingRect(changed, minimum));
}

// The plan of a frame drawn over `beneath` in the area changedArea gives; none when a pixel must become clear.
std::optional<ScreenPlan> planFrame(const Beneath& beneath, const Screen& shown, const TRect& scan,
                                    const TRect& minimum) {
    const std::optional<TRect> area = changedArea(beneath, shown, scan, minimum);
    if (!area) return std::nullopt;
    return ScreenPlan(*area, beneath, shown);
}

struct Candidate {
    TRect area;
    CodedFrame pixels;
    std::int64_t bytes = std::numeric_limits<std::int64_t>::max();
};

// The fill that most often makes the shortest data, which alone ranks the disposals; the rest are tried
// on the winner. Transparency everywhere it may go needs the fewest colours: it is the fill of last resort.
constexpr UnchangedFill RankingFill[] = {UnchangedFill::longestStrings};
constexpr UnchangedFill LastResortFill[] = {UnchangedFill::transparent};
constexpr std::span<const UnchangedFill> OtherFills = std::span(AllUnchangedFills).subspan(1);
constexpr std::size_t FewChoices = 64;

// A frame that adds nothing but its delay to the one before can be merged into it: one with a comment,
// text, an application block or a wait for user input cannot.
bool carriesOnlyTiming(const TGIFSubImage& frame) {
    const TGIFExtensionList& extensions = frame.extensions();
    for (const TGIFExtension& extension : extensions)
        if (!dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) return false;
    return !playedControl(frame).userInput;
}

std::uint16_t delayOf(const TGIFSubImage& frame) { return playedControl(frame).delay; }

// Whether two delays add up to one that plays as long as both did: viewers stretch shorter delays, so the
// sum of two such would play for less than the two frames did.
bool delaysAddUp(std::uint16_t a, std::uint16_t b) {
    return a >= ShortestHonoredDelay && b >= ShortestHonoredDelay &&
           int(a) + int(b) <= int(std::numeric_limits<std::uint16_t>::max());
}

class FrameMaker {
public:
    explicit FrameMaker(const TGIFImage& image) : image_(image), screens_(image), beneath_(0, 0) {}

    std::optional<std::vector<OptimizedFrame>> run(const FrameProgress& progress) {
        while (screens_.advance()) {
            const int index = screens_.frameIndex();
            if (progress) progress(index);
            const TGIFSubImage& frame = *image_.frames().frame(index);
            if (mergesIntoLast(frame)) {
                made_.back().delay = static_cast<std::uint16_t>(made_.back().delay + delayOf(frame));
                continue;
            }
            std::optional<Candidate> candidate = made_.empty() ? firstFrame(frame) : nextFrame();
            if (!candidate) return std::nullopt;
            made_.push_back({index, delayOf(frame), candidate->area, Keep, std::move(candidate->pixels)});
        }
        if (!settleRepetition()) return std::nullopt;
        return std::move(made_);
    }

private:
    bool mergesIntoLast(const TGIFSubImage& frame) {
        return !made_.empty() && carriesOnlyTiming(frame) &&
               !playedControl(*image_.frames().frame(made_.back().source)).userInput &&
               delaysAddUp(made_.back().delay, delayOf(frame)) &&
               screens_.shown().sameAs(screens_.previous(), screens_.changed());
    }

    // Frame 0 goes onto an all-clear screen, as if the whole screen had been restored to background: no screen
    // holds it, and its plan reads the frame. It keeps its area, so that a pass after the first, which
    // restores frame 0's area before drawing it, clears what it cleared before: every pixel it draws changes.
    std::optional<Candidate> firstFrame(const TGIFSubImage& frame) {
        const TRect area = frameAreaOnScreen(frame, {0, 0, image_.width(), image_.height()});
        return shortest(FirstFramePlan(planArea(area), frame, area));
    }

    // Each way the last frame can be disposed of gives the next frame another screen to start from; the
    // one that lets it be shortest wins.
    std::optional<Candidate> nextFrame() {
        // What lies beneath frame 1 is the clear screen frame 0 went onto.
        if (made_.size() == 1) beneath_ = Screen(image_.width(), image_.height());
        std::optional<Candidate> best;
        std::optional<ScreenPlan> bestPlan;
        Disposal disposal = Keep;
        for (const Disposal candidate : {Keep, RestoreBackground, RestorePrevious}) {
            std::optional<ScreenPlan> plan = planAfter(candidate);
            if (!plan) continue;
            std::optional<Candidate> ranked;
            tryFills(*plan, RankingFill, ranked);
            if (!ranked) tryFills(*plan, LastResortFill, ranked);
            if (ranked && (!best || ranked->bytes < best->bytes)) {
                best = std::move(ranked);
                bestPlan = std::move(plan);
                disposal = candidate;
            }
        }
        if (best) {
            tryFills(*bestPlan, OtherFills, best);
        } else if (growLastOverPixelsToClear()) {
            bestPlan = planAfter(RestoreBackground);
            disposal = RestoreBackground;
            if (bestPlan) best = shortest(*bestPlan);
        }
        if (!best) return std::nullopt;
        disposeOfLast(disposal);
        return best;
    }

    std::optional<ScreenPlan> planAfter(Disposal disposal) {
        const OptimizedFrame& last = made_.back();
        const Beneath beneath(disposal, screens_.previous(), beneath_, last.area);
        // Only the last frame's area and what the viewer changed can differ from what lies beneath.
        const TRect scan = disposal == Keep ? screens_.changed() : boundingRect(screens_.changed(), last.area);
        return planFrame(beneath, screens_.shown(), scan, {});
    }

    std::optional<Candidate> shortest(const FramePlan& plan) {
        std::optional<Candidate> best;
        tryFills(plan, AllUnchangedFills, best);
        if (!best) tryFills(plan, LastResortFill, best);
        return best;
    }

    // Measures the fills of the plan, and keeps the shortest in `best` unless that is shorter still.
    void tryFills(const FramePlan& plan, std::span<const UnchangedFill> fills, std::optional<Candidate>& best) {
        filler_.startPlan(plan);
        // Without a pixel that may go either way every fill is the same as the plainest; with a handful of
        // them among many (fewer than one in FewChoices) the others make no difference worth their time.
        static constexpr UnchangedFill Plainest[] = {UnchangedFill::opaque};
        if (filler_.choiceCount() * FewChoices < plan.pixelCount()) fills = Plainest;
        for (const UnchangedFill fill : fills) {
            if (!filler_.fill(fill, trial_)) continue;
            const bool repeated = best && best->area == plan.area() && best->pixels.indices == trial_.indices &&
                                  best->pixels.colors == trial_.colors;
            if (!repeated) {
                const std::int64_t bytes = sizer_.of(trial_.indices.data(), plan.area().width(), plan.area().height(),
                                                     codeSizeFor(trial_.valueCount() - 1));
                if (!best || bytes < best->bytes) {
                    if (!best) best.emplace();
                    best->area = plan.area();
                    best->bytes = bytes;
                    std::swap(best->pixels, trial_);
                }
            }
        }
    }

    // Pixels must become clear that the last frame cannot restore: it grows over them, and then restores to
    // background. False when it cannot be made so.
    bool growLastOverPixelsToClear() {
        const Screen& shown = screens_.shown();
        const Screen& before = screens_.previous();
        const TRect changed = screens_.changed();
        TRect toClear;
        for (int y = changed.top; y < changed.bottom; ++y)
            for (int x = changed.left; x < changed.right; ++x)
                if (shown.at(x, y) == ClearPixel && before.at(x, y) != ClearPixel)
                    toClear = boundingRect(toClear, {x, y, x + 1, y + 1});
        return growLastOver(toClear, before);
    }

    // The last frame grows over an area, its new pixels showing what lies beneath so that it still shows
    // `lastShown`. False when it cannot be made so.
    bool growLastOver(const TRect& area, const Screen& lastShown) {
        OptimizedFrame& last = made_.back();
        const TRect grown = boundingRect(last.area, area);
        const Beneath beneathLast(RestorePrevious, beneath_, beneath_, {});
        const std::optional<ScreenPlan> plan = planFrame(beneathLast, lastShown, grown, grown);
        std::optional<Candidate> remade = plan ? shortest(*plan) : std::nullopt;
        if (!remade) return false;
        last.area = remade->area;
        last.pixels = std::move(remade->pixels);
        return true;
    }

    // A looping image plays again from what its last frame leaves, with frame 0's area first restored to
    // background (the viewer's default; browsers clear the whole screen). The made frames play a further pass
    // as the original's do when both begin it from a clear screen, as they began the first: the original must
    // leave nothing outside frame 0's area, and the last made frame grows over what it would leave there and
    // restores to background. False when it cannot be made so, or when the passes after the first begin at a
    // later frame (the one with the looping extension), from a screen the made frames were not made against.
    bool settleRepetition() {
        const int loopStart = loopingFrame();
        if (loopStart < 0) return true;
        if (loopStart > 0) return false;
        // Frame 0 alone draws and restores nothing outside its area, which the frame made of it covers.
        if (screens_.frameIndex() == 0) return true;
        const TRect whole = screens_.shown().whole();
        const TRect firstArea = frameAreaOnScreen(*image_.frames().frame(0), whole);
        if (!shownOutside(screens_.leftAfterShown(), firstArea).isEmpty()) return false;
        const TRect toClear = shownOutside(screens_.shown(), made_.front().area);
        if (toClear.isEmpty()) return true;
        // Frame 0 keeps its area, which a further pass restores before drawing it.
        if (made_.size() == 1 || !growLastOver(toClear, screens_.shown())) return false;
        made_.back().disposal = RestoreBackground;
        return true;
    }

    // The first played frame with a looping extension, where the passes after the first begin; -1 for none.
    int loopingFrame() const {
        const int played = screens_.playedCount();
        for (int i = 0; i < played; ++i) {
            const TGIFExtensionList& extensions = image_.frames().frame(i)->extensions();
            for (const TGIFExtension& extension : extensions)
                if (dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) return i;
        }
        return -1;
    }

    // The smallest rectangle around the pixels of a screen outside an area that are not clear.
    static TRect shownOutside(const Screen& screen, const TRect& area) {
        TRect shown;
        for (int y = 0; y < screen.height(); ++y) {
            const ScreenPixel* row = screen.row(y);
            const bool rowInArea = y >= area.top && y < area.bottom;
            for (int x = 0; x < screen.width(); ++x)
                if (row[x] != ClearPixel && !(rowInArea && x >= area.left && x < area.right))
                    shown = boundingRect(shown, {x, y, x + 1, y + 1});
        }
        return shown;
    }

    // The last frame's disposal is settled: what lies beneath the next frame follows from it.
    void disposeOfLast(Disposal disposal) {
        OptimizedFrame& last = made_.back();
        last.disposal = disposal;
        if (disposal == Keep)
            beneath_.copyFrom(screens_.previous(), last.area);
        else if (disposal == RestoreBackground)
            beneath_.fill(last.area, ClearPixel);
    }

    const TGIFImage& image_;
    ShownScreens screens_;
    // What lies beneath the frame being made (the last frame made, until its disposal is settled); without
    // pixels until a frame follows frame 0.
    Screen beneath_;
    EncodedSize sizer_;
    UnchangedPixelFiller filler_;
    CodedFrame trial_;
    std::vector<OptimizedFrame> made_;
};

}  // namespace

std::optional<std::vector<OptimizedFrame>> optimizeFrames(const TGIFImage& image, const FrameProgress& progress) {
    return FrameMaker(image).run(progress);
}

}  // namespace tarvo
