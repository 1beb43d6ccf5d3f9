#include "platform/core/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

// A call handed to the main thread. It lives on the stack of the worker, which waits until `done`.
struct QueuedCall {
    const std::function<void()>& call;
    std::exception_ptr error;
    // Set under the queue lock, after `error`; also read without it by a worker that spins (HandOffSpin).
    std::atomic<bool> done{false};
};

// Each side of a hand-off looks for the other a little while before it sleeps: the main thread for the
// next call, the worker for its call to be done. A painter hands over its calls back to back and the main
// thread runs each in microseconds, so most hand-offs then cost neither side a sleep and a wake-up (on a
// virtual machine a wake-up of an idle processor costs some 10 to 20 us, several times the call itself).
// A wait that lasts longer sleeps as before.
constexpr auto HandOffSpin = std::chrono::microseconds(50);

template <typename Ready>
bool spinUntil(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + HandOffSpin;
    do {
        if (ready()) return true;
        // Yielding, not pausing: on a busy machine the other side may need this very processor.
        std::this_thread::yield();
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

// Who the main thread is, the calls waiting for it, and how to wake it.
struct MainThreadState {
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};

    std::mutex queueMutex;
    std::condition_variable callQueued;  // the main thread waits here in checkSynchronize
    std::condition_variable callDone;    // workers wait here for their own call
    std::deque<QueuedCall*> pending;
    std::atomic<std::size_t> pendingCount{0};  // pending.size(), for a main thread that spins

    // Separate from the queue lock: the hook runs under it, so that replacing the hook waits for a
    // running one, yet the main thread can run queued calls meanwhile.
    std::mutex hookMutex;
    std::function<void()> wakeHook;
};

// Never destroyed: a free-on-terminate worker may still be leaving synchronize (and then deleting its
// object) while the program returns from main, after the last painter has detached.
MainThreadState& mainThreadState() {
    static MainThreadState* const state = new MainThreadState;
    return *state;
}

// Built during static initialisation, so the main thread is the one that runs program start-up, not
// whichever thread happens to use this module first.
[[maybe_unused]] const MainThreadState& startUpCapture = mainThreadState();

void wakeMainThread(MainThreadState& state) noexcept {
    std::lock_guard<std::mutex> lock(state.hookMutex);
    if (state.wakeHook) state.wakeHook();
}

// Nice values for Idle .. TimeCritical. Linux lets anyone lower a thread's priority (raise its nice value)
// but only the privileged raise it; a refused request leaves the thread where it was.
constexpr std::array<int, 7> NiceValues{19, 10, 5, 0, -5, -10, -15};

void applyPriority(pid_t threadId, TThreadPriority priority) {
    const int savedErrno = errno;  // a refusal is no error of the caller's; leave errno as it was
    static_cast<void>(
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceValues.at(static_cast<std::size_t>(priority))));
    errno = savedErrno;
}

}  // namespace

// ---- main-thread hand-off ----

bool isMainThread() { return mainThreadState().mainThread.load() == std::this_thread::get_id(); }

void setMainThread() { mainThreadState().mainThread.store(std::this_thread::get_id()); }

void setWakeMainThread(std::function<void()> hook) {
    MainThreadState& state = mainThreadState();
    std::lock_guard<std::mutex> lock(state.hookMutex);
    state.wakeHook.swap(hook);
}

void synchronize(const std::function<void()>& call) {
    if (isMainThread()) {
        call();
        return;
    }
    MainThreadState& state = mainThreadState();
    QueuedCall queued{call, {}};
    {
        std::lock_guard<std::mutex> lock(state.queueMutex);
        state.pending.push_back(&queued);
        state.pendingCount.store(state.pending.size(), std::memory_order_release);
    }
    state.callQueued.notify_all();
    wakeMainThread(state);

    if (!spinUntil([&queued] { return queued.done.load(std::memory_order_acquire); })) {
        std::unique_lock<std::mutex> lock(state.queueMutex);
        state.callDone.wait(lock, [&queued] { return queued.done.load(std::memory_order_relaxed); });
    }
    if (queued.error) std::rethrow_exception(queued.error);
}

bool checkSynchronize(int timeoutMs) {
    if (!isMainThread()) return false;
    MainThreadState& state = mainThreadState();
    std::deque<QueuedCall*> batch;
    if (timeoutMs != 0) spinUntil([&state] { return state.pendingCount.load(std::memory_order_acquire) > 0; });
    {
        std::unique_lock<std::mutex> lock(state.queueMutex);
        const auto hasCalls = [&state] { return !state.pending.empty(); };
        if (timeoutMs < 0) {
            state.callQueued.wait(lock, hasCalls);
        } else if (timeoutMs > 0) {
            state.callQueued.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasCalls);
        }
        batch.swap(state.pending);
        state.pendingCount.store(0, std::memory_order_relaxed);
    }
    for (QueuedCall* queued : batch) {
        try {
            queued->call();
        } catch (...) {
            queued->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(state.queueMutex);
            queued->done.store(true, std::memory_order_release);  // from here on the worker may free `queued`
        }
        state.callDone.notify_all();
    }
    return !batch.empty();
}

// ---- TThread ----

struct TThread::Shared {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    TThreadPriority priority = TThreadPriority::Normal;
    pid_t workerTid = 0;  // the kernel's id of the running worker; 0 before it starts and once it ends
    std::thread::id workerId;

    // On the worker, before the body.
    void workerStarted() {
        std::lock_guard<std::mutex> lock(mutex);
        workerTid = ::gettid();
        workerId = std::this_thread::get_id();
        applyPriority(workerTid, priority);
    }

    // On the worker, as its very last use of anything shared with the owner.
    void workerFinished() {
        std::lock_guard<std::mutex> lock(mutex);
        workerTid = 0;
        finished = true;
        finishedChanged.notify_all();
    }

    bool finishedOrOnWorker() {
        std::lock_guard<std::mutex> lock(mutex);
        return finished || workerId == std::this_thread::get_id();
    }
};

TThread::TThread() : shared_(std::make_shared<Shared>()) {}

TThread::~TThread() {
    if (started_ && !shared_->finishedOrOnWorker()) {
        std::fputs("TThread destroyed while its body still runs: stop it (terminate, waitFor) before deleting it\n",
                   stderr);
        std::abort();
    }
}

void TThread::resume() {
    if (started_) return;
    started_ = true;  // before the worker exists: a free-on-terminate worker reads it in the destructor
    try {
        std::thread([this, shared = shared_] {
            shared->workerStarted();
            threadMain();
            shared->workerFinished();
        }).detach();
    } catch (const std::system_error& error) {
        started_ = false;
        errno = error.code().value();
        raiseOutOfResources();
    }
}

void TThread::threadMain() {
    try {
        execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
    if (onTerminate) {
        try {
            synchronize([this] { onTerminate(*this); });
        } catch (...) {
            // Nothing above this worker could catch it; keep it where the owner looks for errors.
            if (!fatalException_) fatalException_ = std::current_exception();
        }
    }
    if (freeOnTerminate_.load()) delete this;
}

bool TThread::finished() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->finished;
}

void TThread::setPriority(TThreadPriority priority) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->priority = priority;
    if (shared_->workerTid != 0) applyPriority(shared_->workerTid, priority);
}

TThreadPriority TThread::priority() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->priority;
}

void TThread::waitFor() {
    if (!started_) return;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->finishedChanged.wait(lock, [this] { return shared_->finished; });
}

}  // namespace tarvo
