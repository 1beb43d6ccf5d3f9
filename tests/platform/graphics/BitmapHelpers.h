#pragma once

// Small helpers the bitmap, BMP and canvas tests share: making bitmaps of a format, filling them with
// reproducible noise and reading them back as colours.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "platform/graphics/Types.h"

namespace tarvo::testing {

inline const char* formatName(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return "1bit";
        case TPixelFormat::pf8bit: return "8bit";
        case TPixelFormat::pf24bit: return "24bit";
        case TPixelFormat::pf32bit: return "32bit";
    }
    return "?";
}

inline constexpr TPixelFormat AllFormats[] = {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit,
                                              TPixelFormat::pf32bit};

inline bool isIndexedFormat(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf8bit;
}

// 256 different colours in a scrambled order; entry 0 is black and entry 1 white, so that 1-bit
// pictures draw from the same set.
inline std::vector<TPaletteEntry> distinctColors(unsigned seed) {
    std::vector<TPaletteEntry> table;
    std::mt19937 random(seed);
    table.push_back({0, 0, 0, 0});
    table.push_back({255, 255, 255, 0});
    while (table.size() < 256) {
        const TPaletteEntry entry{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                  static_cast<std::uint8_t>(random()), 0};
        bool known = false;
        for (const TPaletteEntry& seen : table) {
            known = known || seen == entry;
        }
        if (!known) {
            table.push_back(entry);
        }
    }
    return table;
}

inline TColor colorOf(const TPaletteEntry& entry) { return rgb(entry.red, entry.green, entry.blue); }

inline std::unique_ptr<TBitmap> makeBitmap(TPixelFormat format, int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(format);
    bitmap->setSize(width, height);
    if (format == TPixelFormat::pf8bit) {
        bitmap->setColorTable(distinctColors(7));
    }
    return bitmap;
}

// Every pixel set from the seed: indices for indexed formats, colours of distinctColours() otherwise.
inline void fillNoise(TBitmap& bitmap, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<TPaletteEntry> colors = distinctColors(7);
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const auto pick = static_cast<std::uint8_t>(random());
            switch (bitmap.pixelFormat()) {
                case TPixelFormat::pf1bit:
                    if ((pick & 1) != 0) {
                        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                    } else {
                        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] & ~(0x80 >> (x % 8)));
                    }
                    break;
                case TPixelFormat::pf8bit: row[x] = pick; break;
                case TPixelFormat::pf24bit:
                case TPixelFormat::pf32bit: bitmap.setPixelColor(x, y, colorOf(colors[pick])); break;
            }
        }
    }
}

// The picture as colours, row after row.
inline std::vector<TColor> colorsOf(const TBitmap& bitmap) {
    std::vector<TColor> colors;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            colors.push_back(bitmap.pixelColor(x, y));
        }
    }
    return colors;
}

}  // namespace tarvo::testing
