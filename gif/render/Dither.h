#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Object.h"

namespace tarvo {

class TGIFImage;
class TPalette;

// Whether the image's frame bitmaps are dithered onto the 216-colour cube: pfDither is set, and either
// pfAutoDither is clear or the screen shows 8 bits per pixel or fewer. False without an image.
bool shouldDither(const TGIFImage* image);

struct TRGBLevels {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Maps a colour to a palette index and tells the colour chosen.
class TColorLookup : public TObject {
public:
    explicit TColorLookup(const TPalette* /*palette*/) {}
    const char* className() const override { return "TColorLookup"; }

    std::int32_t colorCount = 0;
    virtual int lookupColor(int red, int green, int blue, TRGBLevels& chosen) = 0;
};

// The 6x6x6 cube of the web palette: each channel v becomes level (v + 3) div 51, the index is
// 36 r + 6 g + b and the colour chosen 51 per level. The palette given is not used.
class TNetscapeColorLookup final : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TPalette* palette);
    const char* className() const override { return "TNetscapeColorLookup"; }

    int lookupColor(int red, int green, int blue, TRGBLevels& chosen) override;
};

// Walks the pixels of a row, left to right on even rows and right to left on odd ones, asking the lookup
// for each.
class TDitherEngine : public TObject {
public:
    TDitherEngine(int rowWidth, TColorLookup& lookup);
    const char* className() const override { return "TDitherEngine"; }

    std::int32_t scanDirection = 1;
    std::int32_t scanColumn = 0;
    TColorLookup& paletteLookup;  // not owned
    std::int32_t rowWidth;

    // The lookup's index and colour; then one step along the row.
    virtual int ditherPixel(int red, int green, int blue, TRGBLevels& chosen);
    // Turns round: the next row runs the other way from its own end.
    virtual void startNextRow();
    void stepColumn() { scanColumn += scanDirection; }
};

// Floyd-Steinberg error diffusion in integer sixteenths: 7/16 of a pixel's error goes to the next pixel
// of the row, 3/16, 5/16 and 1/16 to the three pixels below, collected per channel in one line of
// rowWidth + 2 sums that is read and rewritten in the same step as the row is walked.
class TFloydSteinbergDitherer final : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int rowWidth, TColorLookup& lookup);
    const char* className() const override { return "TFloydSteinbergDitherer"; }

    // Per channel: red, green, blue.
    struct Channel {
        std::vector<std::int32_t> errorLine;
        std::int32_t errorPos = 0;
        std::int32_t aheadError = 0;
        std::int32_t partialSum = 0;
        std::int32_t lastError = 0;
    };
    Channel channels[3];

    int ditherPixel(int red, int green, int blue, TRGBLevels& chosen) override;
    void startNextRow() override;
};

}  // namespace tarvo
