#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Waiting.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::caseName;
using testing::PrintTo;
using testing_support::waitUntil;
using WaitResult = TEvent::WaitResult;

struct EventCase {
    const char* name;
    bool autoReset;
    bool initiallySignaled;
    // What three polls in a row see after construction, and after a signal.
    WaitResult initialPolls[3];
    WaitResult pollsAfterSignal[3];
};

class EventPollTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventPollTest, PollsSeeTheStateTheKindLeaves) {
    const EventCase& row = GetParam();
    TEvent event(row.autoReset, row.initiallySignaled);
    for (const WaitResult expected : row.initialPolls) EXPECT_EQ(event.waitFor(0), expected);
    event.signal();
    for (const WaitResult expected : row.pollsAfterSignal) EXPECT_EQ(event.waitFor(0), expected);
    event.reset();
    EXPECT_EQ(event.waitFor(0), WaitResult::Timeout);
}

constexpr WaitResult S = WaitResult::Signaled;
constexpr WaitResult T = WaitResult::Timeout;

INSTANTIATE_TEST_SUITE_P(Kinds, EventPollTest,
                         ::testing::Values(EventCase{"AutoReset", true, false, {T, T, T}, {S, T, T}},
                                           EventCase{"AutoResetSignaled", true, true, {S, T, T}, {S, T, T}},
                                           EventCase{"ManualReset", false, false, {T, T, T}, {S, S, S}},
                                           EventCase{"ManualResetSignaled", false, true, {S, S, S}, {S, S, S}}),
                         caseName<EventCase>);

TEST(Event, SignalingTwiceBeforeAWaitLetsOneWaitThrough) {
    TEvent event;
    event.signal();
    event.signal();
    EXPECT_EQ(event.waitFor(0), WaitResult::Signaled);
    EXPECT_EQ(event.waitFor(0), WaitResult::Timeout);
}

// A lower bound only: the wait may take longer on a busy machine, but it must not give up early.
TEST(Event, ATimedWaitWithoutSignalTimesOutAfterItsTime) {
    TEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.waitFor(50), WaitResult::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(Event, ATimedWaitEndsWithTheSignalOfAnotherThread) {
    TEvent event;
    std::thread signaler([&event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.signal();
    });
    EXPECT_EQ(event.waitFor(5000), WaitResult::Signaled);
    signaler.join();
}

// Starts `count` threads that each wait without limit once and count their pass.
class Waiters {
public:
    Waiters(TEvent& event, int count) : event_(event) {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this] {
                ++waiting_;
                if (event_.waitFor(TEvent::Infinite) == WaitResult::Signaled) ++passed_;
            });
        }
    }
    // Lets everyone through, also after a failed check, so that the joins cannot hang.
    ~Waiters() {
        while (passed_.load() < static_cast<int>(threads_.size())) {
            event_.signal();
            std::this_thread::yield();
        }
        for (auto& thread : threads_) thread.join();
    }
    Waiters(const Waiters&) = delete;
    Waiters& operator=(const Waiters&) = delete;

    int waiting() const { return waiting_.load(); }
    int passed() const { return passed_.load(); }

private:
    TEvent& event_;
    std::atomic<int> waiting_{0};
    std::atomic<int> passed_{0};
    std::vector<std::thread> threads_;
};

TEST(Event, AnAutoResetSignalLetsExactlyOneOfSeveralWaitersThrough) {
    TEvent event(true);
    Waiters waiters(event, 3);
    ASSERT_TRUE(waitUntil([&] { return waiters.waiting() == 3; }));

    for (int signal = 1; signal <= 3; ++signal) {
        SCOPED_TRACE(signal);
        event.signal();
        ASSERT_TRUE(waitUntil([&] { return waiters.passed() == signal; }));
        // The waiter that passed took the signal: the event is unsignalled again, so no one else can pass.
        EXPECT_EQ(event.waitFor(0), WaitResult::Timeout);
        EXPECT_EQ(waiters.passed(), signal);
    }
}

TEST(Event, AManualResetSignalReleasesEveryWaiterAndStays) {
    TEvent event(false);
    Waiters waiters(event, 3);
    ASSERT_TRUE(waitUntil([&] { return waiters.waiting() == 3; }));
    event.signal();
    EXPECT_TRUE(waitUntil([&] { return waiters.passed() == 3; }));
    EXPECT_EQ(event.waitFor(0), WaitResult::Signaled);
}

TEST(Event, AnyNegativeTimeoutWaitsWithoutLimit) {
    TEvent event(false);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        event.waitFor(-5);
        passed = true;
    });
    // Still waiting well after a wait of "no time" would have given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(passed.load());
    event.signal();
    waiter.join();
    EXPECT_TRUE(passed.load());
}

}  // namespace
}  // namespace tarvo
