// The step-through composer against the painters: every GIF of the corpus composed frame by frame must show,
// frame for frame, what a painter composes through the image's draw call (one pass over grey, the default
// paint flags, on its worker thread), with the same frame indices, delays and disposals; and outside what
// each step says it changed, its picture must be the one before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/render/FrameComposer.h"
#include "gif/render/PaintedFrames.h"
#include "gif/render/PictureBytes.h"
#include "tests/conformance/Corpus.h"

namespace tarvo::testing {
namespace {

constexpr TColor Grey = rgb(0x80, 0x80, 0x80);

// How many pixels outside every area differ between two pictures of red, green, blue bytes.
std::int64_t differencesOutside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                                int width, int height, const std::vector<TRect>& areas) {
    std::int64_t count = 0;
    std::vector<bool> inside(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(inside.begin(), inside.end(), false);
        for (const TRect& area : areas)
            if (y >= area.top && y < area.bottom)
                for (int x = std::max(area.left, 0); x < std::min(area.right, width); ++x)
                    inside[std::size_t(x)] = true;
        const std::size_t row = std::size_t(y) * std::size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + std::size_t(x) * 3;
            if (!inside[std::size_t(x)] && !std::equal(&before[at], &before[at] + 3, &after[at])) ++count;
        }
    }
    return count;
}

class FrameComposerOnTheCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FrameComposerOnTheCorpus, ShowsWhatThePainterComposes) {
    TGIFImage image;
    loadBytes(image, readCorpusFile(GetParam()));
    TGIFFrameComposer composer(image, Grey);
    const int width = composer.picture().width(), height = composer.picture().height();
    std::vector<std::uint8_t> before = rgbBytesOf(composer.picture());

    // The same file played by a painter; each of its paints is held against the composer's next step.
    TGIFImage painted;
    loadBytes(painted, readCorpusFile(GetParam()));
    ComposeOptions options;
    options.background = Grey;
    int paints = 0;
    composeFrames(painted, options, [&](const ComposedFrame& paint) {
        SCOPED_TRACE("paint " + std::to_string(paints++));
        if (!composer.next()) {
            ADD_FAILURE() << "the composer ended before the painter";
            return;
        }
        EXPECT_EQ(composer.index(), paint.index);
        EXPECT_EQ(composer.played().delay, paint.played.delay);
        EXPECT_EQ(composer.played().disposal, paint.played.disposal);
        const std::vector<std::uint8_t> shown = rgbBytesOf(composer.picture());
        EXPECT_TRUE(shown == paint.rgb) << "the pictures differ";
        EXPECT_EQ(differencesOutside(before, shown, width, height, composer.changed()), 0)
            << "pixels outside the changed areas changed";
        before = shown;
    });
    EXPECT_GT(paints, 0);
    EXPECT_FALSE(composer.next()) << "the composer went on after the painter's pass";
}

INSTANTIATE_TEST_SUITE_P(Corpus, FrameComposerOnTheCorpus, ::testing::ValuesIn(corpusGIFs()),
                         [](const auto& info) { return testNameOf(info.param); });

}  // namespace
}  // namespace tarvo::testing
