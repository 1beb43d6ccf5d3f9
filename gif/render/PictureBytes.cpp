#include "gif/render/PictureBytes.h"

#include <cstring>

namespace tarvo {

namespace {

// count 32-bit pixels (blue, green, red, unused) as red, green, blue bytes: four pixels make three words.
void wordsToRgb(const std::uint32_t* in, int count, std::uint8_t* out) {
    // A pixel's red, green, blue as the low three bytes of a word, in memory order.
    auto rgbOf = [](std::uint32_t pixel) {
        return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4, out += 12) {
        const std::uint32_t a = rgbOf(in[i]), b = rgbOf(in[i + 1]), c = rgbOf(in[i + 2]), d = rgbOf(in[i + 3]);
        const std::uint32_t words[3] = {a | (b << 24), (b >> 8) | (c << 16), (c >> 16) | (d << 8)};
        std::memcpy(out, words, sizeof words);
    }
    for (; i < count; ++i, out += 3) {
        out[0] = static_cast<std::uint8_t>(in[i] >> 16);
        out[1] = static_cast<std::uint8_t>(in[i] >> 8);
        out[2] = static_cast<std::uint8_t>(in[i]);
    }
}

// A colour as the 0x00RRGGBB word a 32-bit pixel holds.
std::uint32_t pixelWordOf(TColor color) {
    return (std::uint32_t{redOf(color)} << 16) | (std::uint32_t{greenOf(color)} << 8) | blueOf(color);
}

}  // namespace

void rgbBytes(const TBitmap& picture, int y, int left, int right, std::uint8_t* out) {
    if (picture.pixelFormat() == TPixelFormat::pf32bit) {
        wordsToRgb(reinterpret_cast<const std::uint32_t*>(picture.scanLine(y)) + left, right - left, out);
        return;
    }
    for (int x = left; x < right; ++x) {
        const TColor color = picture.pixelColor(x, y);
        *out++ = redOf(color);
        *out++ = greenOf(color);
        *out++ = blueOf(color);
    }
}

std::vector<std::uint8_t> rgbBytesOf(const TBitmap& picture) {
    const std::size_t rowBytes = std::size_t(picture.width()) * 3;
    std::vector<std::uint8_t> bytes(rowBytes * std::size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        rgbBytes(picture, y, 0, picture.width(), bytes.data() + rowBytes * std::size_t(y));
    return bytes;
}

std::unique_ptr<TBitmap> rgbaPictureOf(const TBitmap& picture, std::optional<TColor> clear) {
    auto rgba = std::make_unique<TBitmap>();
    rgba->setPixelFormat(TPixelFormat::pf32bit);
    rgba->setSize(picture.width(), picture.height());
    constexpr std::uint32_t Opaque = 0xFF000000u;
    // Never equal to a pixel word with its fourth byte cleared, so that without `clear` nothing matches.
    const std::uint32_t clearWord = clear ? pixelWordOf(*clear) : ~0u;
    for (int y = 0; y < picture.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(rgba->scanLine(y));
        if (picture.pixelFormat() == TPixelFormat::pf32bit) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint32_t color = in[x] & 0x00FFFFFFu;
                out[x] = color == clearWord ? 0u : color | Opaque;
            }
        } else {
            for (int x = 0; x < picture.width(); ++x) {
                const std::uint32_t color = pixelWordOf(picture.pixelColor(x, y));
                out[x] = color == clearWord ? 0u : color | Opaque;
            }
        }
    }
    rgba->setAlphaChannel(true);
    return rgba;
}

}  // namespace tarvo
