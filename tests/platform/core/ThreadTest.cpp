/*
 * Exercises worker threads and the hand-over of calls from them to the main thread, covering
 * order, errors, waking, life cycle, priorities and one misuse that must abort. A worker that
 * calls synchronize is held until the main thread runs that call, so the tests keep the main
 * thread pumping with pumpUntil or checkSynchronize wherever a worker or a termination handler
 * depends on it. Plain waits serve where nothing needs the main thread. The wake hook, the main
 * thread role and the queue outlive a single test, so a test that changes them has to put them
 * back before it ends.
 */
#include "platform/core/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Waiting.h"
#include "platform/core/Clock.h"
#include "platform/core/Event.h"
#include "platform/core/Exceptions.h"
#include "tests/support/NamedCases.h"

// Workers never use gtest assertions: they record what they saw and the main thread checks it.

namespace tarvo {
namespace {

using testing::caseName;
using testing::PrintTo;
using testing_support::pumpUntil;
using testing_support::waitUntil;

// A thread whose body the test supplies; it can count its own destruction.
class BodyThread : public TThread {
public:
    using Body = std::function<void(BodyThread&)>;

    // The counter is borrowed, not owned, and has to outlive the thread object. Tests therefore
    // declare it before the thread, and those that don't care about destruction leave it null.
    explicit BodyThread(Body body, std::atomic<int>* destructions = nullptr)
        : body_(std::move(body)), destructions_(destructions) {}
    // The count goes up at the start of destruction, before the TThread base is torn down, so a
    // count of 1 tells that deletion has begun and not that it is complete.
    ~BodyThread() override {
        if (destructions_ != nullptr) ++*destructions_;
    }

protected:
    // Handing the object to the body lets it poll terminated() on itself without capturing a
    // variable that is still being constructed.
    void execute() override { body_(*this); }

private:
    Body body_;
    std::atomic<int>* destructions_;
};

// Puts the wake hook back to none however a test ends.
class WakeHook {
public:
    // A hook usually captures locals of the test by reference, so the guard is declared after
    // them: locals are destroyed in reverse order and the hook is gone before what it refers to.
    // Declaring the worker after the guard keeps the hook in place for the worker's whole life.
    explicit WakeHook(std::function<void()> hook) { setWakeMainThread(std::move(hook)); }
    ~WakeHook() { setWakeMainThread(nullptr); }
    // A copy would clear the hook in its own destructor while the first guard is still in scope.
    WakeHook(const WakeHook&) = delete;
    WakeHook& operator=(const WakeHook&) = delete;
};

// Rethrowing is the standard way to look inside an exception_ptr. The pointer must not be null,
// and an error not derived from std::exception passes on to the caller. The text is copied into
// the returned string before the caught error goes away.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    }
}

// The calling thread's own nice value.
int ownNiceValue() {
    errno = 0;
    // On Linux a thread id given with PRIO_PROCESS selects that one thread. The process id would
    // give the nice value of the initial thread, whichever thread asked.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

// ---- the main thread and synchronize ----

TEST(MainThread, IsTheThreadThatStartedTheProgram) {
    EXPECT_TRUE(isMainThread());
    // Starts with the opposite of the expected answer, so the check can't pass unless the lambda
    // has stored its result. The join makes reading this plain bool sound.
    bool onMainElsewhere = true;
    std::thread([&] { onMainElsewhere = isMainThread(); }).join();
    EXPECT_FALSE(onMainElsewhere);
}

// A call made on the main thread bypasses the queue: it has run by the time synchronize returns,
// and the following checkSynchronize finds nothing to do. Queuing it would leave the main thread
// waiting for itself.
TEST(Synchronize, OnTheMainThreadRunsTheCallAtOnce) {
    bool ran = false;
    bool ranOnMain = false;
    synchronize([&] {
        ran = true;
        ranOnMain = isMainThread();
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(checkSynchronize(0));  // nothing was queued
}

// There is no thread to cross here, so the error arrives at the caller with its own type and
// index, 3 in the message.
TEST(Synchronize, OnTheMainThreadLetsAnErrorOfTheCallPass) {
    try {
        synchronize([] { throw EListError(3); });
        FAIL() << "the error was lost";
    } catch (const EListError& error) {
        EXPECT_EQ(error.message(), "List index out of bounds (3)");
    }
}

// Covers both the plain poll with 0 and a short bounded wait that runs out; each has to report
// that no call was run.
TEST(CheckSynchronize, WithNothingQueuedRunsNothing) {
    EXPECT_FALSE(checkSynchronize(0));
    EXPECT_FALSE(checkSynchronize(20));
}

// Both vectors go without a lock because the queued calls are what fills them, and those run on
// the main thread, which is also the one that reads them. Each synchronize returns after its call
// has run, so call 1 can't be queued before call 0 is done.
TEST(Synchronize, CallsOfOneWorkerRunInOrderOnTheMainThread) {
    std::vector<int> order;
    std::vector<bool> onMain;
    BodyThread worker([&](BodyThread&) {
        for (int i = 0; i < 10; ++i) {
            synchronize([&, i] {
                order.push_back(i);
                onMain.push_back(isMainThread());
            });
        }
    });
    worker.resume();
    // Pumping is essential: merely waiting for finished() would leave the worker stuck in its
    // first synchronize.
    ASSERT_TRUE(pumpUntil([&] { return worker.finished(); }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(onMain, std::vector<bool>(10, true));
}

// The order between workers is left open; only the order within each one is checked. Worker w
// appends to row w, and although four workers queue calls, the appends take place on the main
// thread, so the rows need no lock. Every row must end as 0 to 24.
TEST(Synchronize, CallsOfSeveralWorkersAllRunAndKeepEachWorkersOrder) {
    constexpr int Workers = 4;
    constexpr int CallsEach = 25;
    std::vector<std::vector<int>> seen(Workers);
    std::vector<std::unique_ptr<BodyThread>> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.push_back(std::make_unique<BodyThread>([&seen, w](BodyThread&) {
            for (int i = 0; i < CallsEach; ++i) synchronize([&seen, w, i] { seen[w].push_back(i); });
        }));
    }
    for (auto& worker : workers) worker->resume();
    ASSERT_TRUE(pumpUntil([&] {
        for (auto& worker : workers) {
            if (!worker->finished()) return false;
        }
        return true;
    }));
    std::vector<int> expected(CallsEach);
    for (int i = 0; i < CallsEach; ++i) expected[i] = i;
    for (int w = 0; w < Workers; ++w) EXPECT_EQ(seen[w], expected) << "worker " << w;
}

// An error raised on the main thread travels back to the worker that asked for the call and keeps
// its concrete type, for the project's own errors as well as standard ones. The third call shows
// that the queue still works after two failures. Since the worker catches both errors, none
// escapes its body and fatalException() stays empty.
TEST(Synchronize, AnErrorOfTheCallIsThrownAgainInTheWorker) {
    std::string caughtAsListError;
    std::string caughtAsStd;
    bool laterCallRan = false;
    BodyThread worker([&](BodyThread&) {
        try {
            synchronize([] { throw EListError(7); });
        } catch (const EListError& error) {
            caughtAsListError = error.message();
        }
        try {
            synchronize([] { throw std::runtime_error("not ours"); });
        } catch (const std::runtime_error& error) {
            caughtAsStd = error.what();
        }
        synchronize([&] { laterCallRan = true; });
    });
    worker.resume();
    ASSERT_TRUE(pumpUntil([&] { return worker.finished(); }));
    EXPECT_EQ(caughtAsListError, "List index out of bounds (7)");
    EXPECT_EQ(caughtAsStd, "not ours");
    EXPECT_TRUE(laterCallRan);
    EXPECT_FALSE(worker.fatalException());
}

// Only a liveness bound: a wait that never ends would fail by the deadline; how fast it wakes is not measured.
class CheckSynchronizeWaitTest : public ::testing::TestWithParam<int> {};

// The worker's pause gives the main thread time to be waiting already when the call is queued. If
// the call comes earlier the test still passes, because checkSynchronize then finds it at once.
TEST_P(CheckSynchronizeWaitTest, WakesForACallQueuedDuringTheWait) {
    std::atomic<bool> ran{false};
    BodyThread worker([&](BodyThread&) {
        sleepMs(30);
        synchronize([&] { ran = true; });
    });
    worker.resume();
    EXPECT_TRUE(checkSynchronize(GetParam()));
    EXPECT_TRUE(ran.load());
    // Waiting without pumping is enough, since the worker's only call has already been run.
    ASSERT_TRUE(waitUntil([&] { return worker.finished(); }));
}

// Test names may hold only letters, digits and underscores, so -1 can't be used as a name and
// becomes a word.
std::string timeoutName(const ::testing::TestParamInfo<int>& row) { return row.param < 0 ? "WithoutLimit" : "Bounded"; }

// A negative timeout stands for a wait without limit; 5000 is a limit far longer than the worker's
// pause.
INSTANTIATE_TEST_SUITE_P(Timeouts, CheckSynchronizeWaitTest, ::testing::Values(5000, -1), timeoutName);

// The hook may run before or after the main thread, woken otherwise, has run the call; what matters is
// that every call gives one wake-up from the worker's side before its synchronize returns.
TEST(Synchronize, CallsTheWakeHookOnTheWorkerOncePerCall) {
    std::atomic<int> hookCalls{0};
    std::atomic<int> hooksOnMain{0};
    const WakeHook hook([&] {
        ++hookCalls;
        if (isMainThread()) ++hooksOnMain;
    });
    int callsRun = 0;
    std::vector<int> hookCallsWhenReturned;
    BodyThread worker([&](BodyThread&) {
        for (int i = 0; i < 3; ++i) {
            synchronize([&] { ++callsRun; });
            // Read on the worker right after synchronize returns, so the hook must have run by
            // then: 1 after the first call, 2 after the second, 3 after the third. The main thread
            // reads the vector once the worker has finished.
            hookCallsWhenReturned.push_back(hookCalls.load());
        }
    });
    worker.resume();
    ASSERT_TRUE(pumpUntil([&] { return worker.finished(); }));
    EXPECT_EQ(callsRun, 3);
    EXPECT_EQ(hookCallsWhenReturned, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(hooksOnMain.load(), 0);
}

TEST(Synchronize, ARemovedHookIsNoLongerCalled) {
    std::atomic<int> hookCalls{0};
    // Set directly instead of through the guard because taking the hook away is the step under
    // test. The call must still run afterwards: pumping doesn't depend on a hook.
    setWakeMainThread([&] { ++hookCalls; });
    setWakeMainThread(nullptr);
    bool ran = false;
    BodyThread worker([&](BodyThread&) { synchronize([&] { ran = true; }); });
    worker.resume();
    ASSERT_TRUE(pumpUntil([&] { return worker.finished(); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(hookCalls.load(), 0);
}

TEST(CheckSynchronize, OnAnotherThreadRunsNothing) {
    TEvent queued;
    // The hook's signal tells the test that the worker has queued its call. Without it the checks
    // below might run on an empty queue and prove nothing.
    const WakeHook hook([&] { queued.signal(); });
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnMain{false};
    BodyThread worker([&](BodyThread&) {
        synchronize([&] {
            ranOnMain = isMainThread();
            ran = true;
        });
    });
    worker.resume();
    ASSERT_EQ(queued.waitFor(5000), TEvent::WaitResult::Signaled);

    bool ranWithoutWait = true;
    bool ranAfterWait = true;
    // While this thread tries, the main thread is held in join and doesn't pump, so the call stays
    // pending and ran must still be false. Both results start as true, so they have to be
    // overwritten to pass.
    std::thread([&] {
        ranWithoutWait = checkSynchronize(0);
        ranAfterWait = checkSynchronize(20);
    }).join();
    EXPECT_FALSE(ranWithoutWait);
    EXPECT_FALSE(ranAfterWait);
    EXPECT_FALSE(ran.load());

    ASSERT_TRUE(pumpUntil([&] { return worker.finished(); }));
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(ranOnMain.load());
}

// No ASSERTs before the joins: the other thread and the worker must be able to end whatever went wrong.
TEST(MainThread, SetMainThreadHandsTheQueueToTheCallingThread) {
    TEvent becameMain(true);
    std::atomic<bool> ran{false};
    // The two ids are plain values written by the new main thread and are read here only after it
    // has been joined.
    std::thread::id ranOn;
    std::thread::id newMainId;
    bool pumped = false;
    std::thread newMain([&] {
        setMainThread();
        newMainId = std::this_thread::get_id();
        becameMain.signal();
        pumped = pumpUntil([&] { return ran.load(); });
    });
    EXPECT_EQ(becameMain.waitFor(5000), TEvent::WaitResult::Signaled);
    // The role moves instead of being shared: once the other thread has claimed it, this one gets
    // false from isMainThread and can no longer run queued calls.
    EXPECT_FALSE(isMainThread());
    EXPECT_FALSE(checkSynchronize(0));

    BodyThread worker([&](BodyThread&) {
        synchronize([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.resume();
    // The join comes before the role is taken back, because the other thread must still be the
    // main thread to run the worker's call.
    newMain.join();
    // Later tests pump from this thread, so the role has to return here before the test ends.
    setMainThread();
    EXPECT_TRUE(isMainThread());
    EXPECT_TRUE(pumped);
    EXPECT_EQ(ranOn, newMainId);
    EXPECT_TRUE(pumpUntil([&] { return worker.finished(); }));
}

// ---- TThread ----

TEST(Thread, NeverStartedMayBeDestroyedAndRunsNothing) {
    // With freeOnTerminate set, an object on the stack is acceptable only because it is never
    // started: nothing runs that could delete it, and the scope's end destroys it exactly once.
    for (const bool freeOnTerminate : {false, true}) {
        SCOPED_TRACE(freeOnTerminate);
        std::atomic<bool> ran{false};
        std::atomic<int> destructions{0};
        {
            BodyThread thread([&](BodyThread&) { ran = true; }, &destructions);
            thread.setFreeOnTerminate(freeOnTerminate);
            EXPECT_FALSE(thread.started());
            EXPECT_FALSE(thread.finished());
            thread.waitFor();  // nothing to wait for
        }
        EXPECT_FALSE(ran.load());
        EXPECT_EQ(destructions.load(), 1);
    }
}

// Resume is tried right after the start and again after the end, and neither may run the body a
// second time.
TEST(Thread, ResumeStartsTheBodyOnce) {
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{true};
    BodyThread thread([&](BodyThread&) {
        ++runs;
        onMain = isMainThread();
    });
    thread.resume();
    thread.resume();
    EXPECT_TRUE(thread.started());
    // Waiting on the main thread without pumping works here because the body synchronizes nothing
    // and no termination handler is set.
    thread.waitFor();
    thread.resume();
    EXPECT_TRUE(thread.finished());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(onMain.load());
}

// terminate() is a request, not a stop: the thread ends because its body polls the flag. The test
// waits until the body runs before checking that finished() is still false.
TEST(Thread, ARunningBodySeesTerminate) {
    std::atomic<bool> running{false};
    std::atomic<bool> sawTerminate{false};
    BodyThread thread([&](BodyThread& self) {
        running = true;
        while (!self.terminated()) sleepMs(1);
        sawTerminate = true;
    });
    EXPECT_FALSE(thread.terminated());
    thread.resume();
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    EXPECT_FALSE(thread.finished());
    thread.terminate();
    EXPECT_TRUE(thread.terminated());
    ASSERT_TRUE(waitUntil([&] { return thread.finished(); }));
    EXPECT_TRUE(sawTerminate.load());
}

TEST(Thread, TheTerminationHandlerRunsOnTheMainThreadAfterTheBody) {
    std::atomic<bool> bodyDone{false};
    bool handlerRan = false;
    bool handlerOnMain = false;
    bool bodyDoneBeforeHandler = false;
    // Starts as true so that only a handler that really saw finished() as false can turn it. The
    // thread counts as finished after its handler, which is why pumping until finished() also
    // guarantees the handler has run.
    bool finishedDuringHandler = true;
    TThread* handlerArgument = nullptr;
    BodyThread thread([&](BodyThread&) { bodyDone = true; });
    thread.onTerminate = [&](TThread& ended) {
        handlerRan = true;
        handlerOnMain = isMainThread();
        bodyDoneBeforeHandler = bodyDone.load();
        finishedDuringHandler = ended.finished();
        handlerArgument = &ended;
    };
    thread.resume();
    ASSERT_TRUE(pumpUntil([&] { return thread.finished(); }));
    EXPECT_TRUE(handlerRan);
    EXPECT_TRUE(handlerOnMain);
    EXPECT_TRUE(bodyDoneBeforeHandler);
    EXPECT_FALSE(finishedDuringHandler);
    EXPECT_EQ(handlerArgument, &thread);
}

TEST(Thread, WaitForReturnsOnlyOnceTheTerminationHandlerHasRun) {
    std::atomic<bool> handlerRan{false};
    BodyThread thread([](BodyThread&) {});
    thread.onTerminate = [&](TThread&) { handlerRan = true; };
    thread.resume();

    std::atomic<bool> waited{false};
    std::atomic<bool> handlerRanBeforeWaitReturned{false};
    // The wait has a thread of its own so that this one can go on pumping, which the handler needs
    // in order to run.
    std::thread waiter([&] {
        thread.waitFor();
        handlerRanBeforeWaitReturned = handlerRan.load();
        waited = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return waited.load(); }));
    waiter.join();
    EXPECT_TRUE(handlerRanBeforeWaitReturned.load());
}

struct FreeOnTerminateCase {
    const char* name;
    bool withHandler;
};

class FreeOnTerminateTest : public ::testing::TestWithParam<FreeOnTerminateCase> {};

TEST_P(FreeOnTerminateTest, TheThreadDeletesItselfExactlyOnceAfterItsHandler) {
    std::atomic<int> destructions{0};
    // -1 means that the handler never ran, which sets it apart from 0, meaning it ran before the
    // deletion.
    std::atomic<int> destructionsSeenByHandler{-1};
    std::atomic<bool> handlerOnMain{false};
    auto thread = std::make_unique<BodyThread>([](BodyThread&) {}, &destructions);
    thread->setFreeOnTerminate(true);
    if (GetParam().withHandler) {
        thread->onTerminate = [&](TThread&) {
            destructionsSeenByHandler = destructions.load();
            handlerOnMain = isMainThread();
        };
    }
    // Ownership must be given up before the start: the thread may delete itself at any moment
    // after resume, and a unique_ptr still holding it would delete it again. The pointer isn't
    // used after this line; the test watches the counter instead.
    thread.release()->resume();  // from here on the thread owns itself

    if (GetParam().withHandler) {
        ASSERT_TRUE(pumpUntil([&] { return destructions.load() > 0; }));
        EXPECT_EQ(destructionsSeenByHandler.load(), 0);
        EXPECT_TRUE(handlerOnMain.load());
    } else {
        // Without a handler the thread needs nothing from the main thread.
        ASSERT_TRUE(waitUntil([&] { return destructions.load() > 0; }));
    }
    // A second deletion would show here (and to the sanitizers) while calls are still being run.
    for (int turn = 0; turn < 5; ++turn) checkSynchronize(10);
    EXPECT_EQ(destructions.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, FreeOnTerminateTest,
                         ::testing::Values(FreeOnTerminateCase{"WithHandler", true},
                                           FreeOnTerminateCase{"WithoutHandler", false}),
                         caseName<FreeOnTerminateCase>);

// The error is available in the handler and still there after the thread has finished. Rethrowing
// it into a catch for EReadError also checks that the type was kept, not just the text.
TEST(Thread, AnErrorThatEscapesTheBodyIsKept) {
    std::string seenByHandler;
    BodyThread thread([](BodyThread&) { throw EReadError("Stream read error"); });
    thread.onTerminate = [&](TThread& ended) { seenByHandler = messageOf(ended.fatalException()); };
    thread.resume();
    ASSERT_TRUE(pumpUntil([&] { return thread.finished(); }));
    EXPECT_EQ(seenByHandler, "Stream read error");
    try {
        std::rethrow_exception(thread.fatalException());
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), "Stream read error");
    }
}

TEST(Thread, ABodyThatReturnsLeavesNoError) {
    BodyThread thread([](BodyThread&) {});
    thread.resume();
    thread.waitFor();
    EXPECT_FALSE(thread.fatalException());
}

struct HandlerErrorCase {
    const char* name;
    bool bodyThrows;
    const char* kept;
};

class TerminationHandlerErrorTest : public ::testing::TestWithParam<HandlerErrorCase> {};

// The first error wins. If the body returned, the handler's EConvertError is kept; if the body
// threw EReadError, that one stays and the handler's is dropped. In both cases the thread still
// has to reach finished().
TEST_P(TerminationHandlerErrorTest, IsKeptUnlessTheBodyAlreadyLeftOne) {
    BodyThread thread([bodyThrows = GetParam().bodyThrows](BodyThread&) {
        if (bodyThrows) throw EReadError("Stream read error");
    });
    thread.onTerminate = [](TThread&) { throw EConvertError("Cannot assign a nil to a TBitmap"); };
    thread.resume();
    ASSERT_TRUE(pumpUntil([&] { return thread.finished(); }));
    // Stops the test on an empty pointer, which messageOf must not be given.
    ASSERT_TRUE(thread.fatalException());
    EXPECT_EQ(messageOf(thread.fatalException()), GetParam().kept);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bodies, TerminationHandlerErrorTest,
    ::testing::Values(HandlerErrorCase{"BodyReturned", false, "Cannot assign a nil to a TBitmap"},
                      HandlerErrorCase{"BodyThrew", true, "Stream read error"}),
    caseName<HandlerErrorCase>);
// clang-format on

// ---- priorities ----

struct PriorityCase {
    const char* name;
    TThreadPriority priority;
};

class ThreadPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

// The system may refuse a raised priority to an ordinary user, so the test asks only that nothing
// is thrown and that priority() returns the chosen value. Comparing the caller's nice value
// catches a change applied to the calling thread instead of the worker.
TEST_P(ThreadPriorityTest, SettingItOnARunningThreadNeverFailsAndLeavesTheCallerAlone) {
    const TThreadPriority priority = GetParam().priority;
    const int callerNice = ownNiceValue();
    std::atomic<bool> running{false};
    BodyThread thread([&](BodyThread& self) {
        running = true;
        while (!self.terminated()) sleepMs(1);
    });
    thread.resume();
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));

    EXPECT_NO_THROW(thread.setPriority(priority));
    EXPECT_EQ(thread.priority(), priority);
    EXPECT_EQ(ownNiceValue(), callerNice);

    thread.terminate();
    thread.waitFor();
    EXPECT_NO_THROW(thread.setPriority(priority));  // on a finished thread it is only kept
    EXPECT_EQ(thread.priority(), priority);
}

INSTANTIATE_TEST_SUITE_P(AllPriorities, ThreadPriorityTest,
                         ::testing::Values(PriorityCase{"Idle", TThreadPriority::Idle},
                                           PriorityCase{"Lowest", TThreadPriority::Lowest},
                                           PriorityCase{"Lower", TThreadPriority::Lower},
                                           PriorityCase{"Normal", TThreadPriority::Normal},
                                           PriorityCase{"Higher", TThreadPriority::Higher},
                                           PriorityCase{"Highest", TThreadPriority::Highest},
                                           PriorityCase{"TimeCritical", TThreadPriority::TimeCritical}),
                         caseName<PriorityCase>);

// Lowering a thread's priority is something every user may do, so the effect can be checked exactly.
TEST(ThreadPriority, IdleReachesTheRunningWorker) {
    TEvent lowered;
    std::atomic<int> workerNice{0};
    BodyThread thread([&](BodyThread&) {
        // Holds the worker until the priority has been set; otherwise it could read its nice value
        // too early and report the old one.
        lowered.waitFor(TEvent::Infinite);
        workerNice = ownNiceValue();
    });
    thread.resume();
    thread.setPriority(TThreadPriority::Idle);
    lowered.signal();
    thread.waitFor();
    // Nice values on Linux run from -20 to 19, and 19 is the most yielding, so Idle must reach the
    // very end of the range.
    EXPECT_EQ(workerNice.load(), 19);
}

// No body is running yet when the priority is chosen, so the value has to be remembered and put
// into effect before the body's first statement, which here reads it.
TEST(ThreadPriority, APriorityChosenBeforeResumeHoldsWhenTheBodyRuns) {
    std::atomic<int> workerNice{0};
    BodyThread thread([&](BodyThread&) { workerNice = ownNiceValue(); });
    thread.setPriority(TThreadPriority::Idle);
    EXPECT_EQ(thread.priority(), TThreadPriority::Idle);
    thread.resume();
    thread.waitFor();
    EXPECT_EQ(workerNice.load(), 19);
}

// ---- misuse ----

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVO_UNDER_THREAD_SANITIZER 1
#endif
#endif

TEST(ThreadDeathTest, DestroyingAStartedThreadBeforeItFinishedAborts) {
#ifdef TARVO_UNDER_THREAD_SANITIZER
    // The misuse is itself a race: ThreadSanitizer may report it before the abort, and the report, not the
    // abort's message, then ends the child. The GCC and AddressSanitizer builds run this case.
    GTEST_SKIP() << "the provoked race is ThreadSanitizer's to report";
#endif
    // This style runs the test program afresh for the child instead of only forking, which matters
    // when other threads may exist at the time of the fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nobody calls terminate(), so the body is still looping when the scope ends and the
    // destructor runs. The child must die with this text in its error output.
    EXPECT_DEATH(
        {
            BodyThread thread([](BodyThread& self) {
                while (!self.terminated()) sleepMs(1);
            });
            thread.resume();
        },
        "destroyed while its body still runs");
}

}  // namespace
}  // namespace tarvo
