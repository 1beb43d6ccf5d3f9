#include "platform/core/Event.h"

#include <chrono>

namespace tarvo {

void TEvent::signal() {
    // Notified under the lock: a waiter that returns and destroys the event cannot do so while this call
    // still uses the condition variable.
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = true;
    if (autoReset_) {
        changed_.notify_one();
    } else {
        changed_.notify_all();
    }
}

void TEvent::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = false;
}

TEvent::WaitResult TEvent::waitFor(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto isSignaled = [this] { return signaled_; };
    if (timeoutMs < 0) {
        changed_.wait(lock, isSignaled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignaled)) {
        return WaitResult::Timeout;
    }
    // The waiter that sees the signal of an auto-reset event takes it; the next one waits for another.
    if (autoReset_) signaled_ = false;
    return WaitResult::Signaled;
}

}  // namespace tarvo
