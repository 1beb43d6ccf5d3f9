// The LZW image data the writer makes, seen only through saving an image: for every minimum code size,
// pixels that take the code table through each width to full and beyond, in frames of every shape, plain
// and interlaced. Our reader and giflib must both give back exactly the indices put in; the first
// image's codes, as giflib reads them, must be legal for a decoder; and the image data must be framed in
// sub-blocks of 255 bytes with the minimum code size that fits the frame's colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Streams.h"
#include "tests/gif/GifTestHelpers.h"
#include "tests/support/GiflibReference.h"

namespace tarvo::testing {
namespace {

constexpr int FullTable = 4096;

// --- the pixels put in -------------------------------------------------------------------------------

enum class Pattern {
    noise,     // uniform over the whole alphabet from a fixed-seed generator
    oneIndex,  // a single run of the last index
    runs,      // runs of 50 to 500 pixels of random indices
    ramp,      // 0, 1, 2, ... through the alphabet, over and over
    deBruijn   // no string of the sequence's order repeats, so the table grows at every code
};

const char* nameOf(Pattern pattern) {
    switch (pattern) {
        case Pattern::noise: return "Noise";
        case Pattern::oneIndex: return "OneIndex";
        case Pattern::runs: return "Runs";
        case Pattern::ramp: return "Ramp";
        case Pattern::deBruijn: return "DeBruijn";
    }
    return "?";
}

void PrintTo(Pattern pattern, std::ostream* out) { *out << nameOf(pattern); }

// Whether a frame of the big size drives the table to full and far past it.
bool fillsTheTable(Pattern pattern) { return pattern == Pattern::noise || pattern == Pattern::deBruijn; }

// The first `count` symbols of the de Bruijn sequence over `alphabet` symbols of the smallest order whose
// sequence is that long (the FKM construction, stopped early).
Bytes deBruijnPrefix(int alphabet, std::size_t count) {
    int order = 1;
    for (std::size_t length = alphabet; length < count; length *= alphabet) ++order;
    Bytes sequence;
    std::vector<int> word(order + 1, 0);
    const auto extend = [&](auto& self, int t, int p) -> void {
        if (sequence.size() >= count) return;
        if (t > order) {
            if (order % p == 0)
                for (int i = 1; i <= p; ++i) sequence.push_back(static_cast<std::uint8_t>(word[i]));
            return;
        }
        word[t] = word[t - p];
        self(self, t + 1, p);
        for (int symbol = word[t - p] + 1; symbol < alphabet; ++symbol) {
            word[t] = symbol;
            self(self, t + 1, t);
        }
    };
    extend(extend, 1, 1);
    sequence.resize(count);
    return sequence;
}

Bytes pixelsOfPattern(Pattern pattern, std::size_t count, int colors, std::uint32_t seed) {
    Bytes pixels(count);
    std::mt19937 random(seed);
    switch (pattern) {
        case Pattern::noise:
            for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(random() % colors);
            break;
        case Pattern::oneIndex: std::fill(pixels.begin(), pixels.end(), static_cast<std::uint8_t>(colors - 1)); break;
        case Pattern::runs:
            for (std::size_t i = 0; i < count;) {
                const std::size_t length = std::min<std::size_t>(50 + random() % 451, count - i);
                std::fill_n(pixels.begin() + i, length, static_cast<std::uint8_t>(random() % colors));
                i += length;
            }
            break;
        case Pattern::ramp:
            for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<std::uint8_t>(i % colors);
            break;
        case Pattern::deBruijn:
            pixels = deBruijnPrefix(colors, count);
            // Start each frame at another symbol so that frames of one image differ.
            for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>((pixel + seed) % colors);
            break;
    }
    return pixels;
}

// --- building and saving images -----------------------------------------------------------------------

// Colour i is (i, 255 - i, 3i): distinct, so nothing could merge two entries.
void addColors(TGIFColorMap& map, int count) {
    for (int i = 0; i < count; ++i)
        map.addColor(
            rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(3 * i)));
}

struct FramePlan {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    bool interlaced = false;
    int localColors = 0;  // 0: the frame uses the global table
    Bytes pixels;         // width x height indices, rows top to bottom
};

// An image with a global table of `globalColours` and the planned frames; the screen covers them all.
std::unique_ptr<TGIFImage> imageOf(int globalColors, const std::vector<FramePlan>& plans) {
    auto image = std::make_unique<TGIFImage>();
    addColors(image->header().colorMap(), globalColors);
    for (const FramePlan& plan : plans) {
        image->header().screenWidth = std::max<std::uint16_t>(image->header().screenWidth, plan.left + plan.width);
        image->header().screenHeight = std::max<std::uint16_t>(image->header().screenHeight, plan.top + plan.height);
    }
    for (const FramePlan& plan : plans) {
        auto frame = std::make_unique<TGIFSubImage>(image.get());
        frame->setFrameBounds(plan.left, plan.top, plan.width, plan.height);
        if (plan.interlaced) frame->descriptor.imageFlags |= 0x40;
        addColors(frame->colorMap(), plan.localColors);
        std::memcpy(frame->pixels(), plan.pixels.data(), plan.pixels.size());
        image->addFrame(std::move(frame));
    }
    return image;
}

Bytes savedBytesOf(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

// --- what the file holds ------------------------------------------------------------------------------

// One frame's image data as written: the minimum code size byte and the sizes of its data sub-blocks.
struct ImageData {
    int minCodeSize = 0;
    std::vector<std::size_t> subBlockSizes;
};

// Walks the blocks of a file and collects every frame's image data. Anything out of place throws, which
// fails the test with the reason.
std::vector<ImageData> imageDataOf(const Bytes& gif) {
    std::size_t at = 0;
    const auto need = [&](std::size_t count) {
        if (at + count > gif.size()) throw std::runtime_error("file ends at " + std::to_string(gif.size()));
    };
    const auto skipSubBlocks = [&] {
        std::vector<std::size_t> sizes;
        for (;;) {
            need(1);
            const std::size_t size = gif[at++];
            if (size == 0) return sizes;
            need(size);
            at += size;
            sizes.push_back(size);
        }
    };
    const auto tableBytes = [](std::uint8_t flags) -> std::size_t {
        return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
    };

    need(13);
    if (std::memcmp(gif.data(), "GIF", 3) != 0) throw std::runtime_error("no GIF signature");
    at = 13 + tableBytes(gif[10]);
    std::vector<ImageData> frames;
    for (;;) {
        need(1);
        const std::uint8_t block = gif[at++];
        if (block == TrailerMarker) break;
        if (block == 0x21) {
            need(1);
            ++at;  // label
            skipSubBlocks();
        } else if (block == 0x2C) {
            need(10);
            at += 9 + tableBytes(gif[at + 8]);
            need(1);
            const int minCodeSize = gif[at++];
            frames.push_back({minCodeSize, skipSubBlocks()});
        } else {
            throw std::runtime_error("unexpected block 0x" + std::to_string(block) + " at " + std::to_string(at - 1));
        }
    }
    if (at != gif.size()) throw std::runtime_error(std::to_string(gif.size() - at) + " bytes after the trailer");
    return frames;
}

void expectFramedIn255ByteSubBlocks(const ImageData& data) {
    ASSERT_FALSE(data.subBlockSizes.empty()) << "image data without a data sub-block";
    for (std::size_t i = 0; i + 1 < data.subBlockSizes.size(); ++i)
        EXPECT_EQ(data.subBlockSizes[i], 255U) << "sub-block " << i << " of " << data.subBlockSizes.size();
}

int bitsFor(int count) {
    int bits = 0;
    while ((1 << bits) < count) ++bits;
    return bits;
}

// A decoder's view of a code stream: whether every code is one it may meet, how full its table got, how
// many codes came after it was first full (clear codes included), and how many bits the codes take with
// the end code.
struct CodeWalk {
    std::string fault;  // the first illegal code; empty when there is none
    int largestTable = 0;
    std::size_t codesAfterTableFull = 0;
    std::size_t codesOnAFullTable = 0;  // codes that name entries of a full table instead of starting a new one
    std::size_t clearsOfAFullTable = 0;
    std::size_t bits = 0;
};

// `codes` as giflibLzwCodes gives them: clear codes included, the end code (which giflib required) not.
CodeWalk walkCodes(const std::vector<int>& codes, int minCodeSize) {
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    CodeWalk walk;
    if (codes.empty() || codes.front() != clear) {
        walk.fault = "the stream does not start with a clear code";
        return walk;
    }
    int nextEntry = 0;
    int width = minCodeSize + 1;
    bool firstAfterClear = false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i];
        const std::string where = "code " + std::to_string(i) + " (" + std::to_string(code) + ")";
        if (walk.largestTable >= FullTable - 1) ++walk.codesAfterTableFull;
        walk.bits += width;
        if (code == clear) {
            if (nextEntry == FullTable) ++walk.clearsOfAFullTable;
            nextEntry = end + 1;
            width = minCodeSize + 1;
            firstAfterClear = true;
        } else if (code == end) {
            walk.fault = where + ": an end code inside the stream";
        } else if (firstAfterClear) {
            // Nothing to build an entry from yet: only a single index can follow a clear.
            if (code > clear) walk.fault = where + ": not a single index right after a clear code";
            firstAfterClear = false;
        } else if (nextEntry == FullTable) {
            ++walk.codesOnAFullTable;
        } else if (nextEntry < FullTable) {
            // The entry about to be made (code == nextEntry) is allowed; anything beyond it is not there yet.
            // Once the table is full every 12-bit code but the end code names an entry.
            if (code > nextEntry) {
                walk.fault = where + ": the next entry the decoder makes is " + std::to_string(nextEntry);
            } else {
                walk.largestTable = std::max(walk.largestTable, ++nextEntry);
                if (nextEntry == 1 << width && width < 12) ++width;
            }
        }
        if (!walk.fault.empty()) return walk;
    }
    walk.bits += width;  // the end code
    return walk;
}

struct WrittenImage {
    std::vector<ImageData> imageData;
    CodeWalk firstFrameCodes;
};

// Everything a saved image must satisfy: loaded again by us and by giflib it gives exactly the frames
// planned; every frame's image data is framed in 255-byte sub-blocks with the minimum code size that its
// colours need; the first frame's codes are legal.
WrittenImage expectWrittenExactly(int globalColors, const std::vector<FramePlan>& plans) {
    const std::unique_ptr<TGIFImage> image = imageOf(globalColors, plans);
    const Bytes gif = savedBytesOf(*image);

    TGIFImage reloaded;
    WarningRecorder warnings(reloaded);
    loadGif(reloaded, gif);
    EXPECT_TRUE(warnings.warnings.empty()) << "first warning: " << warnings.messages().front();
    const GiflibFile reference = giflibSlurp(gif);
    const std::vector<ImageData> imageData = imageDataOf(gif);
    EXPECT_EQ(reloaded.frames().count(), static_cast<int>(plans.size()));
    EXPECT_EQ(reference->ImageCount, static_cast<int>(plans.size()));
    EXPECT_EQ(imageData.size(), plans.size());
    // clang-format off
    const std::size_t common = std::min({plans.size(), imageData.size(),
                                         static_cast<std::size_t>(reloaded.frames().count()),
                                         static_cast<std::size_t>(reference->ImageCount)});
    // clang-format on
    for (std::size_t i = 0; i < common; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const FramePlan& plan = plans[i];
        const TGIFSubImage& ours = *reloaded.frames().frame(static_cast<int>(i));
        const SavedImage& theirs = reference->SavedImages[i];
        EXPECT_EQ(ours.boundsRect(), (TRect{plan.left, plan.top, plan.left + plan.width, plan.top + plan.height}));
        EXPECT_EQ(ours.interlaced(), plan.interlaced);
        EXPECT_EQ(static_cast<bool>(theirs.ImageDesc.Interlace), plan.interlaced);
        // Whole frames are compared, but only where they first differ is reported.
        const auto expectSameIndices = [&](const Bytes& decoded, const char* decoder) {
            ASSERT_EQ(decoded.size(), plan.pixels.size()) << decoder;
            const auto difference = std::mismatch(plan.pixels.begin(), plan.pixels.end(), decoded.begin());
            EXPECT_TRUE(difference.first == plan.pixels.end())
                << decoder << ": first difference at pixel " << (difference.first - plan.pixels.begin()) << ", "
                << int(*difference.second) << " instead of " << int(*difference.first);
        };
        expectSameIndices(pixelsOf(ours), "our reader");
        expectSameIndices(rasterOf(theirs), "giflib");

        // The code size follows the indices present, not the table: fewer bits for a frame that uses only the
        // first entries of a large table.
        const int largestIndex = *std::max_element(plan.pixels.begin(), plan.pixels.end());
        EXPECT_EQ(imageData[i].minCodeSize, std::max(2, bitsFor(largestIndex + 1)));
        expectFramedIn255ByteSubBlocks(imageData[i]);
    }

    if (imageData.empty()) return {};
    const CodeWalk walk = walkCodes(giflibLzwCodes(gif), imageData.front().minCodeSize);
    EXPECT_EQ(walk.fault, "");
    // The end code is the last code: after it comes at most the padding of its byte.
    const std::vector<std::size_t>& sizes = imageData.front().subBlockSizes;
    EXPECT_EQ((walk.bits + 7) / 8, std::accumulate(sizes.begin(), sizes.end(), std::size_t{0}));
    return {imageData, walk};
}

// --- every code width, to a full table and past it ---------------------------------------------------

enum class Layout { plainFrame, interlacedFrame, severalFrames };

const char* nameOf(Layout layout) {
    switch (layout) {
        case Layout::plainFrame: return "PlainFrame";
        case Layout::interlacedFrame: return "InterlacedFrame";
        case Layout::severalFrames: return "SeveralFrames";
    }
    return "?";
}

void PrintTo(Layout layout, std::ostream* out) { *out << nameOf(layout); }

// Odd sizes, so that neither rows nor interlace passes come out even.
constexpr std::uint16_t BigWidth = 293;
constexpr std::uint16_t BigHeight = 301;

std::vector<FramePlan> framesOf(Layout layout, Pattern pattern, int colors) {
    const auto plan = [&](std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height,
                          bool interlaced, std::uint32_t seed) {
        return FramePlan{left,
                         top,
                         width,
                         height,
                         interlaced,
                         0,
                         pixelsOfPattern(pattern, std::size_t{width} * height, colors, seed)};
    };
    switch (layout) {
        case Layout::plainFrame: return {plan(0, 0, BigWidth, BigHeight, false, 1)};
        case Layout::interlacedFrame: return {plan(0, 0, BigWidth, BigHeight, true, 1)};
        case Layout::severalFrames:
            return {plan(0, 0, BigWidth, BigHeight, false, 1), plan(17, 9, 120, 77, true, 2),
                    plan(BigWidth - 1, BigHeight - 1, 1, 1, false, 3), plan(5, 200, 250, 3, true, 4),
                    plan(0, 0, BigWidth, BigHeight, true, 5)};
    }
    return {};
}

using WidthCase = std::tuple<int, Pattern, Layout>;

std::string widthCaseName(const ::testing::TestParamInfo<WidthCase>& row) {
    const auto [minCodeSize, pattern, layout] = row.param;
    return "CodeSize" + std::to_string(minCodeSize) + "_" + nameOf(pattern) + "_" + nameOf(layout);
}

class LzwEncoderWidths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(LzwEncoderWidths, DecodeToTheIndicesPutIn) {
    const auto [minCodeSize, pattern, layout] = GetParam();
    const int colors = 1 << minCodeSize;

    const CodeWalk walk = expectWrittenExactly(colors, framesOf(layout, pattern, colors)).firstFrameCodes;

    if (fillsTheTable(pattern)) {
        // The data must really have crossed every width up to 12 bits and gone on past a full table for
        // at least as many codes again. A clear code right after the code that fills the encoder's table
        // leaves the decoder's one entry short of full.
        EXPECT_GE(walk.largestTable, FullTable - 1);
        EXPECT_GE(walk.codesAfterTableFull, std::size_t{FullTable});
    }
}

INSTANTIATE_TEST_SUITE_P(, LzwEncoderWidths,
                         ::testing::Combine(::testing::Range(2, 9),
                                            ::testing::Values(Pattern::noise, Pattern::oneIndex, Pattern::runs,
                                                              Pattern::ramp, Pattern::deBruijn),
                                            ::testing::Values(Layout::plainFrame, Layout::interlacedFrame,
                                                              Layout::severalFrames)),
                         widthCaseName);

// --- frames of one row or one column ------------------------------------------------------------------

// Long enough for noise over the largest alphabet to fill the table several times over.
constexpr std::uint16_t LongSide = 20000;

struct ShapeCase {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
};

using ShapeRow = std::tuple<int, ShapeCase, bool>;

std::string shapeCaseName(const ::testing::TestParamInfo<ShapeRow>& row) {
    const auto [minCodeSize, shape, interlaced] = row.param;
    return "CodeSize" + std::to_string(minCodeSize) + "_" + shape.name + (interlaced ? "_Interlaced" : "_Plain");
}

class LzwEncoderShapes : public ::testing::TestWithParam<ShapeRow> {};

TEST_P(LzwEncoderShapes, DecodeToTheIndicesPutIn) {
    const auto [minCodeSize, shape, interlaced] = GetParam();
    const int colors = 1 << minCodeSize;
    const std::size_t area = std::size_t{shape.width} * shape.height;

    expectWrittenExactly(colors, {{0, 0, shape.width, shape.height, interlaced, 0,
                                   pixelsOfPattern(Pattern::noise, area, colors, minCodeSize)}});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, LzwEncoderShapes,
                         ::testing::Combine(::testing::Range(2, 9),
                                            ::testing::Values(ShapeCase{"OnePixel", 1, 1},
                                                              ShapeCase{"OneColumn", 1, LongSide},
                                                              ShapeCase{"OneRow", LongSide, 1},
                                                              ShapeCase{"TwoPixelsHigh", LongSide / 2, 2}),
                                            ::testing::Bool()),
                         shapeCaseName);
// clang-format on

// A full table that still fits the picture is kept; one that no longer does gives way to a new table. Both
// kinds of stretch must decode alike, and each must really be chosen when it codes in fewer bits.
TEST(LzwEncoderFullTable, IsKeptWhileItFitsAndClearedOnceItNoLongerDoes) {
    constexpr std::size_t Half = 150 * 150;
    const Bytes tile = pixelsOfPattern(Pattern::noise, 4096, 16, 7);
    const auto repeated = [&](std::size_t count) {
        Bytes pixels(count);
        for (std::size_t i = 0; i < count; ++i) pixels[i] = tile[i % tile.size()];
        return pixels;
    };
    // The same tile over and over: the full table holds its strings, and a new table would learn them again.
    const CodeWalk kept = expectWrittenExactly(16, {{0, 0, 150, 300, false, 0, repeated(2 * Half)}}).firstFrameCodes;
    EXPECT_GT(kept.codesOnAFullTable, std::size_t{FullTable});
    EXPECT_EQ(kept.clearsOfAFullTable, 0U);

    // Noise in the low half of the alphabet, then in the high half: nothing of the first table fits the second.
    Bytes changing = pixelsOfPattern(Pattern::noise, Half, 128, 1);
    for (std::uint8_t pixel : pixelsOfPattern(Pattern::noise, Half, 128, 2)) changing.push_back(pixel + 128);
    const CodeWalk cleared = expectWrittenExactly(256, {{0, 0, 150, 300, false, 0, changing}}).firstFrameCodes;
    EXPECT_GT(cleared.clearsOfAFullTable, 0U);
}

TEST(LzwEncoderOnePixel, IsAClearCodeAndTheIndex) {
    const std::unique_ptr<TGIFImage> image = imageOf(4, {{0, 0, 1, 1, false, 0, {3}}});

    EXPECT_EQ(giflibLzwCodes(savedBytesOf(*image)), (std::vector<int>{4, 3}));
}

// --- the minimum code size ----------------------------------------------------------------------------

struct CodeSizeCase {
    const char* name;
    int colors;
    std::uint8_t largestIndex;
    int minCodeSize;
};

class LzwEncoderCodeSize : public ::testing::TestWithParam<CodeSizeCase> {};

TEST_P(LzwEncoderCodeSize, FitsTheLargestIndexPresent) {
    const CodeSizeCase& row = GetParam();
    // Every index from 0 to the largest, then back down, so that the largest is present but not alone.
    Bytes pixels;
    for (int i = 0; i <= row.largestIndex; ++i) pixels.push_back(static_cast<std::uint8_t>(i));
    for (int i = row.largestIndex; i >= 0; --i) pixels.push_back(static_cast<std::uint8_t>(i));
    const auto width = static_cast<std::uint16_t>(pixels.size());

    const WrittenImage written = expectWrittenExactly(row.colors, {{0, 0, width, 1, false, 0, pixels}});

    ASSERT_EQ(written.imageData.size(), 1U);
    EXPECT_EQ(written.imageData.front().minCodeSize, row.minCodeSize);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(, LzwEncoderCodeSize,
                         ::testing::Values(CodeSizeCase{"TwoColours", 2, 1, 2},
                                           CodeSizeCase{"ThreeColours", 3, 2, 2},
                                           CodeSizeCase{"FourColours", 4, 3, 2},
                                           CodeSizeCase{"FiveColours", 5, 4, 3},
                                           CodeSizeCase{"EightColours", 8, 7, 3},
                                           CodeSizeCase{"SixteenColours", 16, 15, 4},
                                           CodeSizeCase{"SeventeenColours", 17, 16, 5},
                                           CodeSizeCase{"ThirtyTwoColours", 32, 31, 5},
                                           CodeSizeCase{"SixtyFourColours", 64, 63, 6},
                                           CodeSizeCase{"HundredTwentyEightColours", 128, 127, 7},
                                           CodeSizeCase{"HundredTwentyNineColours", 129, 128, 8},
                                           CodeSizeCase{"TwoHundredFiftySixColours", 256, 255, 8},
                                           CodeSizeCase{"ManyColoursFewIndicesUsed", 256, 1, 2},
                                           CodeSizeCase{"IndicesBeyondTwoColours", 2, 7, 3},
                                           CodeSizeCase{"IndicesBeyondFourColours", 4, 200, 8}),
                         caseName<CodeSizeCase>);
// clang-format on

TEST(LzwEncoderFrameTables, EachFrameTakesItsOwnCodeSize) {
    const auto noise = [](int colors, std::size_t count) {
        return pixelsOfPattern(Pattern::noise, count, colors, static_cast<std::uint32_t>(colors));
    };
    // Global 256 colours; local tables of 2 and 32 colours; then the global table again.
    const std::vector<FramePlan> plans{{0, 0, 40, 30, false, 0, noise(256, 1200)},
                                       {3, 4, 20, 10, false, 2, noise(2, 200)},
                                       {0, 0, 40, 30, true, 32, noise(32, 1200)},
                                       {1, 1, 7, 9, false, 0, noise(256, 63)}};

    expectWrittenExactly(256, plans);
}

// --- sub-block framing ---------------------------------------------------------------------------------

TEST(LzwEncoderSubBlocks, DataEndingOnASubBlockBoundaryGetsNoShortBlock) {
    // One-row frames of noise, searched for widths whose image data fills one sub-block, and several,
    // exactly. The data grows by a byte or two a pixel, so a width may step over a boundary; other seeds
    // step differently.
    bool oneBlock = false;
    bool severalBlocks = false;
    // Noise over 256 colours takes about 1.2 bytes a pixel, so the widths searched reach one and two blocks.
    for (std::uint32_t seed = 0; seed < 16 && !(oneBlock && severalBlocks); ++seed) {
        for (std::uint16_t width = 150; width < 500; ++width) {
            const std::vector<FramePlan> plans{
                {0, 0, width, 1, false, 0, pixelsOfPattern(Pattern::noise, width, 256, seed)}};
            const std::vector<ImageData> imageData = imageDataOf(savedBytesOf(*imageOf(256, plans)));
            ASSERT_EQ(imageData.size(), 1U);
            const std::vector<std::size_t>& sizes = imageData.front().subBlockSizes;
            if (sizes.empty() || sizes.back() != 255) continue;
            SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(width));
            (sizes.size() == 1 ? oneBlock : severalBlocks) = true;
            // Every sub-block 255 bytes and nothing but the terminator after the last.
            expectWrittenExactly(256, plans);
        }
    }
    EXPECT_TRUE(oneBlock) << "no width made image data of exactly one sub-block";
    EXPECT_TRUE(severalBlocks) << "no width made image data of exactly several sub-blocks";
}

}  // namespace
}  // namespace tarvo::testing
