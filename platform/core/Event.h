#pragma once

#include <condition_variable>
#include <mutex>

namespace tarvo {

// A waitable event. An auto-reset event lets exactly one wait through per signal and is unsignalled again.
class TEvent {
public:
    enum class WaitResult { Signaled, Timeout };
    static constexpr int Infinite = -1;

    explicit TEvent(bool autoReset = true, bool initiallySignaled = false)
        : autoReset_(autoReset), signaled_(initiallySignaled) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void signal();
    void reset();
    // Waits up to timeoutMs milliseconds; 0 only looks, and any negative value (Infinite) waits without limit.
    WaitResult waitFor(int timeoutMs);

private:
    const bool autoReset_;
    bool signaled_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace tarvo
