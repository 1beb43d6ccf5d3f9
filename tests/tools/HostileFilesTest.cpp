// gifrender on files that declare far more than they hold: each command that loads one ends at once with
// exit code 1 and the pixel budget's text after the file's name, and writes no picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gif/Messages.h"
#include "tests/support/HostileGifs.h"
#include "tests/support/NamedCases.h"
#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// The folder is shared and not emptied between runs, so each case needs a file name of its own,
// and expectRefused clears the one output folder it checks.
fs::path scratchFolder() {
    const fs::path folder = fs::path(::testing::TempDir()) / "gifrender-hostile";
    fs::create_directories(folder);
    return folder;
}

// Runs both commands on the same bytes and compares their whole output with one line, so an extra
// warning or a second error fails the case too.
void expectRefused(const Bytes& bytes, const std::string& name) {
    const fs::path folder = scratchFolder();
    const fs::path file = folder / (name + ".gif");
    // The stream is a temporary, flushed and closed at the end of this statement, before gifrender
    // opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string expected = "gifrender: " + file.string() + ": " + msg::PixelBudgetExceeded + "\n";
    const Outcome info = runGifrender("info " + quoted(file));
    EXPECT_EQ(info.exitCode, 1) << name;
    EXPECT_EQ(info.output, expected) << name;

    const fs::path out = folder / (name + "-frames");
    // Frames left by an earlier run would pass for pictures written by this one.
    fs::remove_all(out);
    const Outcome compose = runGifrender("compose " + quoted(file) + " " + quoted(out));
    EXPECT_EQ(compose.exitCode, 1) << name;
    EXPECT_EQ(compose.output, expected) << name;
    // An empty output folder is accepted, one with an entry in it is not.
    EXPECT_FALSE(fs::exists(out) && !fs::is_empty(out)) << name << ": pictures were written";
}

class GifrenderOnHostileFiles : public ::testing::TestWithParam<HostileGif> {};

TEST_P(GifrenderOnHostileFiles, ExitsWith1AndTheBudgetsText) { expectRefused(GetParam().bytes, GetParam().name); }

INSTANTIATE_TEST_SUITE_P(PixelBudget, GifrenderOnHostileFiles, ::testing::ValuesIn(hostileGifs()),
                         caseName<HostileGif>);

TEST(GifrenderOnHostileFiles, SuiteFilesMutatedToDeclareInterlacedGigapixelFramesAreRefused) {
    int mutated = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(TARVO_CORPUS_DIR) / "gif-test-suite" / "gifs")) {
        if (entry.path().extension() != ".gif") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // 32768 x 32768 is 1,073,741,824 pixels.
        expectRefused(withFirstFrameDeclaring(original, 32768, 32768, true), entry.path().stem().string());
        ++mutated;
    }
    // With no GIF in the folder the loop would check nothing and still pass.
    EXPECT_GT(mutated, 0) << "no suite files found";
}

}  // namespace
}  // namespace tarvo::testing
