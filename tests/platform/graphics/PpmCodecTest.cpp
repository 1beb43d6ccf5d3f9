// Reading binary PPM pictures. Each file is written out here, header text and raster bytes, with the colours
// it must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using tarvo::testing::PrintTo;
using Bytes = std::vector<std::uint8_t>;

Bytes ppm(const std::string& header, const Bytes& raster) {
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), raster.begin(), raster.end());
    return bytes;
}

// Samples of two bytes, most significant first.
Bytes wide(const std::vector<std::uint16_t>& samples) {
    Bytes bytes;
    for (const std::uint16_t sample : samples) {
        bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
        bytes.push_back(static_cast<std::uint8_t>(sample));
    }
    return bytes;
}

std::unique_ptr<TBitmap> read(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    return readPicture(stream);
}

std::string readError(const Bytes& bytes) {
    try {
        read(bytes);
    } catch (const EInvalidGraphic& error) {
        return error.message();
    }
    return "read without an error";
}

struct GoodPpm {
    std::string name;
    Bytes file;
    int width;
    int height;
    std::vector<TColor> colors;  // row after row
};

class PpmRead : public ::testing::TestWithParam<GoodPpm> {};

TEST_P(PpmRead, GivesTheColorsOfItsSamples) {
    const GoodPpm& good = GetParam();
    const auto bitmap = read(good.file);
    ASSERT_EQ(bitmap->width(), good.width);
    ASSERT_EQ(bitmap->height(), good.height);
    EXPECT_EQ(formatName(bitmap->pixelFormat()), formatName(TPixelFormat::pf24bit));
    EXPECT_EQ(colorsOf(*bitmap), good.colors);
}

// Samples scale to 0..255 as sample * 255 / maxval, rounded; below 256 a sample is one byte, from 256 on two.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, PpmRead,
    ::testing::Values(
        GoodPpm{"maxval_255", ppm("P6\n2 1\n255\n", {1, 2, 3, 250, 128, 0}), 2, 1, {rgb(1, 2, 3), rgb(250, 128, 0)}},
        GoodPpm{"maxval_1", ppm("P6 2 1 1 ", {0, 1, 0, 1, 1, 1}), 2, 1, {rgb(0, 255, 0), rgb(255, 255, 255)}},
        GoodPpm{"maxval_15", ppm("P6 1 1 15\n", {15, 7, 8}), 1, 1, {rgb(255, 119, 136)}},
        GoodPpm{"maxval_100", ppm("P6 1 1 100\n", {1, 50, 99}), 1, 1, {rgb(3, 128, 252)}},
        GoodPpm{"maxval_256_takes_two_bytes", ppm("P6 1 1 256\n", wide({256, 128, 1})), 1, 1, {rgb(255, 128, 1)}},
        GoodPpm{"maxval_1000", ppm("P6 2 1 1000\n", wide({1000, 500, 2, 998, 0, 3})), 2, 1,
                {rgb(255, 128, 1), rgb(254, 0, 1)}},
        GoodPpm{"maxval_65535", ppm("P6 2 1 65535\n", wide({65535, 32896, 257, 511, 192, 65407})), 2, 1,
                {rgb(255, 128, 1), rgb(2, 1, 255)}},
        // A comment runs from '#' to the end of its line and counts as whitespace, even where it ends a number.
        GoodPpm{"comments", ppm("P6\n# drawn by hand\n2# two wide\n # and\r1\n#\n255\n", {9, 8, 7, 6, 5, 4}), 2, 1,
                {rgb(9, 8, 7), rgb(6, 5, 4)}},
        GoodPpm{"every_whitespace", ppm("P6\t \v1\f\r\n1  255\r", {10, 20, 30}), 1, 1, {rgb(10, 20, 30)}},
        // The single whitespace byte after the maxval ends the header: a blank after it is the raster's.
        GoodPpm{"raster_starting_with_a_blank", ppm("P6 1 1 255\n", {' ', '\n', '#'}), 1, 1, {rgb(32, 10, 35)}},
        // Rows of 3 pixels, 9 bytes: the bitmap pads them, the file does not.
        GoodPpm{"rows_of_odd_length", ppm("P6 3 2 255\n", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6}), 3, 2,
                {rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(4, 4, 4), rgb(5, 5, 5), rgb(6, 6, 6)}},
        // Only the first picture of a stream is read; what follows it is left alone.
        GoodPpm{"followed_by_more", ppm("P6 1 1 255\n", {7, 7, 7, 'P', '6', ' ', '9'}), 1, 1, {rgb(7, 7, 7)}}),
    caseName<GoodPpm>);
// clang-format on

TEST(PpmReadFrom, StartsAtTheStreamsPosition) {
    TMemoryStream stream(ppm("junkP6 1 1 255\n", {4, 5, 6}));
    stream.setPosition(4);
    EXPECT_EQ(colorsOf(*readPicture(stream)), std::vector<TColor>{rgb(4, 5, 6)});
}

TEST(PpmReadFrom, BadFilesAreNotValid) {
    struct Case {
        std::string name;
        Bytes file;
    };
    const Case cases[] = {
        {"no space after the signature", ppm("P61 1 255\n", {1, 2, 3})},
        {"width 0", ppm("P6 0 1 255\n", {})},
        {"height 0", ppm("P6 1 0 255\n", {})},
        {"maxval 0", ppm("P6 1 1 0\n", {0, 0, 0})},
        {"maxval 65536", ppm("P6 1 1 65536\n", wide({1, 2, 3}))},
        {"a negative width", ppm("P6 -1 1 255\n", {1, 2, 3})},
        {"width and height joined by x", ppm("P6 1x1 255\n", {1, 2, 3})},
        {"a width of 2^31", ppm("P6 2147483648 1 255\n", Bytes(30, 0))},
        {"a number with a thousand digits", ppm("P6 " + std::string(1000, '9') + " 1 255\n", {1, 2, 3})},
        {"a comment after the maxval", ppm("P6 1 1 255# no\n", {1, 2, 3})},
        {"no whitespace after the maxval", ppm("P6 1 1 255", {})},
        {"the header ends in a comment", ppm("P6 1 1 # and then nothing", {})},
        {"a sample above the maxval", ppm("P6 1 1 100\n", {100, 101, 0})},
        {"a wide sample above the maxval", ppm("P6 1 1 1000\n", wide({0, 1001, 0}))},
        {"the raster one byte short", ppm("P6 2 2 255\n", Bytes(11, 0))},
        {"wide samples one byte short", ppm("P6 1 1 300\n", Bytes(5, 0))},
        // Ten billion pixels in a few bytes: refused before any pixel memory is asked for.
        {"a size the file cannot hold", ppm("P6 100000 100000 255\n", Bytes(100, 0))},
        {"the largest size", ppm("P6 2147483647 2147483647 65535\n", Bytes(100, 0))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(readError(test.file), "PPM image is not valid");
    }
}

// Every prefix of a file: too short to tell what it is, or a PPM cut short. Never a crash, never a picture.
// A raster that is all there is read up to the pixel limit, which a caller may set lower.
TEST(PpmReadFrom, APictureAboveThePixelLimitIsRefusedBeforeItsRaster) {
    const Bytes file = ppm("P6 3 2 255\n", Bytes(18, 7));
    TMemoryStream atTheLimit(file);
    EXPECT_EQ(readPicture(atTheLimit, 6)->height(), 2);
    TMemoryStream aboveIt(file);
    try {
        readPicture(aboveIt, 5);
        ADD_FAILURE() << "read without an error";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.message(), PicturePixelLimitExceeded);
    }
}

TEST(PpmReadFrom, EveryCutOfAFileIsNotValid) {
    const Bytes files[] = {ppm("P6\n# cut\n2 2\n255\n", Bytes(12, 200)), ppm("P6 2 1 999\n", wide({1, 2, 3, 4, 5, 6}))};
    for (const Bytes& bytes : files) {
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string expected = length < 2 ? "Unknown picture format" : "PPM image is not valid";
            EXPECT_EQ(readError(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))), expected);
        }
    }
}

}  // namespace
}  // namespace tarvo::testing
