#include "platform/graphics/PictureFiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/OutputFileStream.h"
#include "platform/core/Streams.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/PpmCodec.h"

namespace tarvo {

namespace {

// The first bytes that tell the formats apart. PNG's 0x89 "PNG" already cannot be text or another
// format; the rest of its 8-byte signature is libpng's to check, so that a damaged one is reported as a
// PNG that is not valid rather than as an unknown format.
constexpr std::array<std::uint8_t, 4> PngStart = {0x89, 'P', 'N', 'G'};
constexpr std::array<std::uint8_t, 2> PpmStart = {'P', '6'};
constexpr std::array<std::uint8_t, 2> BmpStart = {'B', 'M'};

bool startsWith(std::span<const std::uint8_t> first, std::span<const std::uint8_t> start) {
    return first.size() >= start.size() && std::equal(start.begin(), start.end(), first.begin());
}

}  // namespace

const char* pictureFormatOf(std::span<const std::uint8_t> first) {
    if (startsWith(first, PngStart)) return "PNG";
    if (startsWith(first, PpmStart)) return "PPM";
    if (startsWith(first, BmpStart)) return "BMP";
    return nullptr;
}

void checkPicturePixels(std::int64_t width, std::int64_t height, std::int64_t pixelLimit) {
    if (width > 0 && height > pixelLimit / width) throw EInvalidGraphic(PicturePixelLimitExceeded);
}

std::unique_ptr<TBitmap> readPicture(TStream& stream, std::int64_t pixelLimit) {
    const std::int64_t start = stream.position();
    std::array<std::uint8_t, PngStart.size()> head{};
    std::int64_t count = 0;
    while (count < static_cast<std::int64_t>(head.size())) {
        const std::int64_t got = stream.read(head.data() + count, static_cast<std::int64_t>(head.size()) - count);
        if (got <= 0) {
            break;
        }
        count += got;
    }
    stream.seek(start, SeekOrigin::Beginning);

    const char* format = pictureFormatOf(std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(count)));
    if (format == nullptr) throw EInvalidGraphic("Unknown picture format");
    const std::string_view name = format;
    if (name == "PNG") return png::read(stream, pixelLimit);
    if (name == "PPM") return ppm::read(stream, pixelLimit);
    std::unique_ptr<TBitmap> bitmap = bmp::read(stream);
    bitmap->setPixelFormat(TPixelFormat::pf24bit);  // a BMP has no alpha: opaque
    return bitmap;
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
