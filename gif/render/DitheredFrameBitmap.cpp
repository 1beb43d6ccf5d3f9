#include <array>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/render/DIBWriter.h"
#include "gif/render/Dither.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameBuild.h"
#include "platform/core/Arithmetic.h"

namespace tarvo {

namespace {
// The colour of every possible index. Indices beyond the colour table have no colour of their own and
// get black, which is what the plain bitmap shows for them.
std::array<TRGBLevels, MaxTableColors> colorsOf(const TGIFColorMap& map) {
    std::array<TRGBLevels, MaxTableColors> colors{};
    const std::uint8_t* entries = map.entries();
    for (int i = 0; i < map.count(); ++i)
        colors[std::size_t(i)] = {entries[3 * i], entries[3 * i + 1], entries[3 * i + 2]};
    return colors;
}

// The cube entry that a transparent pixel's place holds while the mask is being made. The formula is
// the one this engine has always used; white gives 216, one past the cube, black 1.
std::uint8_t transparentFillFor(const TRGBLevels& color) {
    const int fill = mulDiv(6, color.green, 51) + color.blue / 51 + mulDiv(36, color.red, 51) + 1;
    return static_cast<std::uint8_t>(fill % 256);
}

// Where the mask bit of the pixel being walked lies; it moves with the ditherer's direction.
struct MaskCursor {
    int byte = 0;
    int bit = 0x80;

    void step(int direction) {
        if (direction > 0) {
            bit >>= 1;
            if (bit == 0) {
                bit = 0x80;
                ++byte;
            }
        } else {
            bit <<= 1;
            if (bit == 0x100) {
                bit = 0x01;
                --byte;
            }
        }
    }
};
}  // namespace

std::unique_ptr<TBitmap> buildDitheredFrameBitmap(TGIFSubImage& frame) {
    auto bitmap = std::make_unique<TBitmap>();
    const int width = frame.width();
    const int height = frame.height();
    TNetscapeColorLookup lookup(nullptr);
    TFloydSteinbergDitherer ditherer(width, lookup);
    TDIBWriter writer(*bitmap, TPixelFormat::pf8bit, width, height, framePaletteOf(frame));

    const TGIFColorMap& source = frame.activeColorMap();
    if (source.count() == 0) raiseGIFError(msg::NoColorTable);
    const std::array<TRGBLevels, MaxTableColors> colors = colorsOf(source);

    TFrameMaskBuffer mask(frame);
    const std::uint8_t transparentFill = mask.building() ? transparentFillFor(colors[mask.transparentIndex()]) : 0;
    const int usedMaskBytes = (width + 7) / 8;
    const int lastPixelBit = 1 << ((8 - width % 8) % 8);
    const std::vector<std::uint8_t> zeros(std::size_t(width), 0);

    for (int y = 0; y < height; ++y) {
        reportRowProgress(frame, y);
        std::uint8_t* row = writer.rowAddress(y);
        const std::uint8_t* indices = frameRow(frame, y, zeros);
        MaskCursor cursor;
        std::uint8_t* maskRow = nullptr;
        if (mask.building()) {
            std::memset(row, transparentFill, std::size_t(width));
            maskRow = mask.row(y);
            if (ditherer.scanDirection < 0) cursor = {usedMaskBytes - 1, lastPixelBit};
        }
        const int direction = ditherer.scanDirection;
        while (ditherer.scanColumn >= 0 && ditherer.scanColumn < width) {
            const int x = ditherer.scanColumn;
            const std::uint8_t index = indices[x];
            if (maskRow && index == mask.transparentIndex()) {
                // The pixel keeps the fill and the error state does not move: only the column does.
                maskRow[cursor.byte] = static_cast<std::uint8_t>(maskRow[cursor.byte] | cursor.bit);
                mask.noteTransparentPixel();
                ditherer.stepColumn();
            } else {
                const TRGBLevels& color = colors[index];
                TRGBLevels chosen;
                row[x] = static_cast<std::uint8_t>(ditherer.ditherPixel(color.red, color.green, color.blue, chosen));
            }
            if (maskRow) cursor.step(direction);
        }
        ditherer.startNextRow();
    }
    mask.finish(frame);
    writer.handOver();
    return bitmap;
}

}  // namespace tarvo
