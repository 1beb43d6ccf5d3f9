#include "platform/graphics/Y4mCodec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "platform/graphics/PictureSequence.h"

namespace tarvo::y4m {

namespace {

// A YUV4MPEG2 stream:
//
//   "YUV4MPEG2" { " " tag } "\n"                 the stream header
//   { "FRAME" { " " tag } "\n"  Y  [U  V] }      each frame
//
// A tag is a letter and its value: W width, H height, F frame rate n:d, I interlacing (p, t, b, m or ?),
// A pixel aspect n:d, C the chroma layout, X anything else (XCOLORRANGE=FULL or LIMITED). Other letters are
// passed over, as are a FRAME line's tags. The planes hold one byte a sample, rows top first: Y width x
// height, then U and V each ceil(width / 2^shiftX) x ceil(height / 2^shiftY).
//
// The 420 layouts differ only in where their chroma samples sit between the luma ones; each chroma sample is
// used for every luma sample it covers (replicated, not interpolated), so they read alike.

constexpr std::string_view Signature = "YUV4MPEG2";
constexpr std::string_view FrameMarker = "FRAME";
constexpr std::int64_t LargestSize = std::numeric_limits<int>::max();

struct NamedLayout {
    std::string_view name;
    ChromaLayout layout;
};
constexpr std::array<NamedLayout, 7> Layouts = {{{"420jpeg", {1, 1, true}},
                                                 {"420mpeg2", {1, 1, true}},
                                                 {"420paldv", {1, 1, true}},
                                                 {"420", {1, 1, true}},
                                                 {"422", {1, 0, true}},
                                                 {"444", {0, 0, true}},
                                                 {"mono", {0, 0, false}}}};

[[noreturn]] void invalid() { throw EInvalidGraphic(YuvStreamNotValid); }

// A header or FRAME line without its line feed; false when the stream ends before its first byte. A line is
// held whole, so what it costs follows the bytes that came.
bool readLine(TStream& stream, std::string& line) {
    line.clear();
    std::uint8_t byte = 0;
    while (stream.read(&byte, 1) == 1) {
        if (byte == '\n') return true;
        line.push_back(static_cast<char>(byte));
    }
    if (line.empty()) return false;
    invalid();
}

// The line's word ("YUV4MPEG2", "FRAME") and its tags, each checked to be there.
std::vector<std::string_view> tagsOf(std::string_view line, std::string_view word) {
    std::vector<std::string_view> tags;
    std::size_t at = line.find(' ');
    if (line.substr(0, at) != word) invalid();
    while (at != std::string_view::npos) {
        const std::size_t end = line.find(' ', at + 1);
        const std::string_view tag = line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
        if (tag.empty()) invalid();
        tags.push_back(tag);
        at = end;
    }
    return tags;
}

std::int64_t numberOf(std::string_view text, std::int64_t smallest, std::int64_t largest) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size() ||
        value < smallest || value > largest) {
        invalid();
    }
    return value;
}

// "n:d"; 0:0 stands for unknown.
std::pair<std::int64_t, std::int64_t> ratioOf(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) invalid();
    const std::int64_t numerator = numberOf(text.substr(0, colon), 0, LargestSize);
    const std::int64_t denominator = numberOf(text.substr(colon + 1), 0, LargestSize);
    if ((numerator == 0) != (denominator == 0)) invalid();
    return {numerator, denominator};
}

// BT.601 to RGB in 16.16 fixed point, a table per term: red = luma + redV, green = luma + greenU + greenV,
// blue = luma + blueU. Limited range takes luma 16..235 and chroma 16..240 to the full 0..255.
struct Conversion {
    std::array<std::int32_t, 256> luma{}, redV{}, greenU{}, greenV{}, blueU{};

    explicit Conversion(bool fullRange) {
        constexpr double Kr = 0.299, Kb = 0.114, Kg = 1 - Kr - Kb;
        const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
        const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
        const double lumaBlack = fullRange ? 0 : 16;
        auto fixed = [](double value) { return static_cast<std::int32_t>(std::lround(value * 65536)); };
        for (int i = 0; i < 256; ++i) {
            const double chroma = (i - 128) * chromaScale;
            luma[i] = fixed((i - lumaBlack) * lumaScale + 0.5);  // the half rounds the sums below
            redV[i] = fixed(2 * (1 - Kr) * chroma);
            greenU[i] = fixed(-2 * (1 - Kb) * Kb / Kg * chroma);
            greenV[i] = fixed(-2 * (1 - Kr) * Kr / Kg * chroma);
            blueU[i] = fixed(2 * (1 - Kb) * chroma);
        }
    }

    static std::uint8_t level(std::int32_t fixed) { return static_cast<std::uint8_t>(std::clamp(fixed >> 16, 0, 255)); }
};

}  // namespace

Reader::Reader(TStream& stream, std::int64_t pixelLimit) : stream_(stream) {
    std::string line;
    if (!readLine(stream_, line)) invalid();
    std::int64_t width = 0, height = 0;
    for (const std::string_view tag : tagsOf(line, Signature)) {
        const std::string_view value = tag.substr(1);
        switch (tag.front()) {
            case 'W': width = numberOf(value, 1, LargestSize); break;
            case 'H': height = numberOf(value, 1, LargestSize); break;
            case 'F': {
                const auto [numerator, denominator] = ratioOf(value);
                framesPerSecond_ = denominator == 0 ? 0 : double(numerator) / double(denominator);
                break;
            }
            case 'A': ratioOf(value); break;
            case 'I':
                if (value.size() != 1 || std::string_view("ptbm?").find(value.front()) == std::string_view::npos)
                    invalid();
                break;
            case 'C': {
                const auto found = std::find_if(Layouts.begin(), Layouts.end(),
                                                [&](const NamedLayout& named) { return named.name == value; });
                if (found == Layouts.end()) throw EInvalidGraphic(YuvFormatNotSupported);
                chroma_ = found->layout;
                break;
            }
            case 'X':
                if (value == "COLORRANGE=FULL") fullRange_ = true;
                if (value == "COLORRANGE=LIMITED") fullRange_ = false;
                break;
            default: break;  // a tag of a later version of the format
        }
    }
    if (width == 0 || height == 0) invalid();
    checkPicturePixels(width, height, pixelLimit);
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
}

std::unique_ptr<TBitmap> Reader::next() {
    std::string line;
    if (!readLine(stream_, line)) return nullptr;
    tagsOf(line, FrameMarker);

    const std::int64_t lumaBytes = std::int64_t{width_} * height_;
    const std::int64_t chromaWidth =
        chroma_.planes ? (std::int64_t{width_} + (1 << chroma_.shiftX) - 1) >> chroma_.shiftX : 0;
    const std::int64_t chromaHeight = (std::int64_t{height_} + (1 << chroma_.shiftY) - 1) >> chroma_.shiftY;
    const std::int64_t chromaBytes = chromaWidth * chromaHeight;
    if (!readArriving(stream_, planes_, lumaBytes + 2 * chromaBytes)) invalid();

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf24bit);
    bitmap->setSize(width_, height_);
    const Conversion conversion(fullRange_);
    const std::uint8_t* const lumaPlane = planes_.data();
    const std::uint8_t* const uPlane = lumaPlane + lumaBytes;
    const std::uint8_t* const vPlane = uPlane + chromaBytes;
    constexpr std::uint8_t Neutral = 128;  // mono: no colour
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* luma = lumaPlane + std::int64_t{y} * width_;
        const std::int64_t chromaRow = (y >> chroma_.shiftY) * chromaWidth;
        std::uint8_t* out = bitmap->scanLine(y);  // blue, green, red
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t u = chroma_.planes ? uPlane[chromaRow + (x >> chroma_.shiftX)] : Neutral;
            const std::uint8_t v = chroma_.planes ? vPlane[chromaRow + (x >> chroma_.shiftX)] : Neutral;
            const std::int32_t level = conversion.luma[luma[x]];
            out[x * 3] = Conversion::level(level + conversion.blueU[u]);
            out[x * 3 + 1] = Conversion::level(level + conversion.greenU[u] + conversion.greenV[v]);
            out[x * 3 + 2] = Conversion::level(level + conversion.redV[v]);
        }
    }
    return bitmap;
}

}  // namespace tarvo::y4m
