#pragma once

#include <cstdint>

#include "platform/core/Object.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TBitmap;
class TPalette;

// What a canvas draws on: a window's surface or a bitmap in memory. The painters ask which it is.
enum class TCanvasKind { ckWindow, ckMemory };

// The handle of a canvas as the system would give it out, and what the system answers when asked what
// kind of object a handle is: a window device context, a memory device context, or nothing any more
// once the canvas is gone.
using TDeviceContext = std::uint32_t;
enum class TObjectType { otNone = 0, otDC = 3, otMemDC = 10 };
TObjectType objectTypeOf(TDeviceContext handle);

// How copyRect and stretchDraw combine source pixels with the target (per colour bit, on true colour).
enum class TCopyMode { cmSrcCopy, cmSrcAnd, cmSrcPaint, cmSrcInvert };

// Drawing on a bitmap. Every operation clips to the bitmap and to the clip rectangle, maps target
// pixels to source pixels by nearest neighbour (any scale, the source rectangle stretched into the
// target rectangle), and raises the change notification when it is done. Rectangles are half-open.
class TCanvas : public TObject {
public:
    TCanvas(TBitmap& target, TCanvasKind kind);
    ~TCanvas() override;  // the handle is released: objectTypeOf answers otNone
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    const char* className() const override { return "TCanvas"; }

    TBitmap& target() { return target_; }
    TCanvasKind kind() const { return kind_; }
    TDeviceContext handle() const { return handle_; }

    TColor brushColor = rgb(255, 255, 255);
    TCopyMode copyMode = TCopyMode::cmSrcCopy;
    TNotifyHandler onChange;

    // Drawing is limited to this rectangle as well as to the bitmap; by default the whole bitmap.
    void setClipRect(const TRect& rect);
    void clearClipRect();
    TRect clipRect() const;

    // Fills with the brush colour.
    void fillRect(const TRect& rect);
    // The graphic draws itself stretched into rect (TGraphic::draw).
    void stretchDraw(const TRect& rect, TGraphic& graphic);
    void draw(int x, int y, TGraphic& graphic);
    // The source canvas's sourceRect stretched into rect, combined by copyMode.
    void copyRect(const TRect& rect, TCanvas& source, const TRect& sourceRect);
    // The bitmap's sourceRect stretched into rect, combined by copyMode.
    void stretchBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect);
    // Like stretchBitmap with plain copy, but target pixels whose mask bit is 1 keep their colour. The
    // 1-bit mask is read at (maskX, maskY) plus the source offset, stretched the same way as the source;
    // mask pixels outside the mask count as 1.
    void maskedStretchBitmap(const TRect& rect, const TBitmap& source, const TRect& sourceRect, const TBitmap& mask,
                             int maskX, int maskY);

    // Palette selection as the system does it: answers the palette selected before (none at first).
    // Drawing always uses each bitmap's own colour table; realising maps the selected palette into the
    // target and answers how many entries changed, which is 0 on a true-colour target.
    const TPalette* selectPalette(const TPalette* palette, bool forceBackground);
    const TPalette* selectedPalette() const { return selectedPalette_; }
    int realizePalette();

    // Raises onChange with the canvas as sender.
    void changed();

private:
    TBitmap& target_;
    TCanvasKind kind_;
    TDeviceContext handle_;
    bool clipped_ = false;
    TRect clipRect_;
    const TPalette* selectedPalette_ = nullptr;
    // A graphic drawn by stretchDraw draws through this canvas again; its listener hears of it once, when
    // the outermost stretchDraw is done.
    void drawn();
    int nesting_ = 0;
    bool drawnWhileNested_ = false;
};

// The system's default palette of 16 colours (black, dark red, dark green, olive, navy, purple, teal,
// silver, grey, red, lime, yellow, blue, fuchsia, aqua, white), one shared object that nobody deletes.
const TPalette* defaultPalette();

}  // namespace tarvo
