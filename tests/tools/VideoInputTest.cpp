// gifrender make reading standard input as a stream of pictures: runs of binary PPMs and YUV4MPEG2 video piped
// in, the timing they get (--fps, --delay or the video's own rate), and cut or lying streams that fail with
// their file's name and leave OUT as it was. The streams are written here, byte by byte.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

const std::string Gifrender = TARVO_GIFRENDER;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / "gifrender-video" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string byte(int value) { return std::string(1, static_cast<char>(value)); }

// A 2 x 2 binary PPM of one colour.
std::string ppm(int red, int green, int blue) {
    std::string picture = "P6\n2 2\n255\n";
    for (int i = 0; i < 4; ++i) picture += byte(red) + byte(green) + byte(blue);
    return picture;
}

// count 2 x 2 PPMs one after another, each of another colour, so that no two frames are alike.
std::string ppmRun(int count) {
    std::string run;
    for (int i = 0; i < count; ++i) run += ppm(8 * i, 255 - 8 * i, 100) + "\n";
    return run;
}

// A 2 x 2 YUV4MPEG2 stream in 444 whose frames show the pixels given (each pixel's Y, U and V).
struct Yuv {
    int y, u, v;
};
std::string y4m(const std::string& tags, const std::vector<std::vector<Yuv>>& frames) {
    std::string stream = "YUV4MPEG2 W2 H2 " + tags + " C444\n";
    for (const std::vector<Yuv>& pixels : frames) {
        stream += "FRAME\n";
        for (const Yuv& pixel : pixels) stream += byte(pixel.y);
        for (const Yuv& pixel : pixels) stream += byte(pixel.u);
        for (const Yuv& pixel : pixels) stream += byte(pixel.v);
    }
    return stream;
}

// Frames of grey levels, one a frame, all different.
std::vector<std::vector<Yuv>> greyFrames(int count) {
    std::vector<std::vector<Yuv>> frames;
    for (int i = 0; i < count; ++i) frames.push_back(std::vector<Yuv>(4, Yuv{20 + 6 * i, 128, 128}));
    return frames;
}

// The delay of each frame of the GIF, from gifrender info.
std::vector<int> delaysOf(const fs::path& gif) {
    const Outcome info = runGifrender("info " + quoted(gif));
    std::vector<int> delays;
    const std::regex delay("\"delay\":([0-9]+)");
    for (auto match = std::sregex_iterator(info.output.begin(), info.output.end(), delay);
         match != std::sregex_iterator(); ++match)
        delays.push_back(std::stoi((*match)[1]));
    return delays;
}

int total(const std::vector<int>& delays) { return std::accumulate(delays.begin(), delays.end(), 0); }

// make OUT - with the stream on standard input through a pipe, in the folder.
Outcome makeFromPipe(const fs::path& folder, const std::string& stream, const std::string& arguments) {
    writeFile(folder / "stream", stream);
    return runShell("cd " + quoted(folder) + " && cat stream | " + Gifrender + " make " + arguments + " 2>&1");
}

TEST(GifrenderVideoInput, MakeReadsARunOfPpmsFromStandardInput) {
    const fs::path folder = freshFolder("ppm-run");
    const std::string run = ppm(255, 0, 0) + ppm(0, 255, 0) + "\n" + ppm(0, 0, 255);
    const Outcome made = makeFromPipe(folder, run, "out.gif - --delay 5");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(made.output, "");
    EXPECT_EQ(delaysOf(folder / "out.gif"), (std::vector<int>{5, 5, 5}));
    const Outcome composed = runGifrenderIn(folder, "compose out.gif composed");
    ASSERT_EQ(composed.exitCode, 0) << composed.output;
    EXPECT_EQ(fileText(folder / "composed" / "frame-0.ppm"), ppm(255, 0, 0));
    EXPECT_EQ(fileText(folder / "composed" / "frame-1.ppm"), ppm(0, 255, 0));
    EXPECT_EQ(fileText(folder / "composed" / "frame-2.ppm"), ppm(0, 0, 255));
}

// Black, white, red and blue in BT.601 limited range, at the stream's own 25 frames a second.
TEST(GifrenderVideoInput, MakeReadsAYuv4mpeg2StreamAtItsOwnRate) {
    const fs::path folder = freshFolder("y4m");
    const std::vector<Yuv> colors = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {41, 240, 110}};
    const std::vector<Yuv> greys(4, Yuv{126, 128, 128});
    const Outcome made = makeFromPipe(folder, y4m("F25:1 Ip A1:1", {colors, greys}), "out.gif -");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(delaysOf(folder / "out.gif"), (std::vector<int>{4, 4}));
    const Outcome composed = runGifrenderIn(folder, "compose out.gif composed");
    ASSERT_EQ(composed.exitCode, 0) << composed.output;
    const std::string expected = "P6\n2 2\n255\n" + byte(0) + byte(0) + byte(0) + byte(255) + byte(255) + byte(255) +
                                 byte(254) + byte(0) + byte(0) + byte(0) + byte(0) + byte(255);
    EXPECT_EQ(fileText(folder / "composed" / "frame-0.ppm"), expected);
    EXPECT_EQ(fileText(folder / "composed" / "frame-1.ppm"), ppm(128, 128, 128));
}

// Picture i starts at i / fps seconds, in whole hundredths; what would start too soon after the one before is
// left out, the time kept. --fps and --delay are taken over the video's own rate.
TEST(GifrenderVideoInput, TheTimingComesFromFpsDelayOrTheVideo) {
    const fs::path folder = freshFolder("timing");

    ASSERT_EQ(makeFromPipe(folder, ppmRun(30), "at30.gif - --fps 30").exitCode, 0);
    const std::vector<int> at30 = delaysOf(folder / "at30.gif");
    EXPECT_EQ(at30.size(), 30U);
    EXPECT_EQ(total(at30), 100);
    for (const int delay : at30) EXPECT_TRUE(delay == 3 || delay == 4) << delay;

    ASSERT_EQ(makeFromPipe(folder, ppmRun(12), "at60.gif - --fps 60").exitCode, 0);
    const std::vector<int> at60 = delaysOf(folder / "at60.gif");
    EXPECT_LT(at60.size(), 12U);  // some pictures are left out: GIF delays cannot play 60 a second
    EXPECT_EQ(total(at60), 20);
    for (const int delay : at60) EXPECT_GE(delay, 2);

    ASSERT_EQ(makeFromPipe(folder, ppmRun(10), "ntsc.gif - --fps 29.97").exitCode, 0);
    EXPECT_EQ(total(delaysOf(folder / "ntsc.gif")), 33);  // 10 pictures at 29.97 a second: 0.334 s

    const std::string video = y4m("F30:1", greyFrames(30));
    ASSERT_EQ(makeFromPipe(folder, video, "own.gif -").exitCode, 0);
    EXPECT_EQ(delaysOf(folder / "own.gif"), at30);
    ASSERT_EQ(makeFromPipe(folder, video, "fps.gif - --fps 10").exitCode, 0);
    EXPECT_EQ(delaysOf(folder / "fps.gif"), std::vector<int>(30, 10));
    ASSERT_EQ(makeFromPipe(folder, video, "delay.gif - --delay 7").exitCode, 0);
    EXPECT_EQ(delaysOf(folder / "delay.gif"), std::vector<int>(30, 7));
    // Without a rate of the stream's own, the delay's default.
    ASSERT_EQ(makeFromPipe(folder, ppmRun(3), "default.gif -").exitCode, 0);
    EXPECT_EQ(delaysOf(folder / "default.gif"), (std::vector<int>{10, 10, 10}));
}

TEST(GifrenderVideoInput, FpsNeedsARateAndCannotGoWithDelay) {
    const fs::path folder = freshFolder("fps-usage");
    struct Case {
        const char* arguments;
        const char* line;
    };
    for (const Case& usage : {Case{"--fps 30 --delay 5", "--delay and --fps cannot be given together"},
                              Case{"--delay 5 --fps 30", "--delay and --fps cannot be given together"},
                              Case{"--fps 0", "--fps needs a number above 0 and at most 1000, not \"0\""},
                              Case{"--fps 1000.5", "--fps needs a number above 0 and at most 1000, not \"1000.5\""},
                              Case{"--fps -3", "--fps needs a number above 0 and at most 1000, not \"-3\""},
                              Case{"--fps 30fps", "--fps needs a number above 0 and at most 1000, not \"30fps\""},
                              Case{"--fps nan", "--fps needs a number above 0 and at most 1000, not \"nan\""}}) {
        SCOPED_TRACE(usage.arguments);
        const Outcome outcome = makeFromPipe(folder, ppmRun(2), "out.gif - " + std::string(usage.arguments));
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.output.starts_with("gifrender: " + std::string(usage.line) + "\n")) << outcome.output;
        EXPECT_FALSE(fs::exists(folder / "out.gif"));
    }
}

// A stream cut in a frame, or bad after good frames: the error names the input, and OUT is not written,
// neither made where there was none nor changed where there was one.
TEST(GifrenderVideoInput, ACutOrBadStreamFailsAndLeavesOutAsItWas) {
    const fs::path folder = freshFolder("cut");
    const std::string good = y4m("F25:1", greyFrames(3));
    struct Case {
        const char* name;
        std::string stream;
        std::string line;
    };
    const Case cases[] = {
        {"cut frame", good.substr(0, good.size() - 5), "gifrender: -: YUV4MPEG2 stream is not valid\n"},
        {"cut header", "YUV4MPEG2 W2 H2", "gifrender: -: YUV4MPEG2 stream is not valid\n"},
        {"10-bit video", "YUV4MPEG2 W2 H2 C420p10\n",
         "gifrender: -: " + std::string("YUV4MPEG2 colour format is not supported: only 8-bit "
                                        "420, 422, 444 and mono\n")},
        {"cut PPM", ppmRun(3).substr(0, 40), "gifrender: -: PPM image is not valid\n"},
        {"PPMs of two sizes", ppm(1, 2, 3) + "P6 1 1 255\n" + byte(1) + byte(2) + byte(3),
         "gifrender: Pictures of an animation must all have the same size\n"},
    };
    const std::string before = "a GIF that was here before";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(folder / "new.gif");
        const Outcome absent = makeFromPipe(folder, test.stream, "new.gif -");
        EXPECT_EQ(absent.exitCode, 1);
        EXPECT_EQ(absent.output, test.line);
        EXPECT_FALSE(fs::exists(folder / "new.gif"));

        writeFile(folder / "old.gif", before);
        const Outcome present = makeFromPipe(folder, test.stream, "old.gif -");
        EXPECT_EQ(present.exitCode, 1);
        EXPECT_EQ(fileText(folder / "old.gif"), before);
    }
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"old.gif", "stream"}));  // no temporary left behind
}

// Several FRAMEs: a picture file, a run and a video read in turn; a video file is a picture make will not write
// a GIF over.
TEST(GifrenderVideoInput, FramesOfEveryKindFollowOneAnother) {
    const fs::path folder = freshFolder("mixed");
    writeFile(folder / "title.ppm", ppm(126, 126, 126));
    writeFile(folder / "clip.y4m", y4m("F50:1", greyFrames(2)));
    const Outcome made =
        makeFromPipe(folder, ppm(255, 0, 0) + ppm(0, 0, 255), "out.gif title.ppm - clip.y4m --delay 6");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(delaysOf(folder / "out.gif"), std::vector<int>(5, 6));

    const Outcome refused = runGifrenderIn(folder, "make clip.y4m title.ppm");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output,
              "gifrender: clip.y4m: refusing to write a GIF over a YUV4MPEG2 picture (--force allows it)\n");
}

// A FRAME that is a FIFO (or bash's <(command)) is read in order, as standard input is.
TEST(GifrenderVideoInput, MakeReadsANamedPipeInOrder) {
    const fs::path folder = freshFolder("fifo");
    writeFile(folder / "stream", y4m("F25:1", greyFrames(3)));
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const Outcome made =
        runShell("cd " + quoted(folder) + " && (cat stream > fifo &) && " + Gifrender + " make out.gif fifo 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_EQ(delaysOf(folder / "out.gif"), (std::vector<int>{4, 4, 4}));
}

// A header that claims 13000 x 13000 (within the pixel limit: 250 MB of planes, 500 MB as RGB) followed by 16
// bytes, under a 200 MB address-space limit: the frame's memory follows the bytes that came, so the stream is
// found cut rather than memory found short.
TEST(GifrenderVideoInput, AStreamThatLiesAboutItsSizeCostsWhatItHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
#endif
    const fs::path folder = freshFolder("lying");
    writeFile(folder / "stream", "YUV4MPEG2 W13000 H13000 F25:1\nFRAME\n" + std::string(16, '\x80'));
    const Outcome outcome =
        runShell("cd " + quoted(folder) + " && ulimit -v 200000 && cat stream | " + Gifrender + " make out.gif - 2>&1");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "gifrender: -: YUV4MPEG2 stream is not valid\n");
    EXPECT_FALSE(fs::exists(folder / "out.gif"));
}

}  // namespace
}  // namespace tarvo::testing
