// gifrender recode and info --extensions on files built here: every kind of extension listed with the size
// the engine writes it in and kept by a recode; files the engine cannot write end the command with exit code 1
// and the reason, and leave the target folder as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/Messages.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/NamedCases.h"
#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::PrintTo;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / "gifrender-recode" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> folderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

const std::vector<std::uint8_t> Checkers = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0};

// Two 4 x 4 frames; the first carries one extension of every kind, the second only its graphic control.
Bytes everyExtensionKind() {
    return GifBuilder()
        .header("GIF89a")
        .screen(4, 4)
        .globalColors({{0, 0, 0}, {255, 255, 255}})
        .netscapeLoop(3, 65536)
        .comment({"made by hand", "again"})
        .application("TARVOTST1.0", {{1, 2, 3}, {4}})
        .graphicControl({.delay = 5})
        .plainText({.gridWidth = 4, .gridHeight = 4, .cellWidth = 4, .cellHeight = 4, .foregroundIndex = 1}, {"hi"})
        .image(0, 0, 4, 4)
        .pixels(Checkers)
        .graphicControl({.disposal = 2, .delay = 7})
        .image(0, 0, 4, 4)
        .pixels(Checkers)
        .trailer()
        .bytes();
}

// Sizes, introducer to terminator: looping 2 + 1 + 11 + (1 + 3) + (1 + 5) + 1; comment 2 + (1 + 12) +
// (1 + 5) + 1; application 2 + 1 + 11 + (1 + 3) + (1 + 1) + 1; graphic control 2 + 6; plain text 2 + 13 +
// (1 + 2) + 1.
TEST(GifrenderInfoExtensions, ListsEachExtensionOfEachFrameInOrderWithItsWrittenSize) {
    const fs::path folder = freshFolder("listing");
    writeFile(folder / "kinds.gif", everyExtensionKind());
    const Outcome info = runGifrender("info " + quoted(folder / "kinds.gif") + " --extensions");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_EQ(info.output,
              "{\"width\":4,\"height\":4,\"loops\":3,\"frames\":["
              "{\"left\":0,\"top\":0,\"width\":4,\"height\":4,\"interlaced\":false,\"localColors\":0,\"disposal\":0,"
              "\"delay\":5,\"transparentIndex\":null,\"extensions\":[{\"kind\":\"looping\",\"size\":25},"
              "{\"kind\":\"comment\",\"size\":22},"
              "{\"kind\":\"application\",\"identifier\":\"TARVOTST1.0\",\"size\":21},"
              "{\"kind\":\"graphic control\",\"size\":8},{\"kind\":\"plain text\",\"size\":19}]},"
              "{\"left\":0,\"top\":0,\"width\":4,\"height\":4,\"interlaced\":false,\"localColors\":0,\"disposal\":2,"
              "\"delay\":7,\"transparentIndex\":null,\"extensions\":[{\"kind\":\"graphic control\",\"size\":8}]}],"
              // A pass of delays 5 and 7: 12 hundredths in browsers, 12 ms each in the engine's painters.
              "\"passMs\":{\"browsers\":120,\"engine\":144},\"warnings\":[]}\n");
}

TEST(GifrenderRecode, KeepsEveryKindOfExtension) {
    const fs::path folder = freshFolder("kinds");
    writeFile(folder / "kinds.gif", everyExtensionKind());
    const Outcome recode = runGifrender("recode " + quoted(folder / "kinds.gif") + " " + quoted(folder / "out.gif"));
    ASSERT_EQ(recode.exitCode, 0) << recode.output;
    EXPECT_EQ(recode.output, "");
    const Outcome original = runGifrender("info " + quoted(folder / "kinds.gif") + " --extensions");
    const Outcome recoded = runGifrender("info " + quoted(folder / "out.gif") + " --extensions");
    EXPECT_EQ(recoded.exitCode, 0);
    EXPECT_EQ(recoded.output, original.output);
}

struct UnwritableInput {
    std::string name;
    Bytes bytes;
    std::string message;
    bool failsOnSaving;  // the error line names OUT rather than IN
};

std::vector<UnwritableInput> unwritableInputs() {
    // clang-format off
    return {
        {"NotAGif", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f', '\n'}, msg::InvalidSignature, false},
        {"FrameWithoutColors",
         GifBuilder().header().screen(4, 4).image(0, 0, 4, 4).pixels(Checkers).trailer().bytes(),
         msg::NoColorTable, true},
    };
    // clang-format on
}

class GifrenderRecodeFails : public ::testing::TestWithParam<UnwritableInput> {};

// Failing on reading or on writing, the error line names the file it is about and the target folder is left
// as it was: no OUT, no temporary file, and an OUT that was there keeps its bytes.
TEST_P(GifrenderRecodeFails, WithExitCode1AndTheReasonLeavingTheFolderAsItWas) {
    const UnwritableInput& input = GetParam();
    const fs::path folder = freshFolder(input.name);
    const fs::path in = folder / "in.gif";
    writeFile(in, input.bytes);
    const fs::path target = folder / "target";
    fs::create_directory(target);
    const fs::path about = input.failsOnSaving ? target / "out.gif" : in;
    const std::string line = "gifrender: " + about.string() + ": " + input.message + "\n";

    const Outcome fresh = runGifrender("recode " + quoted(in) + " " + quoted(target / "out.gif"));
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(fresh.output, line);
    EXPECT_EQ(folderListing(target), std::vector<std::string>{});

    writeFile(target / "out.gif", Bytes{'o', 'l', 'd'});
    const Outcome over = runGifrender("recode " + quoted(in) + " " + quoted(target / "out.gif"));
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(over.output, line);
    EXPECT_EQ(folderListing(target), std::vector<std::string>{"out.gif"});
    EXPECT_EQ(fileText(target / "out.gif"), "old");
}

INSTANTIATE_TEST_SUITE_P(Inputs, GifrenderRecodeFails, ::testing::ValuesIn(unwritableInputs()),
                         caseName<UnwritableInput>);

}  // namespace
}  // namespace tarvo::testing
