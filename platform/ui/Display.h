#pragma once

#include <memory>
#include <string>

#include "platform/graphics/SystemColors.h"
#include "platform/ui/FormRules.h"

namespace tarvo {

// A form's font as its definition gives it. A negative height is the character height in pixels, a
// positive one the cell height.
struct TFont {
    std::string name = "MS Sans Serif";
    int height = -11;
    TColor color = clWindowText;
};

// What forms ask of the display: the size of the whole desktop, its resolution and how tall a text is.
class TDisplay {
public:
    virtual ~TDisplay() = default;
    // The bounding box of all monitors; its size only.
    virtual TSize desktopSize() const = 0;
    // The display's pixels per inch; 96 when the system does not know.
    virtual int pixelsPerInch() const = 0;
    // The height in pixels of the text, on one line, in the font on this display. The system's display answers
    // with the font's line height, which is the text's for any text whose glyphs stay within it, as "0" does.
    virtual int textHeight(const TFont& font, const std::string& text) const = 0;
};

// The display of the running video system (the application must be initialised), unless a replacement is
// in place.
const TDisplay& display();
// Puts a display in place of the system's, for tests that need fixed metrics; none puts the system's back.
void replaceDisplay(std::shared_ptr<const TDisplay> replacement);

// The font file that stands in for a font name on this platform: every name maps to DejaVu Sans.
std::string fontFileFor(const std::string& fontName);
// The font size, in pixels per em, that a definition's height asks for.
int fontPixelSize(const TFont& font);

}  // namespace tarvo
