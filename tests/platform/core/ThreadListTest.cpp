#include "platform/core/ThreadList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "Waiting.h"

namespace tarvo {
namespace {

using testing_support::waitUntil;

TEST(ThreadList, AddsAndRemovesEveryOccurrence) {
    TThreadList<int> list;
    list.add(1);
    list.add(2);
    list.add(1);
    EXPECT_EQ(list.count(), 3u);
    list.remove(1);
    EXPECT_EQ(list.count(), 1u);
    EXPECT_EQ(list.lock().items(), std::vector<int>{2});
    list.remove(7);  // absent: nothing happens
    EXPECT_EQ(list.count(), 1u);
}

TEST(ThreadList, TheHolderMayLockAgainAndUseTheList) {
    TThreadList<int> list;
    auto outer = list.lock();
    outer->push_back(1);
    {
        auto inner = list.lock();
        inner->push_back(2);
        list.lockList();
        list.add(3);
        list.remove(1);
        list.unlockList();
    }
    EXPECT_EQ(outer.items(), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.count(), 2u);
}

// Runs `change` on another thread and reports whether it has completed.
class OtherThread {
public:
    template <typename Change>
    explicit OtherThread(Change change)
        : thread_([this, change] {
              started_ = true;
              change();
              done_ = true;
          }) {}
    ~OtherThread() { thread_.join(); }
    OtherThread(const OtherThread&) = delete;
    OtherThread& operator=(const OtherThread&) = delete;

    bool started() const { return started_.load(); }
    bool done() const { return done_.load(); }

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Checks here are EXPECTs, never ASSERTs: the lock must be let go of before OtherThread joins.
// A blocked thread can only be observed as "not done yet": the pause gives a thread that wrongly gets in
// plenty of time to be seen, and a correct lock can never fail it.
constexpr auto BlockedObservation = std::chrono::milliseconds(50);

TEST(ThreadList, AnotherThreadWaitsWhileTheListIsLocked) {
    TThreadList<int> list;
    std::optional<TThreadList<int>::Locked> locked(list.lock());
    OtherThread other([&list] { list.add(5); });
    EXPECT_TRUE(waitUntil([&] { return other.started(); }));
    std::this_thread::sleep_for(BlockedObservation);
    EXPECT_FALSE(other.done());
    EXPECT_TRUE(locked->items().empty());

    locked.reset();
    EXPECT_TRUE(waitUntil([&] { return other.done(); }));
    EXPECT_EQ(list.count(), 1u);
}

TEST(ThreadList, TheListStaysLockedUntilTheHolderLetsGoOfEveryLevel) {
    TThreadList<int> list;
    list.lockList();
    list.lockList();
    OtherThread other([&list] { list.add(5); });
    EXPECT_TRUE(waitUntil([&] { return other.started(); }));

    list.unlockList();
    std::this_thread::sleep_for(BlockedObservation);
    EXPECT_FALSE(other.done());

    list.unlockList();
    EXPECT_TRUE(waitUntil([&] { return other.done(); }));
    EXPECT_EQ(list.count(), 1u);
}

}  // namespace
}  // namespace tarvo
