// Animations written by others, optimised, written, read back and played through the engine's compositor:
// over two backgrounds every paint shows what the original showed (paints that repeat the one before merged
// into it, their delays added), and the file is never larger than the writer makes it without optimising.
// The same animations as full frames, as they look before anyone optimised them, must also become smaller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/make/Optimize.h"
#include "gif/session/EngineSession.h"
#include "tests/conformance/Corpus.h"
#include "tests/gif/make/ShownPictures.h"

namespace tarvo::testing {
namespace {

// Playing needs the engine and its drawing code, as the program has them.
class PlayingEnvironment : public ::testing::Environment {
public:
    void SetUp() override { session_.emplace(); }
    void TearDown() override { session_.reset(); }

private:
    std::optional<TGIFEngineSession> session_;
};
const auto* const playingEnvironment = ::testing::AddGlobalTestEnvironment(new PlayingEnvironment);

// The suite's files, and real ones: a photograph, an interlaced one, and hundreds of small frames over a
// global table with transparency. The largest animations are left to bench/optimize_size.sh.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const std::string& file : corpusGIFs())
        if (file.starts_with("gif-test-suite/gifs/")) files.push_back(file);
    for (const char* file :
         {"bench/hibiscus.regular.gif", "bench/harvesters_interlaced.gif", "bench/gifplayer-muybridge.gif"})
        files.push_back(file);
    return files;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Optimises the image, and answers what it plays after being written and read back, and the bytes written.
std::vector<Paint> optimizedPlay(TGIFImage& image, std::vector<std::uint8_t>& written) {
    optimizeImage(image);
    written = savedBytes(image);
    TGIFImage readBack;
    loadSaved(readBack, written);
    return shownPaints(readBack);
}

class OptimizedCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(OptimizedCorpus, PlaysAsTheOriginalAndIsNoLarger) {
    const std::vector<std::uint8_t> bytes = readCorpusFile(GetParam());
    TGIFImage original;
    loadBytes(original, bytes);
    const std::vector<Paint> expected = mergedRepeats(shownPaints(original), original);
    const std::size_t unoptimized = savedBytes(original).size();

    TGIFImage image;
    loadBytes(image, bytes);
    std::vector<std::uint8_t> written;
    expectSamePaints(expected, optimizedPlay(image, written));
    EXPECT_LE(written.size(), unoptimized);
}

INSTANTIATE_TEST_SUITE_P(Corpus, OptimizedCorpus, ::testing::ValuesIn(corpusFiles()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

// The paints as full frames of the screen: each picture whole with a table of its colours, its clear pixels
// (those that show the background) transparent, each frame restoring to background after it.
void buildFullFrames(TGIFImage& image, const std::vector<ShownPaint>& paints, int width, int height) {
    for (const ShownPaint& paint : paints) {
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->setFrameBounds(0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
        std::map<std::uint32_t, std::uint8_t> indexOf;
        std::vector<std::uint32_t> colors;
        std::vector<std::size_t> clear;
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
            const std::uint8_t* grey = paint.overGrey.data() + 3 * i;
            if (!std::equal(grey, grey + 3, paint.overTeal.data() + 3 * i)) {
                clear.push_back(i);
                continue;
            }
            const std::uint32_t color = std::uint32_t(grey[0]) << 16 | std::uint32_t(grey[1]) << 8 | grey[2];
            const auto [at, added] = indexOf.try_emplace(color, static_cast<std::uint8_t>(colors.size()));
            if (added) colors.push_back(color);
            frame->pixels()[i] = at->second;
        }
        ASSERT_LE(colors.size() + (clear.empty() ? 0 : 1), 256u);
        for (const std::uint32_t color : colors)
            frame->colorMap().addColor(rgb(static_cast<std::uint8_t>(color >> 16),
                                           static_cast<std::uint8_t>(color >> 8), static_cast<std::uint8_t>(color)));
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->setDisposal(2);
        control->setDelay(static_cast<std::uint16_t>(paint.delay));
        if (!clear.empty()) {
            const auto transparent = static_cast<std::uint8_t>(colors.size());
            frame->colorMap().addColor(0);
            for (const std::size_t i : clear) frame->pixels()[i] = transparent;
            control->setTransparent(true);
            control->setTransparentIndex(transparent);
        }
        frame->extensions().add(std::move(control));
        image.addFrame(std::move(frame));
    }
}

// The suite's animations and the program's demo.
std::vector<std::filesystem::path> animations() {
    std::vector<std::filesystem::path> files{TARVO_DEMO_GIF};
    for (const std::string& file : corpusGIFs())
        if (file.starts_with("gif-test-suite/gifs/animated")) files.push_back(corpusDir() / file);
    return files;
}

class OptimizedFullFrames : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(OptimizedFullFrames, PlayAsTheOriginalAndBecomeSmaller) {
    TGIFImage original;
    loadBytes(original, readFile(GetParam()));
    const std::vector<ShownPaint> pictures = shownPictures(original);
    TGIFImage fullFrames;
    buildFullFrames(fullFrames, pictures, original.width(), original.height());
    const std::vector<Paint> played = shownPaints(fullFrames);
    // The full frames show what the original shows.
    const std::vector<Paint> shownByOriginal = shownPaints(original);
    expectSamePaints(shownByOriginal, played);
    const std::size_t unoptimized = savedBytes(fullFrames).size();

    std::vector<std::uint8_t> written;
    expectSamePaints(mergedRepeats(played, fullFrames), optimizedPlay(fullFrames, written));
    EXPECT_LT(written.size(), unoptimized);
}

INSTANTIATE_TEST_SUITE_P(Animations, OptimizedFullFrames, ::testing::ValuesIn(animations()),
                         [](const auto& testCase) { return testNameOf(testCase.param.stem().string()); });

}  // namespace
}  // namespace tarvo::testing
