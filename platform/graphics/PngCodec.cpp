#include "platform/graphics/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"

namespace tarvo::png {

namespace {

// How libpng's failures become our exceptions.
//
// libpng reports a failure by calling the error function, which must not return: ours (jumpBack) longjmps
// to the last setjmp. A longjmp that skips a C++ object with a destructor is undefined behaviour, so every
// libpng call that can fail is made inside one of the small "longjmp regions" below: functions that hold
// plain pointers only, call setjmp first and return false when libpng jumped back. The callbacks libpng
// makes (stream reads and writes, memory) never let an exception cross libpng's C frames either: they
// keep it in the Transfer and report a plain libpng error. Back in C++, the caller raises the stream's
// exception again, or EOutOfMemory, or the fixed text. Only libpng's plain getters are called outside
// the regions: they cannot fail.

// What the callbacks share with the C++ code around libpng. It lives in a frame no longjmp leaves.
struct Transfer {
    explicit Transfer(TStream& source) : stream(source) {}
    TStream& stream;
    std::exception_ptr streamError;
    bool outOfMemory = false;
};

Transfer& transferOf(png_structp png) { return *static_cast<Transfer*>(png_get_io_ptr(png)); }

[[noreturn]] void jumpBack(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
// libpng's warnings are about things it repaired or skipped; nobody is listening for them.
void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        static_cast<Transfer*>(png_get_mem_ptr(png))->outOfMemory = true;
    }
    return memory;
}
void release(png_structp /*png*/, png_voidp memory) { std::free(memory); }

// Exactly length bytes, or false; runs inside libpng, so an exception of the stream is kept, not thrown.
bool pull(Transfer& transfer, png_bytep data, std::size_t length) noexcept {
    try {
        std::size_t done = 0;
        while (done < length) {
            const std::int64_t got = transfer.stream.read(data + done, static_cast<std::int64_t>(length - done));
            if (got <= 0) {
                return false;  // the file ends early
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    } catch (...) {
        transfer.streamError = std::current_exception();
        return false;
    }
}

bool push(Transfer& transfer, png_const_bytep data, std::size_t length) noexcept {
    try {
        transfer.stream.writeBuffer(data, static_cast<std::int64_t>(length));
        return true;
    } catch (...) {
        transfer.streamError = std::current_exception();
        return false;
    }
}

void readFromStream(png_structp png, png_bytep data, std::size_t length) {
    if (!pull(transferOf(png), data, length)) {
        png_error(png, "read failed");
    }
}
void writeToStream(png_structp png, png_bytep data, std::size_t length) {
    if (!push(transferOf(png), data, length)) {
        png_error(png, "write failed");
    }
}
// Our streams flush when they are committed or closed.
void flushNothing(png_structp /*png*/) {}

[[noreturn]] void raiseFailure(const Transfer& transfer) {
    if (transfer.streamError) {
        std::rethrow_exception(transfer.streamError);
    }
    if (transfer.outOfMemory) {
        throw EOutOfMemory();
    }
    throw EInvalidGraphic("PNG image is not valid");
}

// libpng's read state for one picture: all the callbacks talk to the one Transfer.
class ReadState {
public:
    explicit ReadState(Transfer& transfer)
        : png_(png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &transfer, jumpBack, ignoreWarning, &transfer, allocate,
                                        release)) {
        if (png_ == nullptr) {
            throw EOutOfMemory();
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw EOutOfMemory();
        }
        png_set_read_fn(png_, &transfer, readFromStream);
    }
    ~ReadState() { png_destroy_read_struct(&png_, &info_, nullptr); }
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

class WriteState {
public:
    explicit WriteState(Transfer& transfer)
        : png_(png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &transfer, jumpBack, ignoreWarning, &transfer, allocate,
                                         release)) {
        if (png_ == nullptr) {
            throw EOutOfMemory();
        }
        info_ = png_create_info_struct(png_);
        if (info_ == nullptr) {
            png_destroy_write_struct(&png_, nullptr);
            throw EOutOfMemory();
        }
        png_set_write_fn(png_, &transfer, writeToStream, flushNothing);
    }
    ~WriteState() { png_destroy_write_struct(&png_, &info_); }
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// ---- Longjmp regions: plain pointers only, setjmp first, false when libpng failed ----

// The chunks up to the first image data. Every ancillary chunk but the transparency is skipped unread,
// gamma and colour profiles too, so that the samples are taken as stored and a chunk costs no more than
// its bytes. The format's own size limits replace libpng's smaller defaults: what a picture may cost is
// decided by its data (MaxInflateRatio).
bool readHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    return true;
}

// Rows of 8-bit blue, green, red, with alpha after them when the picture has any.
bool startRows(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_expand(png);    // palette to colours, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);  // rounded to the nearest 8-bit level rather than cut
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// All rows, every pass of an interlaced picture, then the chunks up to the end: a file cut anywhere fails.
bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// What libpng needs to know of a bitmap to write it.
struct Layout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    const png_color* palette = nullptr;
    int paletteSize = 0;
    bool blueFirst = false;       // rows hold blue, green, red
    bool dropFourthByte = false;  // and a fourth byte after them
    const png_const_bytep* rows = nullptr;
};

bool writeAll(png_structp png, png_infop info, const Layout& layout) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.palette != nullptr) {
        png_set_PLTE(png, info, layout.palette, layout.paletteSize);
    }
    png_write_info(png, info);
    if (layout.blueFirst) {
        png_set_bgr(png);
    }
    if (layout.dropFourthByte) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        png_write_row(png, layout.rows[y]);
    }
    png_write_end(png, nullptr);
    return true;
}

// ---- End of the longjmp regions ----

// What the remaining bytes of a file may inflate to at most.
std::int64_t inflateLimit(std::int64_t bytesLeft) {
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    if (bytesLeft > (Largest - InflateSlack) / MaxInflateRatio) {
        return Largest;
    }
    return std::max<std::int64_t>(bytesLeft, 0) * MaxInflateRatio + InflateSlack;
}

// Whether the inflated rows of the picture, a filter byte and the packed pixels each, pass by pass when it
// is interlaced, come to at most limit bytes.
bool rowsFit(png_uint_32 width, png_uint_32 height, int bitsPerPixel, bool interlaced, std::int64_t limit) {
    std::int64_t total = 0;
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::int64_t columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const std::int64_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0) {
            continue;
        }
        const std::int64_t rowBytes = 1 + (columns * bitsPerPixel + 7) / 8;
        if (rows > (limit - total) / rowBytes) {
            return false;
        }
        total += rows * rowBytes;
    }
    return true;
}

bool everyPixelOpaque(const TBitmap& bitmap) {
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            if (row[x * 4 + 3] != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<TBitmap> read(TStream& stream, std::int64_t pixelLimit) {
    Transfer transfer{stream};
    ReadState state(transfer);
    png_structp png = state.png();
    png_infop info = state.info();
    if (!readHeader(png, info)) {
        raiseFailure(transfer);
    }

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    checkPicturePixels(width, height, pixelLimit);
    const int bitsPerPixel = png_get_channels(png, info) * png_get_bit_depth(png, info);
    const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
    if (!rowsFit(width, height, bitsPerPixel, interlaced, inflateLimit(stream.size() - stream.position()))) {
        throw EInvalidGraphic("PNG image is not valid");
    }
    const bool withAlpha =
        (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (!startRows(png, info)) {
        raiseFailure(transfer);
    }

    // libpng keeps sizes below 2^31, so they fit an int; whether the bitmap fits memory is setSize's call.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(withAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    bitmap->setAlphaChannel(withAlpha);
    bitmap->setSize(static_cast<int>(width), static_cast<int>(height));
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = bitmap->scanLine(static_cast<int>(y));
    }
    if (!readRows(png, rows.data())) {
        raiseFailure(transfer);
    }
    // A transparency that no pixel uses leaves an opaque picture.
    if (withAlpha && everyPixelOpaque(*bitmap)) {
        bitmap->setPixelFormat(TPixelFormat::pf24bit);
    }
    return bitmap;
}

void write(const TBitmap& bitmap, TStream& stream) {
    if (bitmap.empty()) {
        throw EInvalidGraphicOperation("An empty bitmap cannot be written as PNG");
    }
    Layout layout;
    layout.width = static_cast<png_uint_32>(bitmap.width());
    layout.height = static_cast<png_uint_32>(bitmap.height());
    std::vector<png_color> palette;
    switch (bitmap.pixelFormat()) {
        case TPixelFormat::pf1bit:
        case TPixelFormat::pf8bit:
            for (const TPaletteEntry& entry : bitmap.colorTable()) {
                palette.push_back({entry.red, entry.green, entry.blue});
            }
            layout.bitDepth = bitmap.pixelFormat() == TPixelFormat::pf1bit ? 1 : 8;
            layout.colorType = PNG_COLOR_TYPE_PALETTE;
            layout.palette = palette.data();
            layout.paletteSize = static_cast<int>(palette.size());
            break;
        case TPixelFormat::pf24bit: layout.blueFirst = true; break;
        case TPixelFormat::pf32bit:
            layout.blueFirst = true;
            if (bitmap.hasAlphaChannel()) {
                layout.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            } else {
                layout.dropFourthByte = true;
            }
            break;
    }
    std::vector<png_const_bytep> rows(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        rows[y] = bitmap.scanLine(static_cast<int>(y));
    }
    layout.rows = rows.data();

    Transfer transfer{stream};
    WriteState state(transfer);
    if (!writeAll(state.png(), state.info(), layout)) {
        if (transfer.streamError) {
            std::rethrow_exception(transfer.streamError);
        }
        // A bitmap always makes a valid header, so only memory can have run out.
        throw EOutOfMemory();
    }
}

}  // namespace tarvo::png
