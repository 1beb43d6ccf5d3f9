#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/PictureMemory.h"

namespace tarvo {

class TCanvas;
class TStream;

enum class TPixelFormat { pf1bit, pf8bit, pf24bit, pf32bit };

int bitsPerPixelOf(TPixelFormat format);

// A picture made of pixels, kept in memory, top row first, each row padded to 4 bytes.
//
//   format   a pixel is                           colour table
//   pf1bit   one bit, bit 7 of a byte first       2 entries (black, white unless set otherwise)
//   pf8bit   one byte, an index                   256 entries (unset entries black)
//   pf24bit  blue, green, red bytes               none
//   pf32bit  blue, green, red, 0 (a 0x00RRGGBB    none
//            word on this little-endian machine)
//
// A new bitmap is 0 x 0 and 32-bit. Changing the size keeps the pixels that still fit and zeroes the
// rest; changing the format converts the pixels. The palette is the handle the system would realise; an
// indexed bitmap loaded from a BMP gets one made from its colour table, and giving an indexed bitmap a
// palette copies its entries into the colour table. Drawing on the bitmap's canvas ends with the
// bitmap's change notification.
class TBitmap : public TGraphic {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    const char* className() const override { return "TBitmap"; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    void setWidth(int value) override { setSize(value, height_); }
    void setHeight(int value) override { setSize(width_, value); }
    // Negative sizes count as 0. The pixel memory is allocated here: EOutOfMemory when it cannot be.
    void setSize(int width, int height);
    bool empty() const override { return width_ == 0 || height_ == 0; }

    TPixelFormat pixelFormat() const { return format_; }
    // Converting to another format drops the alpha channel.
    void setPixelFormat(TPixelFormat format);
    // Whether the fourth byte of each 32-bit pixel is its alpha (255 opaque) rather than the 0 the platform
    // writes there: set by a picture file that carries transparency, read by colour reduction. Drawing
    // ignores it. Only a 32-bit bitmap has one.
    bool hasAlphaChannel() const { return alphaChannel_; }
    void setAlphaChannel(bool value) { alphaChannel_ = value && format_ == TPixelFormat::pf32bit; }

    const TPalette* palette() override { return palette_.get(); }
    const TPalette* palette() const { return palette_.get(); }
    void setPalette(PalettePtr palette) override;

    // Indexed formats only; empty for 24 and 32 bits.
    const std::vector<TPaletteEntry>& colorTable() const { return colorTable_; }
    void setColorTable(const std::vector<TPaletteEntry>& entries);
    // The colour table as 0x00RRGGBB words, one per possible index (256 for 8 bits, 2 for 1 bit), kept
    // up to date with the table so that drawing reads it without locking.
    const std::uint32_t* colorWords() const { return colorWords_.data(); }

    // Row y, top row 0. EInvalidGraphicOperation "Scan line index out of range" outside the bitmap.
    std::uint8_t* scanLine(int y);
    const std::uint8_t* scanLine(int y) const;
    int stride() const { return stride_; }

    // The colour of one pixel and the colour written to one pixel (nearest table entry when indexed).
    // For tests and small jobs; drawing goes through the canvas by rows.
    TColor pixelColor(int x, int y) const;
    void setPixelColor(int x, int y, TColor color);

    // Created on first use and kept; a memory canvas.
    TCanvas& canvas();
    // The graphic's draw: the whole bitmap stretched into rect on the canvas.
    void draw(TCanvas& canvas, const TRect& rect) override;

    // Windows BMP: 1, 4, 8 (uncompressed or RLE), 16, 24 and 32 bits, bottom-up or top-down. 4-bit and
    // 16-bit images become 8-bit and 24-bit bitmaps. Anything malformed or cut off raises
    // EInvalidGraphic "Bitmap image is not valid" and leaves the bitmap as it was.
    void loadFromStream(TStream& stream) override;
    // A bottom-up BMP of the bitmap's own format; indexed formats carry their whole colour table.
    void saveToStream(TStream& stream) override;

    // From another bitmap: a deep copy of size, format, pixels, colour table and palette. None empties
    // the bitmap.
    void assign(const TPersistent* source) override;
    bool equals(const TGraphic& other) const override;

    // A 1-bit bitmap of width x height from packed rows (bit 7 of a row's first byte is pixel 0), rowBytes
    // apart, top row first. The colour table is black (0), white (1).
    static std::unique_ptr<TBitmap> monochrome(int width, int height, const std::uint8_t* rows, int rowBytes);

private:
    // Pixels come zeroed, and large ones in a way whose first touch costs little (PictureMemory.h).
    using PixelBuffer = PictureMemory;
    static PixelBuffer allocatePixels(int width, int height, TPixelFormat format, int& stride);

    void convertTo(TPixelFormat format);  // setPixelFormat's work, without the notification
    void refreshColorWords();
    // Takes the picture of another bitmap (size, format, alpha channel, pixels, tables, palette); the other gets
    // this one's.
    void swapPicture(TBitmap& other) noexcept;

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    TPixelFormat format_ = TPixelFormat::pf32bit;
    bool alphaChannel_ = false;
    PixelBuffer pixels_;
    std::vector<TPaletteEntry> colorTable_;
    std::vector<std::uint32_t> colorWords_;
    PalettePtr palette_;
    std::unique_ptr<TCanvas> canvas_;  // last: it refers to this bitmap, so it goes first
};

}  // namespace tarvo
