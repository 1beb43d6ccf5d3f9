#pragma once

// How tall a line of text is in a TrueType font, read from the font file's own tables: the form's text-height
// measurement needs no font renderer, so none is loaded on the way to the first frame. Private to platform/ui.

namespace tarvo {

class TStream;

// The em square of a font and how far its ascender and descender reach from the baseline, in font units.
struct TFontVerticalMetrics {
    int unitsPerEm = 0;
    int ascender = 0;
    // Below the baseline: negative.
    int descender = 0;
    friend bool operator==(const TFontVerticalMetrics&, const TFontVerticalMetrics&) = default;
};

// Reads them from the font's 'head' and 'hhea' tables. A file without them, or with them cut short, raises
// EOutOfResources "Invalid font file: ..." saying what is wrong.
TFontVerticalMetrics readFontVerticalMetrics(TStream& font);

// The height in pixels of one line at a size in pixels per em: ascender to descender, scaled and rounded up.
// It is what SDL_ttf measures for one line whose glyphs stay between the two, as the digit "0" does.
int lineHeight(const TFontVerticalMetrics& metrics, int pixelsPerEm);

}  // namespace tarvo
