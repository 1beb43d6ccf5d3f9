// gifrender make on a picture whose header declares more pixels than the pixel limit: refused on the header,
// with the error line naming the picture, before anything is decoded or written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/PictureFiles.h"
#include "tests/platform/graphics/PngBuilder.h"
#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;

// A PNG of a few hundred bytes that declares 18432 x 18432 (340 Mpix, 1.3 GB as RGBA): no GIF, nor any
// temporary, is left beside it.
TEST(GifrenderPictureLimit, MakeRefusesAPictureAboveThePixelLimitAndWritesNothing) {
    const fs::path folder = fs::path(::testing::TempDir()) / "gifrender-picture-limit";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const Bytes bomb = pngWithHeader(18432, 18432, 8, Rgb, false, deflated(Bytes(1000, 0)));
    std::ofstream(folder / "bomb.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bomb.data()), static_cast<std::streamsize>(bomb.size()));
    const Outcome outcome = runGifrenderIn(folder, "make out.gif bomb.png");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.output, "gifrender: bomb.png: " + std::string(PicturePixelLimitExceeded) + "\n");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"bomb.png"});
}

}  // namespace
}  // namespace tarvo::testing
