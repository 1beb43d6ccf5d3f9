// The pictures compiled into the program: the layout the window code relies on, read from the bytes that
// were embedded, not from the files on disk.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Types.h"
#include "resources/Resources.h"

namespace tarvo {
namespace {

constexpr int BannerWidth = 1280;
constexpr int BannerHeight = 70;
constexpr int MenuBarLine = 18;  // the darker line between the menu bar (rows 0-17) and the toolbar
constexpr int ToolbarTop = 19;
constexpr int BottomEdge = 69;

std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bytes[at] | (std::uint32_t{bytes[at + 1]} << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

int brightness(TColor color) { return redOf(color) + greenOf(color) + blueOf(color); }

bool isDark(TColor color) { return redOf(color) < 128 && greenOf(color) < 128 && blueOf(color) < 128; }

std::unique_ptr<TBitmap> loadBanner() {
    const std::span<const std::uint8_t> bytes = resources::bannerBitmap();
    TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->loadFromStream(stream);
    return bitmap;
}

TEST(BannerBitmap, IsAWholeBmpFileOf1280By70PixelsAt24BitsStoredBottomUp) {
    const std::span<const std::uint8_t> bytes = resources::bannerBitmap();
    ASSERT_EQ(bytes.size(), 268854u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(read32(bytes, 2), 268854u);  // file size
    EXPECT_EQ(read32(bytes, 10), 54u);     // pixels right after the two headers: no colour table
    EXPECT_EQ(read32(bytes, 14), 40u);     // info header size
    EXPECT_EQ(read32(bytes, 18), 1280u);
    EXPECT_EQ(read32(bytes, 22), 70u);  // positive: bottom-up
    EXPECT_EQ(read16(bytes, 26), 1u);   // planes
    EXPECT_EQ(read16(bytes, 28), 24u);
    EXPECT_EQ(read32(bytes, 30), 0u);  // no compression

    const auto banner = loadBanner();
    EXPECT_EQ(banner->width(), BannerWidth);
    EXPECT_EQ(banner->height(), BannerHeight);
    EXPECT_EQ(banner->pixelFormat(), TPixelFormat::pf24bit);
}

TEST(BannerBitmap, MenuBarRunsFromWhiteAtTheTopToLightBlueAboveADarkerLine) {
    const auto banner = loadBanner();
    ASSERT_EQ(banner->height(), BannerHeight);
    // Right of the menu titles, where only the shading is.
    const int x = BannerWidth / 2;
    EXPECT_EQ(banner->pixelColor(x, 0), rgb(255, 255, 255));
    const TColor bottom = banner->pixelColor(x, MenuBarLine - 1);
    EXPECT_GT(blueOf(bottom), redOf(bottom));
    EXPECT_GT(brightness(bottom), 3 * 192);
    for (int column = 0; column < BannerWidth - 1; ++column)
        ASSERT_LT(brightness(banner->pixelColor(column, MenuBarLine)),
                  brightness(banner->pixelColor(column, MenuBarLine - 1)))
            << "column " << column;
}

TEST(BannerBitmap, BottomRowAndLastColumnAreDarkEdges) {
    const auto banner = loadBanner();
    ASSERT_EQ(banner->width(), BannerWidth);
    ASSERT_EQ(banner->height(), BannerHeight);
    for (int x = 0; x < BannerWidth; ++x) ASSERT_TRUE(isDark(banner->pixelColor(x, BottomEdge))) << "x " << x;
    for (int y = 0; y < BannerHeight; ++y) ASSERT_TRUE(isDark(banner->pixelColor(BannerWidth - 1, y))) << "y " << y;
    // The toolbar just inside the edges is light.
    EXPECT_FALSE(isDark(banner->pixelColor(BannerWidth - 2, BottomEdge - 1)));
}

TEST(BannerBitmap, MenuTitlesAndToolbarButtonsAreOnTheLeftAndTheRightHalfOfTheToolbarIsEmpty) {
    const auto banner = loadBanner();
    ASSERT_EQ(banner->width(), BannerWidth);
    ASSERT_EQ(banner->height(), BannerHeight);

    // Text in the menu bar: dark pixels among the first few hundred columns.
    int darkInMenu = 0;
    for (int y = 0; y < MenuBarLine; ++y)
        for (int x = 0; x < 300; ++x) darkInMenu += isDark(banner->pixelColor(x, y)) ? 1 : 0;
    EXPECT_GT(darkInMenu, 50);

    // Each toolbar row is one colour across the right half (short of the edge column) and not across the left.
    int busyRows = 0;
    for (int y = ToolbarTop; y < BottomEdge; ++y) {
        const TColor plain = banner->pixelColor(BannerWidth / 2, y);
        for (int x = BannerWidth / 2; x < BannerWidth - 1; ++x)
            ASSERT_EQ(banner->pixelColor(x, y), plain) << "x " << x << ", y " << y;
        for (int x = 0; x < BannerWidth / 2; ++x)
            if (banner->pixelColor(x, y) != plain) {
                ++busyRows;
                break;
            }
    }
    EXPECT_GT(busyRows, 30);
}

// The icon's pixel at (x, y), counted from the top left; rows are stored bottom-up after the headers.
TColor iconPixel(std::span<const std::uint8_t> icon, int x, int y) {
    const std::size_t at = 6 + 16 + 40 + static_cast<std::size_t>((31 - y) * 32 + x) * 3;
    return rgb(icon[at + 2], icon[at + 1], icon[at]);
}

TEST(WindowIcon, HoldsOne32By32ImageAt24BitsWithADoubledHeight) {
    const std::span<const std::uint8_t> icon = resources::windowIcon();
    ASSERT_EQ(icon.size(), 3262u);
    EXPECT_EQ(read16(icon, 0), 0u);  // reserved
    EXPECT_EQ(read16(icon, 2), 1u);  // an icon, not a cursor
    EXPECT_EQ(read16(icon, 4), 1u);  // one image

    EXPECT_EQ(icon[6], 32u);  // width
    EXPECT_EQ(icon[7], 32u);  // height
    EXPECT_EQ(icon[8], 0u);   // no palette
    EXPECT_EQ(icon[9], 0u);
    EXPECT_EQ(read16(icon, 10), 1u);     // planes
    EXPECT_EQ(read16(icon, 12), 24u);    // bits per pixel
    EXPECT_EQ(read32(icon, 14), 3240u);  // the image's bytes: header, colours, mask
    EXPECT_EQ(read32(icon, 18), 22u);    // where the image starts

    EXPECT_EQ(read32(icon, 22), 40u);
    EXPECT_EQ(read32(icon, 26), 32u);
    EXPECT_EQ(read32(icon, 30), 64u);  // colours and mask, one above the other
    EXPECT_EQ(read16(icon, 34), 1u);
    EXPECT_EQ(read16(icon, 36), 24u);
    EXPECT_EQ(read32(icon, 38), 0u);
}

TEST(WindowIcon, HasNoTransparentPixels) {
    const std::span<const std::uint8_t> icon = resources::windowIcon();
    ASSERT_EQ(icon.size(), 3262u);
    for (std::size_t at = 3262 - 32 * 4; at < icon.size(); ++at) ASSERT_EQ(icon[at], 0u) << "byte " << at;
}

TEST(WindowIcon, IsAWhiteFigureOnABlueSquare) {
    const std::span<const std::uint8_t> icon = resources::windowIcon();
    ASSERT_EQ(icon.size(), 3262u);
    EXPECT_EQ(iconPixel(icon, 16, 16), rgb(255, 255, 255));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}}) {
        const TColor corner = iconPixel(icon, x, y);
        EXPECT_GT(blueOf(corner), redOf(corner) + 60) << x << ", " << y;
        EXPECT_GT(blueOf(corner), greenOf(corner) + 40) << x << ", " << y;
    }
}

}  // namespace
}  // namespace tarvo
