// What gifrender says of each frame's timing agrees with how the painter plays it: `info` lists each frame's
// delay and disposal, `compose` prints the delay and disposal of every frame the painter painted, and for
// every frame of every corpus file, and of files whose graphic controls disagree, the two are the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/GifBuilder.h"
#include "tests/support/NamedCases.h"
#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::PrintTo;

struct FrameTiming {
    int delay = 0;     // 0 for a frame without a graphic control
    int disposal = 0;  // 0 for a frame without a graphic control
    bool operator==(const FrameTiming&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FrameTiming& timing) {
    return out << "delay " << timing.delay << ", disposal " << timing.disposal;
}

// The frames of `gifrender info`'s JSON, a frame without a graphic control (null) read as 0.
std::vector<FrameTiming> infoTimings(const fs::path& gif) {
    const Outcome info = runGifrender("info " + quoted(gif));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    std::vector<FrameTiming> frames;
    const std::regex field("\"disposal\":(null|[0-9]+),\"delay\":(null|[0-9]+)");
    for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), field); it != std::sregex_iterator();
         ++it) {
        const auto number = [](const std::string& text) { return text == "null" ? 0 : std::stoi(text); };
        frames.push_back({number((*it)[2]), number((*it)[1])});
    }
    return frames;
}

// Every paint of one pass of `gifrender compose`: the frame index and its timing as the painter played it.
std::vector<std::pair<int, FrameTiming>> composedTimings(const fs::path& gif, const fs::path& folder) {
    fs::remove_all(folder);
    const Outcome composed = runGifrender("compose " + quoted(gif) + " " + quoted(folder));
    fs::remove_all(folder);
    EXPECT_EQ(composed.exitCode, 0) << composed.output;
    // Warnings share the output; only the paint lines are numbers alone.
    std::vector<std::pair<int, FrameTiming>> paints;
    std::istringstream lines(composed.output);
    const std::regex paint("([0-9]+) ([0-9]+) ([0-9]+)");
    std::smatch numbers;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, numbers, paint))
            paints.emplace_back(std::stoi(numbers[1]), FrameTiming{std::stoi(numbers[2]), std::stoi(numbers[3])});
    return paints;
}

void expectInfoAgreesWithCompose(const fs::path& gif) {
    SCOPED_TRACE(gif.string());
    const std::vector<FrameTiming> listed = infoTimings(gif);
    // A folder of the file's own: the cases run as processes of their own, side by side.
    const std::vector<std::pair<int, FrameTiming>> played =
        composedTimings(gif, fs::path(::testing::TempDir()) / ("gifrender-played-control-" + gif.stem().string()));
    ASSERT_FALSE(played.empty());
    for (const auto& [index, timing] : played) {
        ASSERT_LT(index, static_cast<int>(listed.size()));
        EXPECT_EQ(listed[static_cast<std::size_t>(index)], timing) << "frame " << index;
    }
}

TEST(GifrenderPlayedControl, InfoAndComposeAgreeOnEveryCorpusFrame) {
    int files = 0;
    for (const char* folder : {"gif-test-suite/gifs", "bench"})
        for (const auto& entry : fs::directory_iterator(fs::path(TARVO_CORPUS_DIR) / folder))
            if (entry.path().extension() == ".gif") {
                expectInfoAgreesWithCompose(entry.path());
                ++files;
            }
    EXPECT_GT(files, 20);  // the corpus was found
}

// Graphic controls that disagree: the delay comes from the first, the disposal from the last.
struct DisagreeingControlsCase {
    const char* name;
    std::vector<GraphicControl> controls;
    FrameTiming expected;
};

class GifrenderDisagreeingControls : public ::testing::TestWithParam<DisagreeingControlsCase> {};

TEST_P(GifrenderDisagreeingControls, InfoAndComposeGiveThePaintersAnswer) {
    const DisagreeingControlsCase& row = GetParam();
    GifBuilder gif;
    gif.header().screen(2, 2).globalColors({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}});
    for (int frame = 0; frame < 2; ++frame) {
        for (const GraphicControl& control : row.controls) gif.graphicControl(control);
        const std::uint8_t pixels[] = {0, 1, 2, 3};
        gif.image(0, 0, 2, 2).pixels(pixels);
    }
    const Bytes bytes = gif.trailer().bytes();
    const fs::path file = fs::path(::testing::TempDir()) / (std::string("played-control-") + row.name + ".gif");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const std::vector<FrameTiming> listed = infoTimings(file);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], row.expected);
    expectInfoAgreesWithCompose(file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    , GifrenderDisagreeingControls,
    ::testing::Values(DisagreeingControlsCase{"TwoControls",
                                              {{.disposal = 2, .delay = 7}, {.disposal = 3, .delay = 9}},
                                              {7, 3}},
                      DisagreeingControlsCase{"ReservedDisposalPlaysAsKeep", {{.disposal = 6, .delay = 4}}, {4, 1}},
                      DisagreeingControlsCase{"NoControl", {}, {0, 0}}),
    caseName<DisagreeingControlsCase>);
// clang-format on

}  // namespace
}  // namespace tarvo::testing
