#include "platform/graphics/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/Exceptions.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/RowOps.h"

namespace tarvo {

namespace {

// No machine we run on has a terabyte for one picture; refusing earlier also keeps the sanitizers'
// allocators from aborting on absurd requests instead of letting us raise EOutOfMemory.
constexpr std::int64_t MaxPixelBytes = std::int64_t{1} << 40;

// Tables and row buffers come from the standard containers; their failure is the same out-of-memory as
// a pixel buffer's.
template <typename Work>
void orOutOfMemory(Work work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

// A colour table holds colours only: the palette's flags are the system's business, not the pixels'.
void copyColors(const std::vector<TPaletteEntry>& from, std::vector<TPaletteEntry>& to) {
    const std::size_t count = std::min(from.size(), to.size());
    for (std::size_t index = 0; index < count; ++index) {
        to[index] = {from[index].red, from[index].green, from[index].blue, 0};
    }
}

bool isIndexed(TPixelFormat format) { return format == TPixelFormat::pf1bit || format == TPixelFormat::pf8bit; }

std::size_t tableSizeOf(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 2;
        case TPixelFormat::pf8bit: return 256;
        default: return 0;
    }
}

// Bytes of a row that hold pixels (the last one maybe partly), without the padding to 4.
std::int64_t usedRowBytes(std::int64_t width, TPixelFormat format) { return (width * bitsPerPixelOf(format) + 7) / 8; }

// The table a true-colour picture gets when it is converted to 8 bits without a palette to go by: the 16
// system colours, a 6 x 6 x 6 colour cube and 24 greys between the cube's greys.
std::vector<TPaletteEntry> fixedTable() {
    std::vector<TPaletteEntry> table(rowops::SystemColors.begin(), rowops::SystemColors.end());
    for (int red = 0; red < 6; ++red) {
        for (int green = 0; green < 6; ++green) {
            for (int blue = 0; blue < 6; ++blue) {
                table.push_back({static_cast<std::uint8_t>(red * 51), static_cast<std::uint8_t>(green * 51),
                                 static_cast<std::uint8_t>(blue * 51), 0});
            }
        }
    }
    for (int step = 1; table.size() < 256; ++step) {
        const auto level = static_cast<std::uint8_t>(step * 255 / 25);
        table.push_back({level, level, level, 0});
    }
    return table;
}

}  // namespace

int bitsPerPixelOf(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
    }
    return 32;
}

TBitmap::PixelBuffer TBitmap::allocatePixels(int width, int height, TPixelFormat format, int& stride) {
    // All in 64 bits: a width times a height that does not fit must fail here, never wrap into a small buffer.
    const std::int64_t rowStride = (std::int64_t{width} * bitsPerPixelOf(format) + 31) / 32 * 4;
    if (rowStride > std::numeric_limits<int>::max() || (height > 0 && rowStride > MaxPixelBytes / height)) {
        throw EOutOfMemory();
    }
    stride = static_cast<int>(rowStride);
    const std::int64_t bytes = rowStride * height;
    if (bytes == 0) {
        return PixelBuffer();
    }
    return allocatePictureMemory(static_cast<std::size_t>(bytes));
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::setSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) {
        return;
    }
    int stride = 0;
    PixelBuffer pixels = allocatePixels(width, height, format_, stride);
    // Keep what still fits: whole bytes of the overlap, then the overlap's last bits of a partly used byte
    // (the rest of that byte may be old padding, which must come back as zero pixels).
    // A bitmap 0 pixels wide has rows but no pixel memory: nothing to keep.
    const int rows = (pixels_ && pixels) ? std::min(height, height_) : 0;
    const std::int64_t overlap = std::min(width, width_);
    const std::int64_t bitsUsed = overlap * bitsPerPixelOf(format_);
    const auto wholeBytes = static_cast<std::size_t>(bitsUsed / 8);
    const int spareBits = static_cast<int>(bitsUsed % 8);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* from = pixels_.get() + std::int64_t{y} * stride_;
        std::uint8_t* to = pixels.get() + std::int64_t{y} * stride;
        std::memcpy(to, from, wholeBytes);
        if (spareBits != 0) {
            to[wholeBytes] = static_cast<std::uint8_t>(from[wholeBytes] & (0xFF00u >> spareBits));
        }
    }
    pixels_ = std::move(pixels);
    stride_ = stride;
    width_ = width;
    height_ = height;
    changed(*this);
}

// The colour table of the new format: a 1-bit picture gets black and white; an 8-bit one keeps the two
// colours of a 1-bit picture, and converted true-colour pixels get the fixed table (an all-black table
// would turn them all black); an 8-bit table otherwise starts black. A palette, when the bitmap has one,
// overrides the first entries in every case.
void TBitmap::setPixelFormat(TPixelFormat format) {
    if (format == format_) {
        return;
    }
    orOutOfMemory([&] { convertTo(format); });
    alphaChannel_ = false;
    changed(*this);
}

void TBitmap::convertTo(TPixelFormat format) {
    std::vector<TPaletteEntry> table;
    if (format == TPixelFormat::pf1bit) {
        table = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (format == TPixelFormat::pf8bit) {
        if (format_ == TPixelFormat::pf1bit) {
            table = colorTable_;
        } else if (!empty() && palette_ == nullptr) {
            table = fixedTable();
        }
        table.resize(256);
    }
    if (palette_ != nullptr) {
        copyColors(palette_->entries(), table);
    }
    std::vector<std::uint32_t> words(table.size());
    std::ranges::transform(table, words.begin(), [](const TPaletteEntry& entry) { return rowops::wordOf(entry); });

    int stride = 0;
    PixelBuffer pixels = allocatePixels(width_, height_, format, stride);
    if (height_ > 0 && width_ > 0) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(width_));
        rowops::TColorMatcher matcher(words.data(), static_cast<int>(words.size()));
        for (int y = 0; y < height_; ++y) {
            rowops::readRow(pixels_.get() + std::int64_t{y} * stride_, format_, colorWords_.data(), 0, width_,
                            row.data());
            rowops::writeRow(pixels.get() + std::int64_t{y} * stride, format, 0, width_, row.data(), &matcher, nullptr);
        }
    }
    pixels_ = std::move(pixels);
    stride_ = stride;
    format_ = format;
    colorTable_ = std::move(table);
    colorWords_ = std::move(words);
}

void TBitmap::setPalette(PalettePtr palette) {
    palette_ = std::move(palette);
    if (palette_ != nullptr && isIndexed(format_)) {
        copyColors(palette_->entries(), colorTable_);
        refreshColorWords();
    }
    setPaletteModified(true);
    changed(*this);
}

// The table becomes the given entries' colours, padded with black (entries beyond the table's size are
// ignored).
// True-colour bitmaps have no table and are left alone.
void TBitmap::setColorTable(const std::vector<TPaletteEntry>& entries) {
    if (!isIndexed(format_)) {
        return;
    }
    std::vector<TPaletteEntry> table(tableSizeOf(format_));
    copyColors(entries, table);
    colorTable_ = std::move(table);
    refreshColorWords();
    changed(*this);
}

void TBitmap::refreshColorWords() {
    colorWords_.resize(colorTable_.size());
    std::ranges::transform(colorTable_, colorWords_.begin(),
                           [](const TPaletteEntry& entry) { return rowops::wordOf(entry); });
}

std::uint8_t* TBitmap::scanLine(int y) {
    return const_cast<std::uint8_t*>(static_cast<const TBitmap&>(*this).scanLine(y));
}

const std::uint8_t* TBitmap::scanLine(int y) const {
    if (y < 0 || y >= height_ || width_ == 0) {
        throw EInvalidGraphicOperation("Scan line index out of range");
    }
    return pixels_.get() + std::int64_t{y} * stride_;
}

TColor TBitmap::pixelColor(int x, int y) const {
    const std::uint8_t* row = scanLine(y);
    if (x < 0 || x >= width_) {
        throw EInvalidGraphicOperation("Pixel index out of range");
    }
    std::uint32_t word = 0;
    rowops::readRow(row, format_, colorWords_.data(), x, 1, &word);
    return rowops::colorOf(word);
}

void TBitmap::setPixelColor(int x, int y, TColor color) {
    std::uint8_t* row = scanLine(y);
    if (x < 0 || x >= width_) {
        throw EInvalidGraphicOperation("Pixel index out of range");
    }
    const std::uint32_t word = rowops::wordOf(color);
    rowops::TColorMatcher matcher(colorWords_.data(), static_cast<int>(colorWords_.size()));
    rowops::writeRow(row, format_, x, 1, &word, &matcher, nullptr);
}

TCanvas& TBitmap::canvas() {
    if (canvas_ == nullptr) {
        canvas_ = std::make_unique<TCanvas>(*this, TCanvasKind::ckMemory);
        canvas_->onChange = [this](TObject& /*sender*/) { changed(*this); };
    }
    return *canvas_;
}

void TBitmap::draw(TCanvas& canvas, const TRect& rect) {
    canvas.stretchBitmap(rect, *this, TRect{0, 0, width_, height_});
}

void TBitmap::swapPicture(TBitmap& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(stride_, other.stride_);
    std::swap(format_, other.format_);
    std::swap(alphaChannel_, other.alphaChannel_);
    std::swap(pixels_, other.pixels_);
    std::swap(colorTable_, other.colorTable_);
    std::swap(colorWords_, other.colorWords_);
    std::swap(palette_, other.palette_);
}

void TBitmap::loadFromStream(TStream& stream) {
    // Read into a bitmap of its own, so that a failure leaves this one as it was.
    std::unique_ptr<TBitmap> loaded = bmp::read(stream);
    swapPicture(*loaded);
    changed(*this);
}

void TBitmap::saveToStream(TStream& stream) { bmp::write(*this, stream); }

void TBitmap::assign(const TPersistent* source) {
    if (source == nullptr) {
        TBitmap blank;
        swapPicture(blank);
        changed(*this);
        return;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(source);
    if (bitmap == nullptr) {
        TGraphic::assign(source);
        return;
    }
    if (bitmap == this) {
        return;
    }
    TBitmap copy;
    orOutOfMemory([&] {
        copy.pixels_ = allocatePixels(bitmap->width_, bitmap->height_, bitmap->format_, copy.stride_);
        if (copy.pixels_ != nullptr) {
            std::memcpy(copy.pixels_.get(), bitmap->pixels_.get(),
                        static_cast<std::size_t>(std::int64_t{bitmap->stride_} * bitmap->height_));
        }
        copy.width_ = bitmap->width_;
        copy.height_ = bitmap->height_;
        copy.format_ = bitmap->format_;
        copy.alphaChannel_ = bitmap->alphaChannel_;
        copy.colorTable_ = bitmap->colorTable_;
        copy.colorWords_ = bitmap->colorWords_;
        copy.palette_ = bitmap->palette_ != nullptr ? bitmap->palette_->copy() : nullptr;
    });
    swapPicture(copy);
    changed(*this);
}

// Only the bits that are pixels count: the padding at the end of each row may hold anything.
bool TBitmap::equals(const TGraphic& other) const {
    const auto* bitmap = dynamic_cast<const TBitmap*>(&other);
    if (bitmap == nullptr) {
        return false;
    }
    if (bitmap == this) {
        return true;
    }
    if (width_ != bitmap->width_ || height_ != bitmap->height_ || format_ != bitmap->format_ ||
        colorTable_ != bitmap->colorTable_) {
        return false;
    }
    const std::int64_t bitsUsed = std::int64_t{width_} * bitsPerPixelOf(format_);
    const auto wholeBytes = static_cast<std::size_t>(bitsUsed / 8);
    const int spareBits = static_cast<int>(bitsUsed % 8);
    const auto spareMask = static_cast<std::uint8_t>(0xFF00u >> spareBits);
    for (int y = 0; y < height_ && width_ > 0; ++y) {
        const std::uint8_t* mine = scanLine(y);
        const std::uint8_t* theirs = bitmap->scanLine(y);
        if (std::memcmp(mine, theirs, wholeBytes) != 0) {
            return false;
        }
        if (spareBits != 0 && ((mine[wholeBytes] ^ theirs[wholeBytes]) & spareMask) != 0) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<TBitmap> TBitmap::monochrome(int width, int height, const std::uint8_t* rows, int rowBytes) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf1bit);
    bitmap->setSize(width, height);
    if (bitmap->empty()) {
        return bitmap;
    }
    const std::int64_t used = usedRowBytes(bitmap->width_, TPixelFormat::pf1bit);
    if (rows == nullptr || rowBytes < used) {
        throw EInvalidGraphicOperation("Mask rows are shorter than the mask is wide");
    }
    const int spareBits = bitmap->width_ % 8;
    for (int y = 0; y < bitmap->height_; ++y) {
        std::uint8_t* row = bitmap->scanLine(y);
        std::memcpy(row, rows + std::int64_t{y} * rowBytes, static_cast<std::size_t>(used));
        // The bits past the width are padding of the caller's rows; here they stay zero.
        if (spareBits != 0) {
            row[used - 1] = static_cast<std::uint8_t>(row[used - 1] & (0xFF00u >> spareBits));
        }
    }
    return bitmap;
}

}  // namespace tarvo
