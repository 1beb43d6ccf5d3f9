#include "platform/graphics/PictureFiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/core/Exceptions.h"
#include "platform/core/OutputFileStream.h"
#include "platform/core/Streams.h"
#include "platform/graphics/PictureSequence.h"
#include "platform/graphics/PngCodec.h"

namespace tarvo {

namespace {

// The first bytes that tell the formats apart. PNG's 0x89 "PNG" already cannot be text or another
// format; the rest of its 8-byte signature is libpng's to check, so that a damaged one is reported as a
// PNG that is not valid rather than as an unknown format.
constexpr std::array<std::uint8_t, 4> PngStart = {0x89, 'P', 'N', 'G'};
constexpr std::array<std::uint8_t, 2> PpmStart = {'P', '6'};
constexpr std::array<std::uint8_t, 2> BmpStart = {'B', 'M'};
constexpr std::array<std::uint8_t, 4> YuvStart = {'Y', 'U', 'V', '4'};  // of "YUV4MPEG2 ", the reader checks the rest

bool startsWith(std::span<const std::uint8_t> first, std::span<const std::uint8_t> start) {
    return first.size() >= start.size() && std::equal(start.begin(), start.end(), first.begin());
}

}  // namespace

const char* pictureFormatOf(std::span<const std::uint8_t> first) {
    if (startsWith(first, PngStart)) return "PNG";
    if (startsWith(first, PpmStart)) return "PPM";
    if (startsWith(first, BmpStart)) return "BMP";
    if (startsWith(first, YuvStart)) return "YUV4MPEG2";
    return nullptr;
}

void checkPicturePixels(std::int64_t width, std::int64_t height, std::int64_t pixelLimit) {
    if (width > 0 && height > pixelLimit / width) throw EInvalidGraphic(PicturePixelLimitExceeded);
}

std::unique_ptr<TBitmap> readPicture(TStream& stream, std::int64_t pixelLimit) {
    TPictureSequence sequence(stream, pixelLimit);
    std::unique_ptr<TBitmap> picture = sequence.next();
    if (!picture) throw EInvalidGraphic(YuvStreamNotValid);  // only a video can hold no picture
    return picture;
}

std::unique_ptr<TBitmap> readPictureFile(const std::filesystem::path& path, std::int64_t pixelLimit) {
    TFileStream stream(path.string());
    return readPicture(stream, pixelLimit);
}

void writePNG(const TBitmap& picture, TStream& stream) { png::write(picture, stream); }

void writePNGFile(const TBitmap& picture, const std::filesystem::path& path) {
    // Destroyed without commit, the stream puts nothing in place: a failed write leaves the named file alone.
    TOutputFileStream stream(path.string());
    png::write(picture, stream);
    stream.commit();
}

}  // namespace tarvo
