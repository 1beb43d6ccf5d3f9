#pragma once

// What the viewer shows, as the optimiser sees it: a colour per pixel, or "clear". Restoring to background
// shows whatever lies behind the image (the canvas, the window, a page), so a restored pixel is not a
// colour of the file but clear, and an optimised image must show the same over any background.

#include <cstdint>
#include <vector>

#include "gif/Format.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TGIFImage;
class TGIFSubImage;

// 0x00RRGGBB, or ClearPixel.
using ScreenPixel = std::uint32_t;
inline constexpr ScreenPixel ClearPixel = 0x01000000;

// A picture of the logical screen's size.
class Screen {
public:
    Screen(int width, int height);  // all clear

    int width() const { return width_; }
    int height() const { return height_; }
    TRect whole() const { return {0, 0, width_, height_}; }

    ScreenPixel* row(int y) { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    const ScreenPixel* row(int y) const { return pixels_.data() + std::size_t(y) * std::size_t(width_); }
    ScreenPixel at(int x, int y) const { return row(y)[x]; }

    void fill(const TRect& area, ScreenPixel value);
    // The area of another screen of the same size.
    void copyFrom(const Screen& source, const TRect& area);
    bool sameAs(const Screen& other, const TRect& area) const;

private:
    int width_;
    int height_;
    std::vector<ScreenPixel> pixels_;
};

// The frames the viewer plays: those before the first frame without pixels, where a pass ends.
int playedFrameCount(const TGIFImage& image);
// Whether every played frame can be drawn: it has colours, a local or a global table.
bool playedFramesHaveColors(const TGIFImage& image);
// The part of the screen a frame covers.
TRect frameAreaOnScreen(const TGIFSubImage& frame, const TRect& screen);

// A frame's colours as the compositor draws them: an index beyond its table is black, as the frame bitmap
// has it, its transparent index draws nothing, and a row the pixel buffer does not wholly hold reads as
// index 0.
class DrawnFrame {
public:
    // What a pixel whose index is the transparent one draws.
    static constexpr ScreenPixel NotDrawn = 0x02000000;

    explicit DrawnFrame(const TGIFSubImage& frame);

    // The pixels of screen row y from column left to right, all inside the frame's area on the screen.
    void readRow(int y, int left, int right, ScreenPixel* out) const;

private:
    const TGIFSubImage& frame_;
    ScreenPixel colors_[MaxTableColors];
};

// The screens the viewer shows after each played frame, as the engine's compositor makes them: frame 0 on
// an all-clear screen; a frame's transparent index shows what lies beneath; after a frame, disposal 2
// clears its area and 3 brings back what was beneath it, any other value keeps it. One frame at a time,
// and only the last two screens are kept. Frame 0 is drawn only once its screen is asked for, or frame 1
// comes: an image of one frame whose screen nobody reads costs none.
class ShownScreens {
public:
    explicit ShownScreens(const TGIFImage& image);

    // Plays the next frame; false once every played frame has been.
    bool advance();
    int frameIndex() const { return index_; }
    // The played frames, counted when playing began.
    int playedCount() const { return played_; }
    // After the frame, and after the frame before it. Before frame 0 the screen is all clear, and previous()
    // is then a screen without pixels.
    const Screen& shown() {
        drawFirstFrame();
        return screens_[shownAt_];
    }
    const Screen& previous() const { return screens_[1 - shownAt_]; }
    // Where shown() and previous() may differ: the frame's area and the area the frame before restored.
    TRect changed() const { return changed_; }
    // What shown() becomes once the frame is disposed of: where a further pass begins after the last frame.
    Screen leftAfterShown();

private:
    void drawFirstFrame();
    void restoreAfter(const TGIFSubImage& frame, Screen& screen);
    // Restores the frame's area as its disposal says; the area restored, empty when it keeps.
    TRect disposeOf(const TGIFSubImage& frame, Screen& screen) const;
    void draw(const TGIFSubImage& frame, Screen& screen);

    const TGIFImage& image_;
    int played_;
    int index_ = -1;
    Screen screens_[2];
    int shownAt_ = 0;
    bool firstDrawn_ = false;
    TRect changed_;
    // What lay beneath the last frame, when it restores to previous.
    std::vector<ScreenPixel> beneath_;
};

}  // namespace tarvo
