/*
 * Takes and dispatches one message per call, through the installed pump or else through a built-in
 * queue of quit codes and handed-over calls. A pump may set just one of its two functions, as each
 * is tested separately.
 */
#include "platform/core/MessageQueue.h"

#include <deque>
#include <mutex>

#include "platform/core/Thread.h"

namespace tarvo {

namespace {
struct Queue {
    std::mutex mutex;
    TMessagePump pump;
    std::deque<int> quitCodes;
};

Queue& queue() {
    static Queue instance;
    return instance;
}

// Without a UI the only messages are quit requests and the calls handed to the main thread.
TPeekResult dispatchBuiltIn(int& exitCode) {
    {
        // Quit codes go first, in posting order: after posts of 3 and 5, two calls report Quit
        // with 3, then 5.
        std::lock_guard lock(queue().mutex);
        if (!queue().quitCodes.empty()) {
            exitCode = queue().quitCodes.front();
            queue().quitCodes.pop_front();
            return TPeekResult::Quit;
        }
    }
    return checkSynchronize() ? TPeekResult::Dispatched : TPeekResult::NoMessage;
}
}  // namespace

void setMessagePump(TMessagePump pump) {
    std::lock_guard lock(queue().mutex);
    queue().pump = std::move(pump);
}

TPeekResult dispatchNextMessage(int& exitCode) {
    std::function<TPeekResult(int&)> dispatch;
    {
        std::lock_guard lock(queue().mutex);
        dispatch = queue().pump.dispatchNext;
    }
    return dispatch ? dispatch(exitCode) : dispatchBuiltIn(exitCode);
}

void postQuitMessage(int exitCode) {
    std::unique_lock lock(queue().mutex);
    if (queue().pump.postQuit) {
        // Copied and called unlocked, because the mutex is not recursive and the function may come
        // back into this queue.
        const auto post = queue().pump.postQuit;
        lock.unlock();
        post(exitCode);
        return;
    }
    queue().quitCodes.push_back(exitCode);
}

}  // namespace tarvo
