/*
 * Decides whether to dither and reduces pixels to a fixed cube of 216 colours. The caller asks
 * ditherPixel for each pixel in walking order and calls startNextRow after each full row. The base
 * engine does the lookup and keeps direction and column; the Floyd-Steinberg one wraps it with
 * error sums per channel.
 */
#include "gif/render/Dither.h"

#include <algorithm>

#include "gif/Engine.h"
#include "gif/GIFImage.h"

namespace tarvo {

bool shouldDither(const TGIFImage* image) {
    if (!image) return false;
    const TGIFPaintFlags flags = image->paintFlags;
    return (flags & pfDither) && (!(flags & pfAutoDither) || gifEngine().paletteDisplay);
}

TNetscapeColorLookup::TNetscapeColorLookup(const TPalette* palette) : TColorLookup(palette) { colorCount = 216; }

int TNetscapeColorLookup::lookupColor(int red, int green, int blue, TRGBLevels& chosen) {
    // Levels change just below multiples of 51, not halfway: 47 gives 0, 48 gives 1, and 128 gives
    // 131 / 51 = 2, colour 102.
    const int r = (red + 3) / 51;
    const int g = (green + 3) / 51;
    const int b = (blue + 3) / 51;
    chosen = {51 * r, 51 * g, 51 * b};
    return 36 * r + 6 * g + b;
}

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : paletteLookup(lookup), rowWidth(width) {}

int TDitherEngine::ditherPixel(int red, int green, int blue, TRGBLevels& chosen) {
    const int index = paletteLookup.lookupColor(red, green, blue, chosen);
    stepColumn();
    return index;
}

void TDitherEngine::startNextRow() {
    // Turned first, since the starting column depends on the new direction: with width 10 the
    // second row starts at column 9.
    scanDirection = -scanDirection;
    scanColumn = scanDirection > 0 ? 0 : rowWidth - 1;
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
    for (Channel& channel : channels) channel.errorLine.assign(std::size_t(width) + 2, 0);
}

int TFloydSteinbergDitherer::ditherPixel(int red, int green, int blue, TRGBLevels& chosen) {
    int corrected[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        Channel& channel = channels[c];
        // Integer division truncates toward zero, as the sums of sixteenths are meant to.
        const int error = (channel.errorLine[std::size_t(channel.errorPos)] + channel.aheadError + 8) / 16;
        // Keeps the lookup's index within 0 to 215; what the clamp cuts off is not passed on as
        // error.
        corrected[c] = std::clamp(corrected[c] + error, 0, 255);
    }
    // Qualified, because a plain call would come back to this override.
    const int index = TDitherEngine::ditherPixel(corrected[0], corrected[1], corrected[2], chosen);
    const int chosenLevels[3] = {chosen.red, chosen.green, chosen.blue};
    for (int c = 0; c < 3; ++c) {
        Channel& channel = channels[c];
        const int e = corrected[c] - chosenLevels[c];
        // Corrected 128 and chosen 102 leave e = 26, so 182 sixteenths go ahead.
        channel.aheadError = 7 * e;
        if (e != 0) {
            channel.errorLine[std::size_t(channel.errorPos)] = channel.partialSum + 3 * e;
            channel.partialSum = channel.lastError + 5 * e;
            channel.lastError = e;
        }
        channel.errorPos += scanDirection;
    }
    return index;
}

void TFloydSteinbergDitherer::startNextRow() {
    for (Channel& channel : channels) {
        // Must precede the turn, while errorPos still stands one step past the finished row.
        channel.errorLine[std::size_t(channel.errorPos)] = channel.partialSum;
        channel.aheadError = 0;
        channel.partialSum = 0;
        channel.lastError = 0;
    }
    TDitherEngine::startNextRow();
    for (Channel& channel : channels) channel.errorPos = scanDirection > 0 ? 0 : rowWidth + 1;
}

}  // namespace tarvo
