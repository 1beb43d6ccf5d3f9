#pragma once

#include <functional>

namespace tarvo {

enum class TPeekResult { NoMessage, Dispatched, Quit };

// The calling thread's message queue, as code that waits on the main thread without returning to the
// application's loop keeps the program responsive. The UI installs its own pump; without one (tools,
// tests) the queue holds the posted quit messages and the calls that worker threads hand over.
struct TMessagePump {
    // Takes one pending message and dispatches it. A quit message is taken, not dispatched, and reported
    // with its exit code: the taker posts it again so that the application's own loop still ends.
    std::function<TPeekResult(int& exitCode)> dispatchNext;
    std::function<void(int exitCode)> postQuit;
};

// An empty pump puts the built-in queue back.
void setMessagePump(TMessagePump pump);
TPeekResult dispatchNextMessage(int& exitCode);
void postQuitMessage(int exitCode);

}  // namespace tarvo
