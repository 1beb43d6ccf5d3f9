// Reading and writing PNG pictures. The files are built by PngBuilder from named fields, with their samples
// packed, interlaced and deflated there, and every expected pixel is worked out here from the samples, so
// that the reader is checked against the format rather than against libpng's writer or itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/platform/graphics/PngBuilder.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using tarvo::testing::PrintTo;

std::unique_ptr<TBitmap> read(const Bytes& bytes, std::int64_t pixelLimit = DefaultPicturePixelLimit) {
    TMemoryStream stream(bytes);
    return readPicture(stream, pixelLimit);
}

std::string readError(const Bytes& bytes, std::int64_t pixelLimit = DefaultPicturePixelLimit) {
    try {
        read(bytes, pixelLimit);
    } catch (const EInvalidGraphic& error) {
        return error.message();
    }
    return "read without an error";
}

// The pixels as 0xAARRGGBB words, row after row; a 24-bit picture is opaque.
std::vector<std::uint32_t> argbOf(const TBitmap& bitmap) {
    std::vector<std::uint32_t> words;
    const int bytes = bitmap.pixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            const std::uint8_t* pixel = row + x * bytes;
            const std::uint32_t alpha = bytes == 4 ? pixel[3] : 0xFF;
            words.push_back(alpha << 24 | std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0]);
        }
    }
    return words;
}

std::uint16_t noise(std::uint32_t x, std::uint32_t y, int channel) {
    std::uint32_t hash = x * 2654435761u ^ (y + 1) * 40503u ^ static_cast<std::uint32_t>(channel + 7) * 2246822519u;
    hash ^= hash >> 13;
    hash *= 0x5BD1E995u;
    hash ^= hash >> 15;
    return static_cast<std::uint16_t>(hash);
}

std::uint16_t highestSample(int bitDepth) { return static_cast<std::uint16_t>((1u << bitDepth) - 1); }

// A picture of the kind with noise for samples; an indexed one gets a palette as long as its depth allows.
PngFile noisePicture(int colorType, int bitDepth, std::uint32_t width, std::uint32_t height) {
    PngFile file;
    file.width = width;
    file.height = height;
    file.bitDepth = bitDepth;
    file.colorType = colorType;
    const int channels = channelsOf(colorType);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::vector<std::uint16_t> row;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int channel = 0; channel < channels; ++channel) {
                row.push_back(static_cast<std::uint16_t>(noise(x, y, channel) & highestSample(bitDepth)));
            }
        }
        file.rows.push_back(row);
    }
    if (colorType == Indexed) {
        file.palette = distinctColors(5);
        file.palette.resize(std::size_t{1} << bitDepth);
    }
    return file;
}

// A sample of any depth as an 8-bit level: the nearest one for 16 bits, the bits repeated below 8.
std::uint32_t levelOf(std::uint16_t sample, int bitDepth) {
    if (bitDepth == 16) {
        return (sample * 255u + 32767u) / 65535u;
    }
    return sample * 255u / highestSample(bitDepth);
}

std::uint16_t sample16(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// What the format says pixel (x, y) of the file is, as 0xAARRGGBB.
std::uint32_t expectedPixel(const PngFile& file, std::uint32_t x, std::uint32_t y) {
    const int channels = channelsOf(file.colorType);
    const std::uint16_t* samples = file.rows[y].data() + x * static_cast<std::uint32_t>(channels);
    auto level = [&](int channel) { return levelOf(samples[channel], file.bitDepth); };
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0xFF;
    const Bytes& key = file.transparency;
    switch (file.colorType) {
        case Grey:
            red = green = blue = level(0);
            if (!key.empty() && samples[0] == sample16(key, 0)) alpha = 0;
            break;
        case Rgb:
            red = level(0);
            green = level(1);
            blue = level(2);
            if (!key.empty() && samples[0] == sample16(key, 0) && samples[1] == sample16(key, 2) &&
                samples[2] == sample16(key, 4))
                alpha = 0;
            break;
        case Indexed: {
            const TPaletteEntry& entry = file.palette.at(samples[0]);
            red = entry.red;
            green = entry.green;
            blue = entry.blue;
            if (samples[0] < key.size()) alpha = key[samples[0]];
            break;
        }
        case GreyAlpha:
            red = green = blue = level(0);
            alpha = level(1);
            break;
        case Rgba:
            red = level(0);
            green = level(1);
            blue = level(2);
            alpha = level(3);
            break;
    }
    return alpha << 24 | red << 16 | green << 8 | blue;
}

std::vector<std::uint32_t> expectedPixels(const PngFile& file) {
    std::vector<std::uint32_t> words;
    for (std::uint32_t y = 0; y < file.height; ++y) {
        for (std::uint32_t x = 0; x < file.width; ++x) words.push_back(expectedPixel(file, x, y));
    }
    return words;
}

bool anyTransparent(const std::vector<std::uint32_t>& words) {
    for (const std::uint32_t word : words) {
        if (word >> 24 != 0xFF) return true;
    }
    return false;
}

// Checks the picture read from the file against the pixels the format gives it, plain and interlaced.
void expectReadAsTheFormatSays(PngFile file) {
    const std::vector<std::uint32_t> expected = expectedPixels(file);
    const TPixelFormat format = anyTransparent(expected) ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        file.interlaced = interlaced;
        const auto bitmap = read(file.bytes());
        ASSERT_EQ(bitmap->width(), static_cast<int>(file.width));
        ASSERT_EQ(bitmap->height(), static_cast<int>(file.height));
        EXPECT_EQ(formatName(bitmap->pixelFormat()), formatName(format));
        EXPECT_EQ(bitmap->hasAlphaChannel(), format == TPixelFormat::pf32bit);
        EXPECT_EQ(argbOf(*bitmap), expected);
    }
}

// ---- every kind of PNG ----

enum class Transparency { None, Key, Table };

struct Kind {
    std::string name;
    int colorType;
    int bitDepth;
    Transparency transparency = Transparency::None;
};

class PngKinds : public ::testing::TestWithParam<Kind> {};

// 13 x 11 leaves every interlace pass partly filled and low-depth rows ending inside a byte.
TEST_P(PngKinds, ReadAsTheFormatSays) {
    const Kind& kind = GetParam();
    PngFile file = noisePicture(kind.colorType, kind.bitDepth, 13, 11);
    if (kind.transparency == Transparency::Key) {
        // The colour of pixel (1, 1) is the transparent one, so at least that pixel is see-through.
        const int channels = channelsOf(kind.colorType);
        for (int channel = 0; channel < channels; ++channel) {
            const std::uint16_t sample = file.rows[1][static_cast<std::size_t>(channels + channel)];
            file.transparency.insert(file.transparency.end(),
                                     {static_cast<std::uint8_t>(sample >> 8), static_cast<std::uint8_t>(sample)});
        }
    } else if (kind.transparency == Transparency::Table) {
        // Shorter than the palette: the entries after it are opaque.
        file.transparency = {0, 128, 64};
        file.transparency.resize(std::min<std::size_t>(3, file.palette.size() - 1));
    }
    expectReadAsTheFormatSays(file);
}

INSTANTIATE_TEST_SUITE_P(
    EveryColorTypeAndDepth, PngKinds,
    ::testing::Values(Kind{"grey1", Grey, 1}, Kind{"grey2", Grey, 2}, Kind{"grey4", Grey, 4}, Kind{"grey8", Grey, 8},
                      Kind{"grey16", Grey, 16}, Kind{"grey1_key", Grey, 1, Transparency::Key},
                      Kind{"grey4_key", Grey, 4, Transparency::Key}, Kind{"grey8_key", Grey, 8, Transparency::Key},
                      Kind{"grey16_key", Grey, 16, Transparency::Key}, Kind{"rgb8", Rgb, 8}, Kind{"rgb16", Rgb, 16},
                      Kind{"rgb8_key", Rgb, 8, Transparency::Key}, Kind{"rgb16_key", Rgb, 16, Transparency::Key},
                      Kind{"palette1", Indexed, 1}, Kind{"palette2", Indexed, 2}, Kind{"palette4", Indexed, 4},
                      Kind{"palette8", Indexed, 8}, Kind{"palette1_alphas", Indexed, 1, Transparency::Table},
                      Kind{"palette2_alphas", Indexed, 2, Transparency::Table},
                      Kind{"palette4_alphas", Indexed, 4, Transparency::Table},
                      Kind{"palette8_alphas", Indexed, 8, Transparency::Table}, Kind{"grey_alpha8", GreyAlpha, 8},
                      Kind{"grey_alpha16", GreyAlpha, 16}, Kind{"rgba8", Rgba, 8}, Kind{"rgba16", Rgba, 16}),
    caseName<Kind>);

// Pictures that could be transparent but have no pixel that is: they come back as 24-bit pictures.
TEST(PngRead, ATransparencyNoPixelUsesGivesAnOpaquePicture) {
    struct Case {
        std::string name;
        PngFile file;
    };
    PngFile rgbaAllOpaque = noisePicture(Rgba, 8, 7, 5);
    for (auto& row : rgbaAllOpaque.rows) {
        for (std::size_t alpha = 3; alpha < row.size(); alpha += 4) row[alpha] = 255;
    }
    PngFile tableAllOpaque = noisePicture(Indexed, 8, 7, 5);
    tableAllOpaque.transparency = Bytes(10, 255);
    PngFile unusedKey = noisePicture(Grey, 8, 7, 5);
    for (auto& row : unusedKey.rows) {
        for (auto& sample : row) sample = static_cast<std::uint16_t>(sample & 0x7F);
    }
    unusedKey.transparency = {0, 200};
    PngFile greyAlpha16Opaque = noisePicture(GreyAlpha, 16, 7, 5);
    for (auto& row : greyAlpha16Opaque.rows) {
        for (std::size_t alpha = 1; alpha < row.size(); alpha += 2) row[alpha] = 65535;
    }
    const Case cases[] = {{"rgba with every alpha 255", rgbaAllOpaque},
                          {"palette alphas all 255", tableAllOpaque},
                          {"a grey key no pixel has", unusedKey},
                          {"16-bit grey alpha all 65535", greyAlpha16Opaque}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(anyTransparent(expectedPixels(test.file)));
        expectReadAsTheFormatSays(test.file);
    }
}

// 16-bit samples, alpha too, become the nearest 8-bit level (sample / 257, rounded), not their high byte.
TEST(PngRead, SixteenBitSamplesBecomeTheNearestLevel) {
    PngFile file;
    file.width = 5;
    file.height = 1;
    file.bitDepth = 16;
    file.colorType = GreyAlpha;
    // Grey and alpha of each pixel.
    file.rows = {{0, 65535, 511, 192, 32896, 32767, 65535, 257, 65407, 0}};
    const auto bitmap = read(file.bytes());
    EXPECT_EQ(argbOf(*bitmap),
              (std::vector<std::uint32_t>{0xFF000000, 0x01020202, 0x7F808080, 0x01FFFFFF, 0x00FFFFFF}));
}

// Gamma, colour profiles, text and chunks nobody knows are skipped, broken ones included: the samples are
// taken as stored.
TEST(PngRead, AncillaryChunksAreSkipped) {
    PngFile plain = noisePicture(Rgb, 8, 6, 4);
    PngFile decorated = plain;
    const Bytes garbage = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11};
    Bytes profile = {'s', 'R', 'G', 'B', 0, 0};
    profile.insert(profile.end(), garbage.begin(), garbage.end());
    Bytes compressedText = {'T', 'i', 't', 'l', 'e', 0, 0};
    compressedText.insert(compressedText.end(), garbage.begin(), garbage.end());
    // clang-format off
    decorated.chunksBefore = {pngChunk("gAMA", {0, 0, 0x27, 0x10}),  // 0.1: applied, it would change every sample
                              pngChunk("cHRM", Bytes(32, 7)),
                              pngChunk("iCCP", profile),
                              pngChunk("sBIT", {2, 2, 2}),
                              pngChunk("quIt", garbage),
                              pngChunk("zTXt", compressedText)};
    // clang-format on
    decorated.chunksAfter = {pngChunk("tEXt", {'A', 0, 'b'}), pngChunk("prIv", garbage)};
    EXPECT_EQ(argbOf(*read(decorated.bytes())), argbOf(*read(plain.bytes())));
    EXPECT_EQ(argbOf(*read(plain.bytes())), expectedPixels(plain));
}

// libpng's own tolerances, which the reader keeps: an index beyond a short palette is black, and a palette
// in a grey picture is ignored.
TEST(PngRead, LibpngsTolerancesAreKept) {
    PngFile shortPalette = noisePicture(Indexed, 8, 4, 1);
    shortPalette.palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    shortPalette.rows = {{1, 0, 2, 255}};
    EXPECT_EQ(argbOf(*read(shortPalette.bytes())),
              (std::vector<std::uint32_t>{0xFF28323C, 0xFF0A141E, 0xFF000000, 0xFF000000}));

    PngFile paletteInGrey = noisePicture(Grey, 8, 4, 3);
    paletteInGrey.palette = {{1, 2, 3, 0}};
    EXPECT_EQ(argbOf(*read(paletteInGrey.bytes())), expectedPixels(paletteInGrey));
}

TEST(PngRead, ImageDataSpreadOverManyChunksReadsTheSame) {
    PngFile file = noisePicture(Rgba, 16, 9, 9);
    file.idatSize = 1;
    expectReadAsTheFormatSays(file);
}

// The picture is read from where the stream stands, not from its start.
TEST(PngRead, StartsAtTheStreamsPosition) {
    const PngFile file = noisePicture(Indexed, 4, 5, 5);
    Bytes bytes = {'j', 'u', 'n', 'k'};
    const Bytes png = file.bytes();
    bytes.insert(bytes.end(), png.begin(), png.end());
    TMemoryStream stream(bytes);
    stream.setPosition(4);
    EXPECT_EQ(argbOf(*readPicture(stream)), expectedPixels(file));
}

// ---- files that are not valid ----

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

TEST(PngRead, DamagedFilesAreNotValid) {
    const PngFile good = noisePicture(Rgb, 8, 4, 3);
    const Bytes bytes = good.bytes();
    const std::size_t header = 8;          // where IHDR's chunk starts
    const std::size_t data = header + 25;  // and the IDAT's

    PngFile noPalette = noisePicture(Indexed, 8, 4, 3);
    noPalette.palette.clear();
    PngFile shortData = good;
    shortData.rows.pop_back();
    const Bytes shortRaw = shortData.rawRows();
    shortData.rows = good.rows;
    shortData.imageData = deflated(shortRaw);
    PngFile notDeflate = good;
    notDeflate.imageData = Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
    PngFile unknownCritical = good;
    unknownCritical.chunksBefore = {pngChunk("CRIT", {1, 2, 3})};
    PngFile badFilter = good;
    Bytes badFilterRaw = good.rawRows();
    badFilterRaw[0] = 5;  // filter types end at 4
    badFilter.imageData = deflated(badFilterRaw);

    struct Case {
        std::string name;
        Bytes file;
    };
    // clang-format off
    const Case cases[] = {
        {"signature with its line end converted", withByte(bytes, 4, '\n')},
        {"header checksum wrong", withByte(bytes, header + 21, static_cast<std::uint8_t>(bytes[header + 21] ^ 1))},
        {"image data checksum wrong",
         withByte(bytes, bytes.size() - 13, static_cast<std::uint8_t>(bytes[bytes.size() - 13] ^ 1))},
        {"bit depth 3", pngWithHeader(4, 3, 3, Grey, false, deflated(Bytes(6, 0)))},
        {"colour type 5", pngWithHeader(4, 3, 8, 5, false, deflated(Bytes(15, 0)))},
        {"RGB of 4 bits", pngWithHeader(4, 3, 4, Rgb, false, deflated(Bytes(21, 0)))},
        {"width 0", pngWithHeader(0, 3, 8, Grey, false, deflated(Bytes(3, 0)))},
        {"height 0", pngWithHeader(4, 0, 8, Grey, false, deflated(Bytes{}))},
        {"palette picture without a palette", noPalette.bytes()},
        {"image data one row short", shortData.bytes()},
        {"image data that is not deflate", notDeflate.bytes()},
        {"an unknown critical chunk", unknownCritical.bytes()},
        {"a row with filter type 5", badFilter.bytes()},
        {"no image data", [&] {
             Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data));
             const Bytes end = pngChunk("IEND", {});
             out.insert(out.end(), end.begin(), end.end());
             return out;
         }()},
    };
    // clang-format on
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(readError(test.file), "PNG image is not valid");
    }
}

// Every prefix of a file: too short to tell what it is, or a PNG cut short. Never a crash, never a picture.
TEST(PngRead, EveryCutOfAFileIsNotValid) {
    PngFile interlacedPalette = noisePicture(Indexed, 4, 9, 9);
    interlacedPalette.interlaced = true;
    interlacedPalette.transparency = {0, 90};
    const PngFile deepColor = noisePicture(Rgba, 16, 5, 3);
    for (const PngFile& file : {interlacedPalette, deepColor}) {
        const Bytes bytes = file.bytes();
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            const std::string expected = length < 4 ? "Unknown picture format" : "PNG image is not valid";
            EXPECT_EQ(readError(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))), expected);
        }
    }
}

// A header may claim any size; the data behind it must be able to hold that many rows. The largest sizes
// would need gigabytes or more of pixel memory: the file is refused before any is asked for (a bitmap of
// 2^31 - 1 pixels square could not even be made, which would raise "Out of memory" instead). Without a
// pixel limit, so that the data alone decides.
TEST(PngRead, ASizeTheDataCannotHoldIsRefusedBeforeAnyPixelMemory) {
    struct Case {
        std::string name;
        std::uint32_t width;
        std::uint32_t height;
        int bitDepth;
        int colorType;
        bool interlaced;
    };
    const Case cases[] = {
        {"10^10 pixels of 64 bits", 100000, 100000, 16, Rgba, false},
        {"10^10 pixels interlaced", 100000, 100000, 16, Rgba, true},
        {"the largest square of 1-bit grey", 0x7FFFFFFF, 0x7FFFFFFF, 1, Grey, false},
        {"the largest square interlaced", 0x7FFFFFFF, 0x7FFFFFFF, 1, Grey, true},
        {"one row as wide as can be", 0x7FFFFFFF, 1, 16, Rgba, false},
        {"one column as high as can be", 1, 0x7FFFFFFF, 8, Grey, false},
        {"wider than the format allows", 0x80000000, 1, 8, Grey, false},
    };
    // A valid deflate stream of a thousand zero bytes, a thousand times smaller than any of the pictures.
    const Bytes data = deflated(Bytes(1000, 0));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Bytes file = pngWithHeader(test.width, test.height, test.bitDepth, test.colorType, test.interlaced, data);
        EXPECT_EQ(readError(file, std::numeric_limits<std::int64_t>::max()), "PNG image is not valid");
    }
}

// A PNG of under 1 MB can hold an 18432 x 18432 picture (340 Mpix): above the default pixel limit it is
// refused on its header, before a pixel is decoded, whatever its data. A caller's own limit decides instead.
TEST(PngRead, APictureAboveThePixelLimitIsRefusedOnItsHeader) {
    const Bytes data = deflated(Bytes(1000, 0));
    const Bytes bomb = pngWithHeader(18432, 18432, 8, Rgb, false, data);
    EXPECT_EQ(readError(bomb), PicturePixelLimitExceeded);
    EXPECT_EQ(readError(bomb, 18432 * 18432 - 1), PicturePixelLimitExceeded);
    // Allowed by the limit, the picture's rows are still more than its data can inflate to.
    EXPECT_EQ(readError(bomb, 18432 * 18432), "PNG image is not valid");

    // The limit counts pixels: a picture of exactly that many reads.
    PngFile small;
    small.width = 3;
    small.height = 2;
    small.bitDepth = 8;
    small.colorType = Grey;
    small.rows.assign(small.height, std::vector<std::uint16_t>(small.width, 9));
    EXPECT_EQ(read(small.bytes(), 6)->width(), 3);
    EXPECT_EQ(readError(small.bytes(), 5), PicturePixelLimitExceeded);
}

// The most that deflate packs into a byte is still read: the limit is the format's, not a guess.
TEST(PngRead, TheDensestHonestDataIsRead) {
    PngFile file;
    file.width = 4000;
    file.height = 1000;
    file.bitDepth = 8;
    file.colorType = Grey;
    file.rows.assign(file.height, std::vector<std::uint16_t>(file.width, 0));
    const Bytes raw = file.rawRows();
    file.imageData = deflated(raw);
    ASSERT_GT(raw.size() / file.imageData->size(), 1000u);  // zlib's best is close to deflate's limit
    const auto bitmap = read(file.bytes());
    ASSERT_EQ(bitmap->width(), 4000);
    ASSERT_EQ(bitmap->height(), 1000);
    EXPECT_EQ(bitmap->pixelColor(3999, 999), rgb(0, 0, 0));
}

// ---- errors of the stream ----

// Serves its bytes up to a point and then fails as a broken device would.
class BrokenStream : public TMemoryStream {
public:
    BrokenStream(Bytes bytes, std::int64_t readable, std::int64_t writable)
        : TMemoryStream(std::move(bytes)), readable_(readable), writable_(writable) {}
    std::int64_t read(void* buffer, std::int64_t count) override {
        if (position() + count > readable_) throw EReadError("Input/output error");
        return TMemoryStream::read(buffer, count);
    }
    std::int64_t write(const void* buffer, std::int64_t count) override {
        if (position() + count > writable_) throw EWriteError("No space left on device");
        return TMemoryStream::write(buffer, count);
    }

private:
    std::int64_t readable_;
    std::int64_t writable_;
};

TEST(PngRead, AStreamErrorPassesThrough) {
    const Bytes bytes = noisePicture(Rgb, 8, 40, 30).bytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    for (const std::int64_t readable : {std::int64_t{20}, size / 2, size - 5}) {
        SCOPED_TRACE(readable);
        BrokenStream stream(bytes, readable, 0);
        try {
            readPicture(stream);
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& error) {
            EXPECT_EQ(error.message(), "Input/output error");
        }
    }
}

// ---- writing ----

struct WrittenFormat {
    std::string name;
    TPixelFormat format;
    int bitDepth;
    int colorType;
};

class PngWrite : public ::testing::TestWithParam<WrittenFormat> {};

// Written and read back, the picture has the same colours; an indexed one is stored with its whole table.
// 37 x 23 leaves the 1-bit rows ending inside a byte.
TEST_P(PngWrite, ReadsBackWithTheSameColors) {
    const WrittenFormat& written = GetParam();
    const auto bitmap = makeBitmap(written.format, 37, 23);
    if (written.format == TPixelFormat::pf1bit) bitmap->setColorTable({{10, 20, 30, 0}, {200, 150, 100, 0}});
    fillNoise(*bitmap, 11);

    TMemoryStream stream;
    writePNG(*bitmap, stream);

    const Bytes& bytes = stream.bytes();
    const Bytes header = chunksOf(bytes, "IHDR").at(0);
    EXPECT_EQ(header.at(8), written.bitDepth);
    EXPECT_EQ(header.at(9), written.colorType);
    const std::vector<Bytes> palettes = chunksOf(bytes, "PLTE");
    if (written.colorType == Indexed) {
        Bytes table;
        for (const TPaletteEntry& entry : bitmap->colorTable()) {
            table.insert(table.end(), {entry.red, entry.green, entry.blue});
        }
        ASSERT_EQ(palettes.size(), 1u);
        EXPECT_EQ(palettes[0], table);
    } else {
        EXPECT_TRUE(palettes.empty());
    }
    const auto back = read(bytes);
    EXPECT_EQ(formatName(back->pixelFormat()), formatName(TPixelFormat::pf24bit));
    EXPECT_EQ(colorsOf(*back), colorsOf(*bitmap));
}

INSTANTIATE_TEST_SUITE_P(EveryBitmapFormat, PngWrite,
                         ::testing::Values(WrittenFormat{"1bit", TPixelFormat::pf1bit, 1, Indexed},
                                           WrittenFormat{"8bit", TPixelFormat::pf8bit, 8, Indexed},
                                           WrittenFormat{"24bit", TPixelFormat::pf24bit, 8, Rgb},
                                           WrittenFormat{"32bit", TPixelFormat::pf32bit, 8, Rgb}),
                         caseName<WrittenFormat>);

// Whatever a 32-bit bitmap holds in its fourth bytes, it is not alpha: the picture stays opaque.
TEST(PngWriting, TheFourthByteOfA32BitBitmapIsNotAlpha) {
    const auto bitmap = makeBitmap(TPixelFormat::pf32bit, 6, 4);
    fillNoise(*bitmap, 3);
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) bitmap->scanLine(y)[x * 4 + 3] = static_cast<std::uint8_t>(x * 40);
    }
    TMemoryStream stream;
    writePNG(*bitmap, stream);
    const auto back = read(stream.bytes());
    EXPECT_EQ(formatName(back->pixelFormat()), formatName(TPixelFormat::pf24bit));
    EXPECT_EQ(colorsOf(*back), colorsOf(*bitmap));
}

// A 32-bit bitmap that says its fourth bytes are alpha is written as RGBA and reads back with the same
// colours and alpha, the wholly transparent pixels included.
TEST(PngWriting, ABitmapWithAnAlphaChannelKeepsItsAlpha) {
    const auto bitmap = makeBitmap(TPixelFormat::pf32bit, 6, 4);
    fillNoise(*bitmap, 5);
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) bitmap->scanLine(y)[x * 4 + 3] = static_cast<std::uint8_t>(x * 51);
    }
    bitmap->setAlphaChannel(true);
    TMemoryStream stream;
    writePNG(*bitmap, stream);
    EXPECT_EQ(chunksOf(stream.bytes(), "IHDR").at(0).at(9), Rgba);
    const auto back = read(stream.bytes());
    ASSERT_TRUE(back->hasAlphaChannel());
    for (int y = 0; y < bitmap->height(); ++y) {
        EXPECT_TRUE(std::equal(bitmap->scanLine(y), bitmap->scanLine(y) + bitmap->width() * 4, back->scanLine(y)))
            << "row " << y;
    }
}

TEST(PngWriting, AnEmptyBitmapCannotBeWritten) {
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
        const auto bitmap = makeBitmap(TPixelFormat::pf24bit, width, height);
        TMemoryStream stream;
        try {
            writePNG(*bitmap, stream);
            ADD_FAILURE() << "written";
        } catch (const EInvalidGraphicOperation& error) {
            EXPECT_EQ(error.message(), "An empty bitmap cannot be written as PNG");
        }
        EXPECT_EQ(stream.size(), 0);
    }
}

TEST(PngWriting, AStreamErrorPassesThrough) {
    const auto bitmap = makeBitmap(TPixelFormat::pf24bit, 200, 100);
    fillNoise(*bitmap, 5);
    for (const std::int64_t writable : {std::int64_t{0}, std::int64_t{40}, std::int64_t{10000}}) {
        SCOPED_TRACE(writable);
        BrokenStream stream({}, 0, writable);
        try {
            writePNG(*bitmap, stream);
            ADD_FAILURE() << "written";
        } catch (const EWriteError& error) {
            EXPECT_EQ(error.message(), "No space left on device");
        }
    }
}

}  // namespace
}  // namespace tarvo::testing
