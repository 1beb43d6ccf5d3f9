#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/core/Object.h"

namespace tarvo {

// Scheduling priorities in the platform's order, 0 to 6.
enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// A worker thread. It is created suspended and starts with resume(); its body is execute().
// When the body has returned, the termination handler (when set) runs on the main thread through
// synchronize, and then a thread marked free-on-terminate deletes itself on its own thread. A thread
// that is not free-on-terminate is deleted by its owner, who must have stopped the body first
// (terminate(), then waitFor()); deleting one that never started is always allowed and runs nothing.
// Deleting a started thread before it has finished is a programming error: the body would go on with a
// destroyed object, so the destructor reports it on stderr and aborts the process.
class TThread : public TObject {
public:
    TThread();
    ~TThread() override;

    const char* className() const override { return "TThread"; }

    // Starts the body; nothing happens when it has started already. Raises EOutOfResources when the
    // system cannot create another thread.
    void resume();
    bool started() const { return started_; }
    bool finished() const;

    // Asks the body to stop; the body looks at terminated() and returns.
    void terminate() { terminated_.store(true); }
    bool terminated() const { return terminated_.load(); }

    // Kept for a thread not yet started and applied to the running thread as far as the system allows;
    // what it refuses (raising a priority without the privilege to do so) is ignored. May be called from
    // any thread while the object exists.
    void setPriority(TThreadPriority priority);
    TThreadPriority priority() const;

    // Set it before resume(): the worker reads it once the termination handler has run.
    void setFreeOnTerminate(bool value) { freeOnTerminate_.store(value); }
    bool freeOnTerminate() const { return freeOnTerminate_.load(); }

    // Runs on the main thread once the body has returned, before a free-on-terminate thread deletes itself.
    // Set it before resume().
    std::function<void(TThread&)> onTerminate;

    // Waits until the body and the termination handler have run; returns at once for a thread never
    // started. Not for free-on-terminate threads, and not on the main thread while the termination
    // handler still needs it (pump checkSynchronize instead).
    void waitFor();

    // The error that escaped execute(), or else one that escaped the termination handler. Read it from the
    // termination handler or once the thread has finished.
    std::exception_ptr fatalException() const { return fatalException_; }

protected:
    virtual void execute() = 0;

private:
    struct Shared;
    // The worker's part: the body, then the termination handler; deletes a free-on-terminate object.
    void threadMain();

    // Finished flag, priority and worker identity, kept alive by the worker too, so that it can signal
    // the end after a free-on-terminate object has deleted itself.
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> terminated_{false};
    bool started_ = false;
    std::atomic<bool> freeOnTerminate_{false};
    std::exception_ptr fatalException_;
};

// Hands a call to the main thread and waits until it has run there. An error thrown by the call is
// thrown again here. Called on the main thread, the call simply runs.
void synchronize(const std::function<void()>& call);

// Runs the calls that worker threads have queued, in the order they were queued, after waiting up to
// timeoutMs milliseconds for one to arrive (0: no wait; negative: wait until one arrives). Returns whether
// any call ran. Calls queued while these run are left for the next turn. Only the main thread runs
// queued calls: on another thread this does nothing and returns false.
bool checkSynchronize(int timeoutMs = 0);

// The wake-up that synchronize gives the main thread after queueing a call, on the worker's thread. A UI
// posts an event to its message loop here; a main thread waiting in checkSynchronize(timeout) wakes by
// itself, hook or not. The hook must not throw. Once setWakeMainThread has returned, the previous hook is
// no longer running; an empty function removes the hook.
void setWakeMainThread(std::function<void()> hook);

// The main thread is the one that ran the program's start-up, the thread of main().
bool isMainThread();
// Makes the calling thread the main thread (for a program that runs its message loop elsewhere).
void setMainThread();

}  // namespace tarvo
