/*
 * Replays an image's frames on two screens that swap roles, so each advance repairs only the area
 * that changed instead of copying a whole screen. DrawnFrame turns a frame's indices into screen
 * pixels, and Screen holds the result. ShownScreens disposes of the old frame, then draws the new
 * one, carrying changed_ and beneath_ from one step to the next. It keeps a reference to the
 * image, which must outlive it.
 */
#include "gif/make/ScreenStates.h"

#include <algorithm>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"

namespace tarvo {

namespace {

// The table a frame draws with; asking for it changes nothing.
const TGIFColorMap& activeColors(const TGIFSubImage& frame) {
    return const_cast<TGIFSubImage&>(frame).activeColorMap();
}

}  // namespace

// The table starts as zeros, which is black, so readRow needs no check for indices past the map's
// count. The transparent index is written last and so replaces whatever colour the map gave it.
DrawnFrame::DrawnFrame(const TGIFSubImage& frame) : frame_(frame), colors_{} {
    const TGIFColorMap& map = activeColors(frame);
    for (int i = 0; i < map.count(); ++i) {
        const std::uint8_t* entry = map.entries() + 3 * i;
        colors_[i] = ScreenPixel(entry[0]) << 16 | ScreenPixel(entry[1]) << 8 | entry[2];
    }
    const PlayedControl played = playedControl(frame);
    if (played.transparent) colors_[played.transparentIndex] = NotDrawn;
}

void DrawnFrame::readRow(int y, int left, int right, ScreenPixel* out) const {
    const std::int64_t width = frame_.width();
    const std::int64_t frameRow = y - frame_.top();
    // The whole row must fit: with width 10 and 25 pixels, row 1 needs 20 and is read, while row 2
    // needs 30 and is filled. The fill draws nothing when index 0 is the transparent one.
    if ((frameRow + 1) * width > frame_.pixelCount()) {
        std::fill(out, out + (right - left), colors_[0]);
        return;
    }
    const std::uint8_t* indices = frame_.pixels() + frameRow * width + (left - frame_.left());
    for (int x = 0; x < right - left; ++x) out[x] = colors_[indices[x]];
}

Screen::Screen(int width, int height)
    : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), ClearPixel) {}

void Screen::fill(const TRect& area, ScreenPixel value) {
    for (int y = area.top; y < area.bottom; ++y) std::fill(row(y) + area.left, row(y) + area.right, value);
}

void Screen::copyFrom(const Screen& source, const TRect& area) {
    for (int y = area.top; y < area.bottom; ++y)
        std::copy(source.row(y) + area.left, source.row(y) + area.right, row(y) + area.left);
}

bool Screen::sameAs(const Screen& other, const TRect& area) const {
    for (int y = area.top; y < area.bottom; ++y)
        if (!std::equal(row(y) + area.left, row(y) + area.right, other.row(y) + area.left)) return false;
    return true;
}

int playedFrameCount(const TGIFImage& image) {
    int played = 0;
    while (played < image.frames().count() && !image.frames().frame(played)->empty()) ++played;
    return played;
}

bool playedFramesHaveColors(const TGIFImage& image) {
    const int played = playedFrameCount(image);
    for (int i = 0; i < played; ++i)
        if (activeColors(*image.frames().frame(i)).count() == 0) return false;
    return true;
}

TRect frameAreaOnScreen(const TGIFSubImage& frame, const TRect& screen) {
    return intersectRects(frame.boundsRect(), screen);
}

ShownScreens::ShownScreens(const TGIFImage& image)
    : image_(image), played_(playedFrameCount(image)), screens_{Screen(0, 0), Screen(0, 0)} {}

bool ShownScreens::advance() {
    // Nothing has been touched yet, so after the last frame shown() and changed() keep their
    // values.
    if (index_ + 1 >= played_) return false;
    if (index_ < 0) {
        index_ = 0;
        changed_ = frameAreaOnScreen(*image_.frames().frame(0), TRect{0, 0, image_.width(), image_.height()});
        return true;
    }
    // Frame 0 may still be undrawn, and its pixels are needed as the base of frame 1.
    drawFirstFrame();
    // The screen two frames back becomes the one before it, then the viewer's next steps follow. The screen
    // before frame 0 is all clear and takes its pixels only when frame 1 needs it.
    Screen& next = screens_[1 - shownAt_];
    if (next.width() != image_.width() || next.height() != image_.height())
        next = Screen(image_.width(), image_.height());
    const Screen& last = screens_[shownAt_];
    // The two screens differ only inside changed_, so this copy makes them equal. If a 10 by 10
    // area changed on a 100 by 100 screen, 100 pixels are copied, not 10000.
    next.copyFrom(last, changed_);
    changed_ = TRect{};
    // Disposal has to come before draw, which may overwrite beneath_ with the pixels under the new
    // frame.
    restoreAfter(*image_.frames().frame(index_), next);
    ++index_;
    draw(*image_.frames().frame(index_), next);
    shownAt_ = 1 - shownAt_;
    return true;
}

void ShownScreens::drawFirstFrame() {
    if (index_ != 0 || firstDrawn_) return;
    firstDrawn_ = true;
    Screen& first = screens_[shownAt_];
    first = Screen(image_.width(), image_.height());
    draw(*image_.frames().frame(0), first);
}

void ShownScreens::restoreAfter(const TGIFSubImage& frame, Screen& screen) {
    const TRect restored = disposeOf(frame, screen);
    if (!restored.isEmpty()) changed_ = restored;
}

TRect ShownScreens::disposeOf(const TGIFSubImage& frame, Screen& screen) const {
    const TRect area = frameAreaOnScreen(frame, screen.whole());
    const Disposal disposal = playedControl(frame).disposal;
    if (disposal == Disposal::RestoreBackground) {
        screen.fill(area, ClearPixel);
    } else if (disposal == Disposal::RestorePrevious) {
        // The saved pixels are packed without gaps, area.width() to a row, in the order draw
        // stored them. Both compute the same area from the frame and the screen.
        const ScreenPixel* saved = beneath_.data();
        for (int y = area.top; y < area.bottom; ++y, saved += area.width())
            std::copy(saved, saved + area.width(), screen.row(y) + area.left);
    } else {
        return {};
    }
    return area;
}

Screen ShownScreens::leftAfterShown() {
    // Working on a copy leaves shown(), previous() and changed_ as they were.
    Screen left = shown();
    disposeOf(*image_.frames().frame(index_), left);
    return left;
}

void ShownScreens::draw(const TGIFSubImage& frame, Screen& screen) {
    const TRect area = frameAreaOnScreen(frame, screen.whole());
    changed_ = boundingRect(changed_, area);
    // The pixels beneath must be saved before the loop below draws over them.
    if (playedControl(frame).disposal == Disposal::RestorePrevious) {
        beneath_.clear();
        for (int y = area.top; y < area.bottom; ++y)
            beneath_.insert(beneath_.end(), screen.row(y) + area.left, screen.row(y) + area.right);
    }
    const DrawnFrame drawn(frame);
    // A negative width converted to std::size_t would ask for an enormous buffer, so it is held at
    // 0.
    std::vector<ScreenPixel> row(std::size_t(std::max(area.width(), 0)));
    for (int y = area.top; y < area.bottom; ++y) {
        drawn.readRow(y, area.left, area.right, row.data());
        ScreenPixel* out = screen.row(y) + area.left;
        for (int x = 0; x < area.width(); ++x)
            if (row[std::size_t(x)] != DrawnFrame::NotDrawn) out[x] = row[std::size_t(x)];
    }
}

}  // namespace tarvo
