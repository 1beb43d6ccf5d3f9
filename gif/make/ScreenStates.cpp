#include "gif/make/ScreenStates.h"

#include <algorithm>
#include <array>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"

namespace tarvo {

namespace {

// A frame's colours as it is drawn: an index beyond its table is black, as the frame bitmap has it, and its
// transparent index draws nothing.
constexpr ScreenPixel NotDrawn = 0x02000000;

// The table a frame draws with; asking for it changes nothing.
const TGIFColorMap& activeColors(const TGIFSubImage& frame) {
    return const_cast<TGIFSubImage&>(frame).activeColorMap();
}

std::array<ScreenPixel, MaxTableColors> drawnColorsOf(const TGIFSubImage& frame) {
    std::array<ScreenPixel, MaxTableColors> colors{};
    const TGIFColorMap& map = activeColors(frame);
    for (int i = 0; i < map.count(); ++i) {
        const std::uint8_t* entry = map.entries() + 3 * i;
        colors[std::size_t(i)] = ScreenPixel(entry[0]) << 16 | ScreenPixel(entry[1]) << 8 | entry[2];
    }
    const PlayedControl played = playedControl(frame);
    if (played.transparent) colors[played.transparentIndex] = NotDrawn;
    return colors;
}


}  // namespace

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
    : image_(image),
      played_(playedFrameCount(image)),
      screens_{Screen(0, 0), Screen(image.width(), image.height())} {}

bool ShownScreens::advance() {
    if (index_ + 1 >= played_) return false;
    // The screen two frames back becomes the one before it, then the viewer's next steps follow. The screen
    // before frame 0 is all clear and takes its pixels only when frame 1 needs it: one frame costs one screen.
    Screen& next = screens_[1 - shownAt_];
    if (next.width() != image_.width() || next.height() != image_.height())
        next = Screen(image_.width(), image_.height());
    const Screen& last = screens_[shownAt_];
    next.copyFrom(last, changed_);
    changed_ = TRect{};
    if (index_ >= 0) restoreAfter(*image_.frames().frame(index_), next);
    ++index_;
    draw(*image_.frames().frame(index_), next);
    shownAt_ = 1 - shownAt_;
    return true;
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
        const ScreenPixel* saved = beneath_.data();
        for (int y = area.top; y < area.bottom; ++y, saved += area.width())
            std::copy(saved, saved + area.width(), screen.row(y) + area.left);
    } else {
        return {};
    }
    return area;
}

Screen ShownScreens::leftAfterShown() const {
    Screen left = shown();
    disposeOf(*image_.frames().frame(index_), left);
    return left;
}

void ShownScreens::draw(const TGIFSubImage& frame, Screen& screen) {
    const TRect area = frameAreaOnScreen(frame, screen.whole());
    changed_ = boundingRect(changed_, area);
    if (playedControl(frame).disposal == Disposal::RestorePrevious) {
        beneath_.clear();
        for (int y = area.top; y < area.bottom; ++y)
            beneath_.insert(beneath_.end(), screen.row(y) + area.left, screen.row(y) + area.right);
    }
    const std::array<ScreenPixel, MaxTableColors> colors = drawnColorsOf(frame);
    const std::uint8_t* pixels = frame.pixels();
    const std::int64_t width = frame.width();
    for (int y = area.top; y < area.bottom; ++y) {
        // A row the pixel buffer does not wholly hold reads as index 0, as the frame bitmap reads it.
        const std::int64_t frameRow = y - frame.top();
        const bool held = (frameRow + 1) * width <= frame.pixelCount();
        const std::uint8_t* indices = held ? pixels + frameRow * width + (area.left - frame.left()) : nullptr;
        ScreenPixel* out = screen.row(y) + area.left;
        for (int x = 0; x < area.width(); ++x) {
            const ScreenPixel color = colors[indices ? indices[x] : 0];
            if (color != NotDrawn) out[x] = color;
        }
    }
}

}  // namespace tarvo
