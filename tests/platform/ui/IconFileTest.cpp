/*
 * Tests the icon reader against files assembled in memory, so that size, depth, colours and mask
 * can be chosen per test. iconFile writes a directory with one entry, a bitmap header, the colour
 * rows and the mask rows, using put for the numbers. The tests pass the bytes to readIconFile and
 * look up pixels as 0xAARRGGBB with at. The refusal test takes a good file and damages one detail
 * per case, so its byte positions depend on the order in which iconFile writes.
 */
#include "platform/ui/IconFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/Exceptions.h"

namespace tarvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low bytes of value, least significant first: 0x0102 with size 2 gives 02 01. The size
// may be at most 4, as a shift by 32 is undefined for a 32-bit value.
void put(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon file of one image; colourAt(x, y) gives 0x00RRGGBB (or 0xAARRGGBB at 32 bits) for the top-down
// pixel, maskAt(x, y) its transparency bit.
Bytes iconFile(int width, int height, int bits, const std::function<std::uint32_t(int, int)>& colorAt,
               const std::function<bool(int, int)>& maskAt) {
    // Rows are padded to a multiple of four bytes. A row of 33 pixels at 24 bits takes 99 bytes
    // and is padded to 100, and its mask of 33 bits takes 8 bytes.
    const int colorStride = (width * bits / 8 + 3) / 4 * 4;
    const int maskStride = (width + 31) / 32 * 4;
    const auto imageSize = static_cast<std::uint32_t>(40 + (colorStride + maskStride) * height);
    Bytes bytes;
    put(bytes, 0, 2);
    put(bytes, 1, 2);
    put(bytes, 1, 2);
    // Width and height have one byte each in the directory entry, while the bitmap header below
    // repeats the width in full.
    bytes.push_back(static_cast<std::uint8_t>(width));
    bytes.push_back(static_cast<std::uint8_t>(height));
    put(bytes, 0, 2);
    put(bytes, 1, 2);
    put(bytes, static_cast<std::uint32_t>(bits), 2);
    put(bytes, imageSize, 4);
    // The image starts right after the 6-byte file header and the single 16-byte directory entry.
    put(bytes, 22, 4);
    put(bytes, 40, 4);
    put(bytes, static_cast<std::uint32_t>(width), 4);
    // The header's height counts the colour rows and the mask rows together, hence twice the
    // icon's height.
    put(bytes, static_cast<std::uint32_t>(2 * height), 4);
    put(bytes, 1, 2);
    put(bytes, static_cast<std::uint32_t>(bits), 2);
    // Six zero fields complete the 40-byte header. The first is the compression, where zero means
    // plain pixels.
    for (int i = 0; i < 6; ++i) put(bytes, 0, 4);
    // Rows are stored bottom first, so the loop runs downwards while the callbacks still receive
    // top-down coordinates.
    for (int row = height - 1; row >= 0; --row) {
        const std::size_t start = bytes.size();
        for (int x = 0; x < width; ++x) put(bytes, colorAt(x, row), bits / 8);
        bytes.resize(start + static_cast<std::size_t>(colorStride), 0);
    }
    for (int row = height - 1; row >= 0; --row) {
        Bytes line(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x 1 sets 0x40 in byte 0, and x 32
            // sets 0x80 in byte 4.
            if (maskAt(x, row)) line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
}

std::uint32_t at(const TIconImage& image, int x, int y) {
    return image.argb[static_cast<std::size_t>(y * image.width + x)];
}

TEST(IconFile, ReadsA24BitIconTopRowFirstAndOpaque) {
    const Bytes bytes = iconFile(
        32, 32, 24, [](int x, int y) { return static_cast<std::uint32_t>((x << 16) | (y << 8) | 0x5A); },
        [](int, int) { return false; });
    // 22 bytes of directory, 40 of header and 32 rows of 96 + 4 bytes make 3262.
    ASSERT_EQ(bytes.size(), 3262u) << "the program's icon has this layout";
    const TIconImage image = readIconFile(bytes);
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(at(image, 0, 0), 0xFF00005Au);
    EXPECT_EQ(at(image, 31, 0), 0xFF1F005Au);
    EXPECT_EQ(at(image, 3, 30), 0xFF031E5Au);
}

// A width of 33 pushes the last column into the mask's second group of four bytes, so a wrong mask
// stride would show there. Masked pixels lose only their alpha and keep their colour.
TEST(IconFile, MaskBitsMakePixelsTransparent) {
    const Bytes bytes = iconFile(
        33, 3, 24, [](int, int) { return 0x112233u; }, [](int x, int y) { return x == 32 || (x == 1 && y == 0); });
    const TIconImage image = readIconFile(bytes);
    EXPECT_EQ(at(image, 0, 0), 0xFF112233u);
    EXPECT_EQ(at(image, 1, 0), 0x00112233u);
    EXPECT_EQ(at(image, 1, 1), 0xFF112233u);
    EXPECT_EQ(at(image, 32, 2), 0x00112233u);
}

// One nonzero alpha value is enough for the stored alpha to count. When each pixel has alpha 0,
// the mask decides instead, giving 0xFF where its bit is clear.
TEST(IconFile, A32BitIconKeepsItsAlphaAndOneWithoutAlphaUsesTheMask) {
    const TIconImage withAlpha = readIconFile(iconFile(
        2, 1, 32, [](int x, int) { return x == 0 ? 0x80102030u : 0xFF405060u; }, [](int, int) { return false; }));
    EXPECT_EQ(at(withAlpha, 0, 0), 0x80102030u);
    EXPECT_EQ(at(withAlpha, 1, 0), 0xFF405060u);
    const TIconImage withoutAlpha = readIconFile(iconFile(
        2, 1, 32, [](int, int) { return 0x00405060u; }, [](int x, int) { return x == 1; }));
    EXPECT_EQ(at(withoutAlpha, 0, 0), 0xFF405060u);
    EXPECT_EQ(at(withoutAlpha, 1, 0), 0x00405060u);
}

TEST(IconFile, RefusesWhatIsNotAnIconItCanRead) {
    const Bytes good = iconFile(
        4, 4, 24, [](int, int) { return 0u; }, [](int, int) { return false; });
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases{{"Empty", {}},
                            {"CursorType", good},
                            {"EightBits", good},
                            {"Compressed", good},
                            {"CutOffMask", Bytes(good.begin(), good.end() - 1)},
                            {"OffsetPastTheEnd", good}};
    // Byte 2 is the low byte of the file type, where 2 stands for a cursor. The next two edits hit
    // the bit count and the compression in the bitmap header, which begins at 22.
    cases[1].bytes[2] = 2;
    cases[2].bytes[22 + 14] = 8;
    cases[3].bytes[22 + 16] = 1;
    // Byte 18 is the low byte of the image offset, so 22 becomes 255, beyond the end of this
    // 126-byte file.
    cases[5].bytes[18] = 0xFF;
    for (const auto& row : cases) {
        try {
            // Only EInvalidGraphic is caught, so an error of another type leaves the loop and
            // fails the test.
            readIconFile(row.bytes);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const EInvalidGraphic& error) {
            EXPECT_STREQ(error.what(), "Icon image is not valid") << row.name;
        }
    }
}

}  // namespace
}  // namespace tarvo
