// Reading pictures one at a time: YUV4MPEG2 video turned into RGB, runs of PPM images, single pictures, each
// from a memory stream and from a stream that behaves as a pipe (in order, in small pieces, without a size),
// and hostile streams that lie about their size or end in the middle of something.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "platform/graphics/PictureSequence.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

using tarvo::testing::caseName;
using tarvo::testing::PrintTo;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A stream as a pipe gives it: in order, at most `piece` bytes a read, no size and no seeking. It remembers
// the largest read asked of it: a reader cannot ask for more than the memory it has taken to read into.
class PipeLikeStream : public TStream {
public:
    explicit PipeLikeStream(Bytes bytes, std::int64_t piece = 7) : bytes_(std::move(bytes)), piece_(piece) {}

    std::int64_t read(void* buffer, std::int64_t count) override {
        largestAsk_ = std::max(largestAsk_, count);
        const std::int64_t n = std::min({count, piece_, static_cast<std::int64_t>(bytes_.size()) - at_});
        if (n <= 0) return 0;
        std::copy_n(bytes_.begin() + at_, n, static_cast<std::uint8_t*>(buffer));
        at_ += n;
        return n;
    }
    std::int64_t write(const void*, std::int64_t) override { throw EWriteError("Stream write error"); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        if (offset != 0 || origin != SeekOrigin::Current) throw EStreamError("Illegal seek");
        return at_;
    }
    std::int64_t size() override { throw EStreamError("Illegal seek"); }
    bool seekable() const override { return false; }

    std::int64_t largestAsk() const { return largestAsk_; }

private:
    Bytes bytes_;
    std::int64_t piece_;
    std::int64_t at_ = 0;
    std::int64_t largestAsk_ = 0;
};

enum class Kind { Memory, Pipe };
constexpr Kind BothKinds[] = {Kind::Memory, Kind::Pipe};
const char* nameOf(Kind kind) { return kind == Kind::Memory ? "memory stream" : "pipe"; }

std::unique_ptr<TStream> streamOf(const Bytes& bytes, Kind kind) {
    if (kind == Kind::Memory) return std::make_unique<TMemoryStream>(bytes);
    return std::make_unique<PipeLikeStream>(bytes);
}

// Every picture of the stream, in order.
std::vector<std::unique_ptr<TBitmap>> readAll(TStream& stream, std::int64_t pixelLimit = DefaultPicturePixelLimit) {
    TPictureSequence sequence(stream, pixelLimit);
    std::vector<std::unique_ptr<TBitmap>> pictures;
    while (auto picture = sequence.next()) pictures.push_back(std::move(picture));
    return pictures;
}

std::string readError(TStream& stream, std::int64_t pixelLimit = DefaultPicturePixelLimit) {
    try {
        readAll(stream, pixelLimit);
    } catch (const EInvalidGraphic& error) {
        return error.message();
    }
    return "read without an error";
}

// A YUV4MPEG2 stream: the header's tags, then each frame's planes behind a FRAME line.
Bytes y4m(const std::string& tags, const std::vector<Bytes>& frames) {
    Bytes bytes = bytesOf("YUV4MPEG2 " + tags + "\n");
    for (const Bytes& planes : frames) bytes = joined({bytes, bytesOf("FRAME\n"), planes});
    return bytes;
}

struct Rgb {
    int red, green, blue;
};

// Each colour within 1 of the expected: rounding may fall either way.
void expectColors(const TBitmap& picture, const std::vector<Rgb>& expected) {
    ASSERT_EQ(formatName(picture.pixelFormat()), formatName(TPixelFormat::pf24bit));
    ASSERT_EQ(static_cast<std::size_t>(picture.width() * picture.height()), expected.size());
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const Rgb& want = expected[static_cast<std::size_t>(y * picture.width() + x)];
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_NEAR(row[x * 3 + 2], want.red, 1);
            EXPECT_NEAR(row[x * 3 + 1], want.green, 1);
            EXPECT_NEAR(row[x * 3], want.blue, 1);
        }
    }
}

// ---- YUV4MPEG2: colours ----

struct GoodVideo {
    std::string name;
    std::string tags;
    Bytes planes;
    std::vector<Rgb> colors;  // row after row
};

class VideoColors : public ::testing::TestWithParam<GoodVideo> {};

TEST_P(VideoColors, AreTheBT601ColoursOfItsSamples) {
    const GoodVideo& video = GetParam();
    for (const Kind kind : BothKinds) {
        SCOPED_TRACE(nameOf(kind));
        const auto stream = streamOf(y4m(video.tags, {video.planes, video.planes}), kind);
        const auto pictures = readAll(*stream);
        ASSERT_EQ(pictures.size(), 2U);
        for (const auto& picture : pictures) expectColors(*picture, video.colors);
    }
}

// Black, white, red and blue as BT.601 puts them in limited range (luma 16..235, chroma 16..240) and in full
// range; the colours are what ffmpeg gives for the same samples (-sws_flags accurate_rnd).
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, VideoColors,
    ::testing::Values(
        GoodVideo{"limited_444", "W2 H2 F25:1 C444",
                  {16, 235, 81, 41, /* U */ 128, 128, 90, 240, /* V */ 128, 128, 240, 110},
                  {{0, 0, 0}, {255, 255, 255}, {254, 0, 0}, {0, 0, 255}}},
        GoodVideo{"full_444", "W2 H2 F25:1 C444 XCOLORRANGE=FULL",
                  {0, 255, 76, 29, /* U */ 128, 128, 85, 255, /* V */ 128, 128, 255, 107},
                  {{0, 0, 0}, {255, 255, 255}, {254, 0, 0}, {0, 0, 254}}},
        GoodVideo{"limited_when_said", "W2 H2 C444 XCOLORRANGE=LIMITED",
                  {16, 235, 81, 41, /* U */ 128, 128, 90, 240, /* V */ 128, 128, 240, 110},
                  {{0, 0, 0}, {255, 255, 255}, {254, 0, 0}, {0, 0, 255}}},
        // Without C a stream is 420: one chroma sample for each 2 x 2 block, here the left red, the right blue.
        GoodVideo{"420_by_default", "W4 H2 F25:1",
                  {81, 81, 41, 41, 81, 81, 41, 41, /* U */ 90, 240, /* V */ 240, 110},
                  {{254, 0, 0}, {254, 0, 0}, {0, 0, 255}, {0, 0, 255}, {254, 0, 0}, {254, 0, 0}, {0, 0, 255}, {0, 0, 255}}},
        // Odd sizes round the chroma planes up: 3 x 3 luma, 2 x 2 chroma, the last row and column covered by a
        // chroma sample each.
        GoodVideo{"420_odd_size", "W3 H3 C420jpeg",
                  {126, 126, 41, 126, 126, 41, 81, 81, 126, /* U */ 128, 240, 90, 128, /* V */ 128, 110, 240, 128},
                  {{128, 128, 128}, {128, 128, 128}, {0, 0, 255}, {128, 128, 128}, {128, 128, 128}, {0, 0, 255},
                   {254, 0, 0}, {254, 0, 0}, {128, 128, 128}}},
        GoodVideo{"422", "W4 H2 C422",
                  {81, 81, 41, 41, 41, 41, 81, 81, /* U */ 90, 240, 240, 90, /* V */ 240, 110, 110, 240},
                  {{254, 0, 0}, {254, 0, 0}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {254, 0, 0}, {254, 0, 0}}},
        GoodVideo{"420mpeg2", "W2 H2 C420mpeg2", {81, 81, 81, 81, 90, 240}, {{254, 0, 0}, {254, 0, 0}, {254, 0, 0}, {254, 0, 0}}},
        GoodVideo{"420paldv", "W2 H2 C420paldv", {41, 41, 41, 41, 240, 110}, {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}}},
        GoodVideo{"420", "W2 H2 C420", {126, 126, 126, 126, 128, 128}, {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}}},
        // Luma alone, grey; limited range like the rest unless the header says otherwise.
        GoodVideo{"mono", "W3 H1 Cmono", {16, 126, 235}, {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
        GoodVideo{"mono_full", "W3 H1 Cmono XCOLORRANGE=FULL", {16, 126, 235}, {{16, 16, 16}, {126, 126, 126}, {235, 235, 235}}},
        // Interlacing, aspect, tags of later versions and a FRAME line's own tags change nothing.
        GoodVideo{"every_tag", "W1 H1 F30000:1001 It A128:117 C444 XYSCSS=444 Zfuture", {126, 128, 128}, {{128, 128, 128}}}),
    caseName<GoodVideo>);
// clang-format on

TEST(VideoSequence, ToldApartByItsFirstBytesAndGivesItsRate) {
    struct Rate {
        const char* tags;
        double framesPerSecond;
    };
    for (const Rate rate : {Rate{"W1 H1 F30:1", 30}, Rate{"W1 H1 F30000:1001", 30000.0 / 1001}, Rate{"W1 H1 F0:0", 0},
                            Rate{"W1 H1", 0}}) {
        SCOPED_TRACE(rate.tags);
        TMemoryStream stream(y4m(rate.tags, {}));
        TPictureSequence sequence(stream);
        EXPECT_STREQ(sequence.format(), "YUV4MPEG2");
        EXPECT_DOUBLE_EQ(sequence.framesPerSecond(), rate.framesPerSecond);
        EXPECT_EQ(sequence.next(), nullptr);  // a header without frames ends cleanly
    }
}

TEST(VideoSequence, AFrameLinesTagsArePassedOver) {
    Bytes bytes = bytesOf("YUV4MPEG2 W1 H1 C444\nFRAME Ip XFOO=1\n");
    bytes.insert(bytes.end(), {126, 128, 128});
    TMemoryStream stream(bytes);
    const auto pictures = readAll(stream);
    ASSERT_EQ(pictures.size(), 1U);
    expectColors(*pictures[0], {{128, 128, 128}});
}

// readPicture gives the first frame, and a video without frames is no picture.
TEST(VideoSequence, ReadPictureTakesTheFirstFrame) {
    TMemoryStream two(y4m("W1 H1 C444", {{41, 240, 110}, {81, 90, 240}}));
    expectColors(*readPicture(two), {{0, 0, 255}});
    TMemoryStream none(y4m("W1 H1 C444", {}));
    try {
        readPicture(none);
        ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.message(), "YUV4MPEG2 stream is not valid");
    }
}

// ---- YUV4MPEG2: hostile streams ----

struct HostileVideo {
    std::string name;
    Bytes stream;
    std::string message;
};

class HostileVideoTest : public ::testing::TestWithParam<HostileVideo> {};

TEST_P(HostileVideoTest, FailsWithItsText) {
    for (const Kind kind : BothKinds) {
        SCOPED_TRACE(nameOf(kind));
        const auto stream = streamOf(GetParam().stream, kind);
        EXPECT_EQ(readError(*stream), GetParam().message);
    }
}

const std::string NotValid = "YUV4MPEG2 stream is not valid";
const Bytes Grey2x2 = {126, 126, 126, 126, 128, 128};  // 420: 4 luma samples, one U and one V

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, HostileVideoTest,
    ::testing::Values(
        HostileVideo{"only_the_magic", bytesOf("YUV4"), NotValid},
        HostileVideo{"cut_header", bytesOf("YUV4MPEG2 W2 H2"), NotValid},
        HostileVideo{"another_signature", bytesOf("YUV4MPEG3 W2 H2\n"), NotValid},
        HostileVideo{"signature_without_space", bytesOf("YUV4MPEG2W2 H2\n"), NotValid},
        HostileVideo{"no_width", bytesOf("YUV4MPEG2 H2\n"), NotValid},
        HostileVideo{"no_height", bytesOf("YUV4MPEG2 W2\n"), NotValid},
        HostileVideo{"zero_width", bytesOf("YUV4MPEG2 W0 H2\n"), NotValid},
        HostileVideo{"negative_height", bytesOf("YUV4MPEG2 W2 H-2\n"), NotValid},
        HostileVideo{"width_not_a_number", bytesOf("YUV4MPEG2 W2x H2\n"), NotValid},
        HostileVideo{"width_above_int", bytesOf("YUV4MPEG2 W2147483648 H1\n"), NotValid},
        HostileVideo{"huge_size", bytesOf("YUV4MPEG2 W60000 H60000\nFRAME\n"), "Picture exceeds the pixel limit"},
        HostileVideo{"rate_over_0", bytesOf("YUV4MPEG2 W2 H2 F25:0\n"), NotValid},
        HostileVideo{"rate_without_colon", bytesOf("YUV4MPEG2 W2 H2 F25\n"), NotValid},
        HostileVideo{"bad_interlacing", bytesOf("YUV4MPEG2 W2 H2 Ix\n"), NotValid},
        HostileVideo{"empty_tag", bytesOf("YUV4MPEG2 W2  H2\n"), NotValid},
        HostileVideo{"10_bit_chroma", bytesOf("YUV4MPEG2 W2 H2 C420p10\n"), std::string(YuvFormatNotSupported)},
        HostileVideo{"alpha", bytesOf("YUV4MPEG2 W2 H2 C444alpha\n"), std::string(YuvFormatNotSupported)},
        HostileVideo{"16_bit_mono", bytesOf("YUV4MPEG2 W2 H2 Cmono16\n"), std::string(YuvFormatNotSupported)},
        HostileVideo{"bad_frame_line", joined({bytesOf("YUV4MPEG2 W2 H2\nFRAMES\n"), Grey2x2}), NotValid},
        HostileVideo{"frame_line_cut", bytesOf("YUV4MPEG2 W2 H2\nFRAME"), NotValid},
        HostileVideo{"cut_frame", joined({bytesOf("YUV4MPEG2 W2 H2\nFRAME\n"), Bytes{126, 126, 126, 126, 128}}), NotValid},
        HostileVideo{"second_frame_cut", joined({bytesOf("YUV4MPEG2 W2 H2\nFRAME\n"), Grey2x2, bytesOf("FRAME\n"),
                                                 Bytes{126}}), NotValid},
        HostileVideo{"extra_bytes", joined({bytesOf("YUV4MPEG2 W2 H2\nFRAME\n"), Grey2x2, bytesOf("junk")}), NotValid},
        HostileVideo{"extra_line", joined({bytesOf("YUV4MPEG2 W2 H2\nFRAME\n"), Grey2x2, bytesOf("\n")}), NotValid}),
    caseName<HostileVideo>);
// clang-format on

// A header that claims 60000 x 60000 (5.4 GB of planes) on 16 bytes of a pipe: the reader may ask only for what
// it can read into, and memory for a frame follows the bytes that came.
TEST(VideoSequence, AStreamThatLiesAboutItsSizeCostsWhatItHolds) {
    const std::int64_t generousLimit = std::int64_t{60000} * 60000;
    PipeLikeStream pipe(joined({bytesOf("YUV4MPEG2 W60000 H60000\nFRAME\n"), Bytes(16, 128)}), 4096);
    EXPECT_EQ(readError(pipe, generousLimit), NotValid);
    EXPECT_LE(pipe.largestAsk(), 64 * 1024);
}

// Every prefix of a video and of a PPM run, from both kinds of stream: the pictures wholly there are read and
// the sequence then either ends cleanly (a prefix that stops between pictures) or fails with the format's text.
TEST(SequenceTruncation, EveryPrefixGivesTheWholePicturesThenEndsOrFails) {
    struct Stream {
        const char* name;
        Bytes bytes;
        std::vector<std::size_t> ends;  // where each picture ends
        std::string message;
    };
    const Bytes frame = {126, 126, 126, 126, 90, 240};
    const Bytes video = y4m("W2 H2 F25:1", {frame, frame, frame});
    const std::size_t header = std::string("YUV4MPEG2 W2 H2 F25:1\n").size(), framed = 6 + frame.size();
    const Bytes image = joined({bytesOf("P6 1 1 255\n"), Bytes{1, 2, 3}});
    const Stream streams[] = {
        {"video", video, {header + framed, header + 2 * framed, header + 3 * framed}, NotValid},
        {"PPM run", joined({image, bytesOf("\n"), image, image}), {14, 29, 43}, "PPM image is not valid"},
    };
    for (const Stream& stream : streams) {
        for (std::size_t length = 5; length <= stream.bytes.size(); ++length) {
            const Bytes prefix(stream.bytes.begin(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(length));
            const auto whole =
                std::count_if(stream.ends.begin(), stream.ends.end(), [&](std::size_t end) { return end <= length; });
            // A PPM run may end in the whitespace after a picture; a video only right behind a frame, or its header.
            const bool clean = std::find(stream.ends.begin(), stream.ends.end(), length) != stream.ends.end() ||
                               (stream.bytes == video && length == header) || (stream.bytes != video && length == 15);
            for (const Kind kind : BothKinds) {
                SCOPED_TRACE(std::string(stream.name) + " cut at " + std::to_string(length) + ", " + nameOf(kind));
                const auto source = streamOf(prefix, kind);
                long read = 0;
                std::string error = "none";
                try {
                    TPictureSequence sequence(*source);  // a cut header fails here
                    while (sequence.next()) ++read;
                } catch (const EInvalidGraphic& failure) {
                    error = failure.message();
                }
                EXPECT_EQ(read, whole);
                EXPECT_EQ(error, clean ? "none" : stream.message);
            }
        }
    }
}

// ---- PPM runs ----

TEST(PpmSequence, GivesEachImageOfTheRunInOrder) {
    const Bytes run =
        joined({bytesOf("P6\n2 1\n255\n"), Bytes{255, 0, 0, 0, 0, 255}, bytesOf("\n\r\t P6 1 1 65535\n"),
                Bytes{0, 0, 0xff, 0xff, 0x80, 0x00}, bytesOf("P6 1 1 1\n"), Bytes{1, 1, 0}, bytesOf(" \n")});
    for (const Kind kind : BothKinds) {
        SCOPED_TRACE(nameOf(kind));
        const auto stream = streamOf(run, kind);
        TPictureSequence sequence(*stream);
        EXPECT_STREQ(sequence.format(), "PPM");
        EXPECT_EQ(sequence.framesPerSecond(), 0);
        std::vector<std::vector<TColor>> colors;
        while (const auto picture = sequence.next()) colors.push_back(colorsOf(*picture));
        EXPECT_EQ(colors, (std::vector<std::vector<TColor>>{
                              {rgb(255, 0, 0), rgb(0, 0, 255)}, {rgb(0, 255, 128)}, {rgb(255, 255, 0)}}));
    }
}

TEST(PpmSequence, BadOrCutImagesAndWhatFollowsARunAreNotValid) {
    const Bytes one = joined({bytesOf("P6 1 1 255\n"), Bytes{1, 2, 3}});
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"junk after an image", joined({one, bytesOf("\njunk")})},
        {"a comment between images", joined({one, bytesOf("\n# two\n"), one})},
        {"second image cut in its header", joined({one, bytesOf("P6 1")})},
        {"second image cut in its raster", joined({one, one, bytesOf("P6 2 1 255\n"), Bytes{1, 2, 3, 4}})},
        {"an image of another kind", joined({one, bytesOf("P5 1 1 255\n"), Bytes{1}})},
    };
    for (const Case& test : cases) {
        for (const Kind kind : BothKinds) {
            SCOPED_TRACE(std::string(test.name) + ", " + nameOf(kind));
            const auto stream = streamOf(test.stream, kind);
            EXPECT_EQ(readError(*stream), "PPM image is not valid");
        }
    }
}

// A PPM is left right behind its raster: bytes after it are not read ahead.
TEST(PpmSequence, LeavesTheStreamRightBehindEachImage) {
    TMemoryStream stream(joined({bytesOf("P6 1 1 255\n"), Bytes{1, 2, 3}, bytesOf("P6 1 1 255\n"), Bytes{4, 5, 6}}));
    TPictureSequence sequence(stream);
    ASSERT_NE(sequence.next(), nullptr);
    EXPECT_EQ(stream.position(), 14);
    ASSERT_NE(sequence.next(), nullptr);
    EXPECT_EQ(stream.position(), 28);
    EXPECT_EQ(sequence.next(), nullptr);
}

// On a pipe the raster cannot be checked against a size before the picture is made: it is taken as it arrives.
TEST(PpmSequence, AnImageThatLiesAboutItsSizeOnAPipeCostsWhatItHolds) {
    PipeLikeStream pipe(joined({bytesOf("P6 12000 12000 255\n"), Bytes(16, 7)}), 4096);
    EXPECT_EQ(readError(pipe), "PPM image is not valid");
    EXPECT_LE(pipe.largestAsk(), 64 * 1024);

    PipeLikeStream huge(bytesOf("P6 60000 60000 255\n"));
    EXPECT_EQ(readError(huge), "Picture exceeds the pixel limit");
}

// Pictures of two sizes are given as they are: what to make of them is the caller's to say.
TEST(PpmSequence, ImagesOfDifferentSizesAreGivenAsTheyAre) {
    TMemoryStream stream(joined({bytesOf("P6 1 1 255\n"), Bytes{1, 2, 3}, bytesOf("P6 2 1 255\n"), Bytes(6, 9)}));
    const auto pictures = readAll(stream);
    ASSERT_EQ(pictures.size(), 2U);
    EXPECT_EQ(pictures[1]->width(), 2);
}

// ---- single pictures ----

TEST(SinglePictureSequence, APngOrBmpGivesOnePictureFromAnyStream) {
    auto bitmap = makeBitmap(TPixelFormat::pf24bit, 5, 3);
    fillNoise(*bitmap, 4);
    TMemoryStream png;
    writePNG(*bitmap, png);
    TMemoryStream bmp;
    bitmap->saveToStream(bmp);
    for (const auto& [format, bytes] : {std::pair{"PNG", png.bytes()}, std::pair{"BMP", bmp.bytes()}}) {
        for (const Kind kind : BothKinds) {
            SCOPED_TRACE(std::string(format) + ", " + nameOf(kind));
            const auto stream = streamOf(bytes, kind);
            TPictureSequence sequence(*stream);
            EXPECT_STREQ(sequence.format(), format);
            const auto picture = sequence.next();
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(colorsOf(*picture), colorsOf(*bitmap));
            EXPECT_EQ(sequence.next(), nullptr);
        }
    }
}

TEST(SinglePictureSequence, NoPictureAtAllIsAnUnknownFormat) {
    for (const Kind kind : BothKinds) {
        SCOPED_TRACE(nameOf(kind));
        for (const Bytes& bytes : {Bytes{}, bytesOf("GIF89a"), bytesOf("YUV")}) {
            const auto stream = streamOf(bytes, kind);
            EXPECT_EQ(readError(*stream), "Unknown picture format");
        }
    }
}

}  // namespace
}  // namespace tarvo::testing
