#include "platform/graphics/PpmCodec.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"

namespace tarvo::ppm {

namespace {

// A binary PPM:
//
//   "P6"  space  width  space  height  space  maxval  one whitespace byte  raster
//
// "space" is one or more whitespace bytes (blank, tab, line feed, vertical tab, form feed, carriage
// return) and comments: a '#' up to the end of its line. The numbers are decimal. The raster holds the
// pixels top row first, left to right, each as red, green and blue samples of one byte when the maxval is
// below 256 and of two bytes, most significant first, otherwise.

constexpr int End = -1;
constexpr std::int64_t LargestSize = std::numeric_limits<int>::max();
constexpr std::int64_t LargestMaxval = 65535;

[[noreturn]] void invalid() { throw EInvalidGraphic("PPM image is not valid"); }

bool isWhitespace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}
bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }

// The header, byte by byte: the raster starts right behind its last byte, so nothing may be read ahead.
class HeaderScanner {
public:
    explicit HeaderScanner(TStream& stream) : stream_(stream) { advance(); }

    // The "P6" the picture starts with.
    void signature() {
        if (current_ != 'P') {
            invalid();
        }
        advance();
        if (current_ != '6') {
            invalid();
        }
        advance();
    }

    // Space, then a number from 1 to largest.
    std::int64_t number(std::int64_t largest) {
        if (!isWhitespace(current_) && current_ != '#') {
            invalid();
        }
        while (isWhitespace(current_) || current_ == '#') {
            if (current_ == '#') {
                while (current_ != End && current_ != '\n' && current_ != '\r') {
                    advance();
                }
            } else {
                advance();
            }
        }
        if (!isDigit(current_)) {
            invalid();
        }
        std::int64_t value = 0;
        while (isDigit(current_)) {
            value = value * 10 + (current_ - '0');
            if (value > largest) {
                invalid();
            }
            advance();
        }
        if (value == 0) {
            invalid();
        }
        return value;
    }

    // The single whitespace byte between the maxval and the raster.
    void rasterStart() {
        if (!isWhitespace(current_)) {
            invalid();
        }
    }

private:
    void advance() {
        std::uint8_t byte = 0;
        current_ = stream_.read(&byte, 1) == 1 ? byte : End;
    }

    TStream& stream_;
    int current_ = End;
};

void readExactly(TStream& stream, std::uint8_t* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t got = stream.read(buffer + done, count - done);
        if (got <= 0) {
            invalid();
        }
        done += got;
    }
}

}  // namespace

std::unique_ptr<TBitmap> read(TStream& stream, std::int64_t pixelLimit) {
    HeaderScanner header(stream);
    header.signature();
    const std::int64_t width = header.number(LargestSize);
    const std::int64_t height = header.number(LargestSize);
    const std::int64_t maxval = header.number(LargestMaxval);
    header.rasterStart();

    // Only once the raster is known to be there may the picture's memory be asked for. A stream that cannot
    // tell what it holds (a pipe) gives the raster first, taken as it arrives, and the picture after it.
    const int sampleBytes = maxval < 256 ? 1 : 2;
    const std::int64_t rowBytes = width * 3 * sampleBytes;
    std::vector<std::uint8_t> raster;
    if (stream.seekable()) {
        if (height > (stream.size() - stream.position()) / rowBytes) {
            invalid();
        }
        checkPicturePixels(width, height, pixelLimit);
    } else {
        checkPicturePixels(width, height, pixelLimit);
        if (height > std::numeric_limits<std::int64_t>::max() / rowBytes ||
            !readArriving(stream, raster, height * rowBytes)) {
            invalid();
        }
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf24bit);
    bitmap->setSize(static_cast<int>(width), static_cast<int>(height));

    // level = sample * 255 / maxval, rounded; a table, since a row may hold millions of samples.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(maxval) + 1);
    for (std::int64_t sample = 0; sample <= maxval; ++sample) {
        levels[static_cast<std::size_t>(sample)] = static_cast<std::uint8_t>((sample * 255 + maxval / 2) / maxval);
    }
    std::vector<std::uint8_t> rowBuffer(raster.empty() ? static_cast<std::size_t>(rowBytes) : 0);
    const std::uint8_t* row = nullptr;
    auto levelAt = [&](std::int64_t index) {
        const auto at = static_cast<std::size_t>(index * sampleBytes);
        const std::int64_t sample = sampleBytes == 1 ? row[at] : row[at] << 8 | row[at + 1];
        if (sample > maxval) {
            invalid();
        }
        return levels[static_cast<std::size_t>(sample)];
    };
    for (int y = 0; y < height; ++y) {
        if (raster.empty()) {
            readExactly(stream, rowBuffer.data(), rowBytes);
            row = rowBuffer.data();
        } else {
            row = raster.data() + y * rowBytes;
        }
        // Red, green, blue in the file; blue, green, red in the bitmap.
        std::uint8_t* out = bitmap->scanLine(y);
        for (std::int64_t x = 0; x < width; ++x) {
            out[x * 3 + 2] = levelAt(x * 3);
            out[x * 3 + 1] = levelAt(x * 3 + 1);
            out[x * 3] = levelAt(x * 3 + 2);
        }
    }
    return bitmap;
}

}  // namespace tarvo::ppm
