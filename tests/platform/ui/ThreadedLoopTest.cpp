// The message loop and worker threads: a call handed over with synchronize wakes the waiting loop.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Thread.h"
#include "platform/ui/Application.h"

namespace tarvo {
namespace {

TEST(ThreadedLoop, ACallHandedOverByAWorkerRunsInTheWaitingLoop) {
    TApplication application;
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> sawRunning{false};
    std::thread worker([&] {
        // Twice: the second call proves that the loop went back to waiting and woke again.
        synchronize([&] { sawRunning = application.running(); });
        synchronize([&] {
            ranOnMain = isMainThread();
            application.terminate();
        });
    });
    application.run();
    worker.join();
    EXPECT_TRUE(sawRunning.load());
    EXPECT_TRUE(ranOnMain.load());
    EXPECT_TRUE(application.terminated());
}

}  // namespace
}  // namespace tarvo
