// The maker on several threads: the same bytes whatever their number (run under ThreadSanitizer).

#include <gtest/gtest.h>

#include <vector>

#include "gif/GIFImage.h"
#include "gif/make/AnimationMaker.h"
#include "tests/gif/make/Clips.h"

namespace tarvo::testing {
namespace {

// Makes one noisy nine-picture clip with one, two and three threads and requires the written
// images to match byte for byte, once with an error-diffusing kernel and once with an ordered one.
TEST(AnimationMaker, MakesTheSameBytesOnAnyNumberOfThreads) {
    const auto clip = movingSquare(9, 3);
    for (const TDitherKernel kernel : {TDitherKernel::FloydSteinberg, TDitherKernel::BlueNoise}) {
        std::vector<std::vector<std::uint8_t>> made;
        for (const int threads : {1, 2, 3}) {
            TAnimationSettings settings;
            settings.reduction.dither = kernel;
            settings.stillTolerance = 2;
            settings.threads = threads;
            TGIFImage image;
            makeAnimation(image, pointers(clip), settings);
            made.push_back(bytesOf(image));
        }
        // made[0] is the single-threaded run, so both comparisons measure a threaded result
        // against it.
        EXPECT_EQ(made[0], made[1]) << int(kernel);
        EXPECT_EQ(made[0], made[2]) << int(kernel);
    }
}

}  // namespace
}  // namespace tarvo::testing
