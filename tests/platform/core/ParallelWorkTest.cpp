/*
 * Checks that parallelFor covers its range and ends properly when the callback throws. The
 * callbacks count into atomics, since several workers may run them at once, and the counts are
 * read after the call returns.
 */
#include "platform/core/ParallelWork.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

TEST(ParallelFor, RunsEveryIndexOnceOnTheThreadsItIsGiven) {
    for (const int threads : {1, 2, 4}) {
        std::vector<std::atomic<int>> runs(100);
        // The worker number indexes this vector, so it has to stay below the thread count. The sum
        // over workers must match the 100 indexes.
        std::vector<std::atomic<int>> byWorker(static_cast<std::size_t>(threads));
        parallelFor(100, threads, [&](int index, int worker) {
            ++runs[std::size_t(index)];
            ++byWorker[std::size_t(worker)];
        });
        int total = 0;
        for (const auto& count : runs) EXPECT_EQ(count.load(), 1) << threads;
        for (const auto& count : byWorker) total += count.load();
        EXPECT_EQ(total, 100) << threads;
    }
    std::atomic<int> none{0};
    parallelFor(0, 2, [&](int, int) { ++none; });
    EXPECT_EQ(none.load(), 0);
    EXPECT_GE(coreCount(), 1);
}

TEST(ParallelFor, PassesTheFirstErrorOnAfterTheOthersEnd) {
    for (const int threads : {1, 2}) {
        std::atomic<int> finished{0};
        EXPECT_THAT(
            [&] {
                parallelFor(1000, threads, [&](int index, int) {
                    // Index 3 throws before counting itself, so a single thread has counted 0, 1
                    // and 2, which makes 3.
                    if (index == 3) throw std::runtime_error("index 3");
                    ++finished;
                });
            },
            ::testing::ThrowsMessage<std::runtime_error>(::testing::StrEq("index 3")))
            << threads;
        // On one thread nothing after the error starts; on more, what others had begun ends.
        if (threads == 1) EXPECT_EQ(finished.load(), 3);
    }
}

}  // namespace
}  // namespace tarvo
