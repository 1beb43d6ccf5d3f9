// Frame bitmaps and palettes are asked for on the main thread and on painter threads at once. Run under
// ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gif/render/FrameBitmap.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

constexpr int FrameCount = 6;

// Frames of 24 x 24; even frames carry their own colours, odd ones use the global table or, without
// one, borrow frame 0's; every third frame is transparent.
Bytes animation(bool withGlobalColors) {
    GifBuilder gif;
    gif.header().screen(24, 24);
    if (withGlobalColors) gif.globalColors(fourColors);
    for (int i = 0; i < FrameCount; ++i) {
        if (i % 3 == 0) gif.graphicControl({.transparentIndex = 1});
        gif.image(0, 0, 24, 24);
        if (i % 2 == 0) gif.localColors({{std::uint8_t(10 * i), 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}});
        gif.pixels(pattern(24 * 24, static_cast<std::uint8_t>(i)));
    }
    return gif.trailer().bytes();
}

struct Snapshot {
    std::vector<std::vector<TColor>> colors;
    std::vector<bool> masks;
};

// Builds every frame of a fresh load on this thread alone.
Snapshot builtAlone(const Bytes& bytes) {
    TGIFImage image;
    loadGif(image, bytes);
    Snapshot snapshot;
    for (int i = 0; i < FrameCount; ++i) {
        TGIFSubImage& frame = *image.frames().frame(i);
        snapshot.masks.push_back(hasFrameMask(frame));
        snapshot.colors.push_back(colorsOf(*frameBitmapOf(frame)));
    }
    return snapshot;
}

class RenderConcurrency : public ::testing::TestWithParam<bool> {};

TEST_P(RenderConcurrency, TwoThreadsBuildingAndQueryingAtOnceNeverFailAndAgreeWithOneThread) {
    const Bytes bytes = animation(GetParam());
    const Snapshot expected = builtAlone(bytes);

    for (int round = 0; round < 20; ++round) {
        TGIFImage image;
        loadGif(image, bytes);
        std::atomic<int> failures{0};
        std::atomic<bool> go{false};
        // One thread walks the frames forward building bitmaps and masks, the other walks them backward
        // asking for palettes first, the way a painter and the main thread meet.
        auto forward = [&] {
            while (!go) std::this_thread::yield();
            try {
                for (int i = 0; i < FrameCount; ++i) {
                    hasFrameMask(*image.frames().frame(i));
                    frameBitmapOf(*image.frames().frame(i));
                    if (!imagePaletteOf(image)) ++failures;
                }
            } catch (...) {
                ++failures;
            }
        };
        auto backward = [&] {
            while (!go) std::this_thread::yield();
            try {
                for (int i = FrameCount - 1; i >= 0; --i) {
                    if (!framePaletteOf(*image.frames().frame(i))) ++failures;
                    if (!imagePaletteOf(image)) ++failures;
                    frameBitmapOf(*image.frames().frame(i));
                }
            } catch (...) {
                ++failures;
            }
        };
        std::thread first(forward);
        std::thread second(backward);
        go = true;
        first.join();
        second.join();
        ASSERT_EQ(failures, 0) << "round " << round;

        for (int i = 0; i < FrameCount; ++i) {
            TGIFSubImage& frame = *image.frames().frame(i);
            ASSERT_NE(frame.drawing.bitmap, nullptr) << "frame " << i;
            EXPECT_EQ(colorsOf(*frame.drawing.bitmap), expected.colors[std::size_t(i)]) << "frame " << i;
            EXPECT_EQ(hasFrameMask(frame), expected.masks[std::size_t(i)]) << "frame " << i;
        }
    }
}

std::string tableName(const ::testing::TestParamInfo<bool>& row) {
    return row.param ? "global_colours" : "borrowed_from_frame_zero";
}

INSTANTIATE_TEST_SUITE_P(Tables, RenderConcurrency, ::testing::Values(true, false), tableName);

TEST(RenderConcurrency, APaletteQueryOnOneThreadDoesNotSeeAnotherThreadInsideOne) {
    TGIFImage image;
    loadGif(image, animation(false));
    image.setInsidePaletteQuery(true);  // as if this thread were inside a lookup
    bool answered = false;
    std::thread other([&] { answered = imagePaletteOf(image) != nullptr; });
    other.join();
    image.setInsidePaletteQuery(false);
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace tarvo::testing
