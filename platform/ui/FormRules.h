#pragma once

#include <string>

#include "platform/graphics/Types.h"

namespace tarvo {

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// The rules a form follows, free of any display so that they can be checked on their own.

// a * b / c without intermediate overflow, to the nearest integer with halves away from zero.
int mulDivRounded(int a, int b, int c);

// Where a window of the given outer size goes on a desktop of the given size (the bounding box of all
// monitors): centred, each half rounded toward zero, never at a negative coordinate.
TPoint desktopCenterPosition(TSize desktop, TSize window);

// Bounds scaled by measured / designed: left and top scaled and rounded, and the right and bottom edges
// scaled the same way, so that neighbouring controls stay neighbours.
TRect scaleBounds(const TRect& bounds, int measured, int designed);

// The font height a definition's height becomes on a display of another resolution than the design's.
int scaleFontHeight(int height, int pixelsPerInch, int designPixelsPerInch);

// The text the error box shows for a message: a "." is appended when the message is not empty and its
// last character's code lies above that of ".".
std::string errorBoxText(const std::string& message);

}  // namespace tarvo
