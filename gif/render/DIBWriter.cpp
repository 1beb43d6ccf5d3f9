/*
 * Builds a complete BMP in memory and loads a bitmap from it. The constructor checks format and
 * size and works out the stride. The first rowAddress call allocates the buffer and fills in the
 * headers and colour table; the caller then writes pixels through the pointers it gets. handOver
 * passes the bytes to the target as a stream and empties the writer, so row pointers hold only
 * until then.
 */
#include "gif/render/DIBWriter.h"

#include <algorithm>
#include <new>

#include "gif/Format.h"
#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/PictureMemory.h"

namespace tarvo {

namespace {
constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int ColorTableEntries = MaxTableColors;

void putWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Low byte first, as BMP wants, whatever the host's byte order or the field's alignment: 1078, the
// pixel offset with a colour table, becomes 36 04 00 00 in hex.
void putLong(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

TDIBWriter::TDIBWriter(TBitmap& target, TPixelFormat format, int width, int height, const TPalette* palette)
    : target_(target), bitsPerPixel_(0), palette_(palette), width_(width), height_(height), stride_(0) {
    if (format == TPixelFormat::pf8bit)
        bitsPerPixel_ = 8;
    else if (format == TPixelFormat::pf24bit)
        bitsPerPixel_ = 24;
    else
        raiseGIFError(msg::UnsupportedPixelFormat);
    if (width <= 0 || height <= 0) raiseGIFError(msg::InvalidImageDimensions);
    // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    stride_ = static_cast<int>(((std::int64_t(width) * bitsPerPixel_ + 31) / 32) * 4);
}

void TDIBWriter::allocateDIB() {
    releaseDIB();
    headerSize_ = InfoHeaderSize + (bitsPerPixel_ == 8 ? ColorTableEntries * 4 : 0);
    pixelAreaSize_ = std::int64_t(stride_) * height_;
    try {
        // The rows are all written before the hand-over; the headers are filled in below. The memory is
        // made present in one call before the vector zeroes it, not one page fault at a time.
        const auto total = static_cast<std::size_t>(FileHeaderSize + headerSize_ + pixelAreaSize_);
        dib_.reserve(total);
        prepareForWriting(dib_.data(), total);
        dib_.resize(total);
    } catch (const std::bad_alloc&) {
        // Also sets pixelAreaSize_ back to 0, so that handOver after a failed allocation leaves
        // the target alone.
        releaseDIB();
        throw EOutOfMemory(msg::DIBAllocationFailed);
    }

    // Fields not written below (reserved words, compression, image size, resolution) keep the
    // zeros from resize.
    std::uint8_t* file = dib_.data();
    file[0] = 'B';
    file[1] = 'M';
    putLong(file + 2, static_cast<std::uint32_t>(dib_.size()));
    putLong(file + 10, static_cast<std::uint32_t>(FileHeaderSize + headerSize_));

    std::uint8_t* info = file + FileHeaderSize;
    // The palette is read only here, so later changes to it do not reach this DIB.
    const int n = (bitsPerPixel_ == 8 && palette_) ? std::min(palette_->entryCount(), ColorTableEntries) : 0;
    putLong(info + 0, InfoHeaderSize);
    putLong(info + 4, static_cast<std::uint32_t>(width_));
    putLong(info + 8, static_cast<std::uint32_t>(height_));
    putWord(info + 12, 1);
    putWord(info + 14, static_cast<std::uint16_t>(bitsPerPixel_));
    putLong(info + 32, bitsPerPixel_ == 8 ? ColorTableEntries : 0);
    putLong(info + 36, static_cast<std::uint32_t>(n));
    if (bitsPerPixel_ == 8) {
        std::uint8_t* table = info + InfoHeaderSize;
        for (int i = 0; i < n; ++i) {
            const TPaletteEntry& entry = palette_->entries()[static_cast<std::size_t>(i)];
            table[4 * i + 0] = entry.blue;
            table[4 * i + 1] = entry.green;
            table[4 * i + 2] = entry.red;
        }
    }
}

void TDIBWriter::releaseDIB() {
    dib_.clear();
    // clear alone would keep the capacity.
    dib_.shrink_to_fit();
    pixelAreaSize_ = 0;
}

// With height 3, row 0 starts two strides into the pixel area and row 2 at its beginning.
std::uint8_t* TDIBWriter::rowAddress(int row) {
    if (dib_.empty()) allocateDIB();
    if (pixelAreaSize_ == 0) raiseGIFError(msg::ImageHasNoDIB);
    if (row < 0 || row >= height_) throw EInvalidGraphicOperation(msg::ScanLineOutOfRange);
    // The rows lie bottom-up.
    return dib_.data() + FileHeaderSize + headerSize_ + std::int64_t(height_ - row - 1) * stride_;
}

void TDIBWriter::handOver() {
    // Without an earlier rowAddress call there is nothing to load, and the target stays as it was.
    if (pixelAreaSize_ > 0) {
        TMemoryStream stream(std::move(dib_));
        target_.loadFromStream(stream);
    }
    releaseDIB();
}

}  // namespace tarvo
