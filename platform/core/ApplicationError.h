#pragma once

#include <exception>
#include <functional>

namespace tarvo {

// Where errors go that no caller can receive: an error that ended an animation on a worker thread, say.
// The application shows them in its error box; without a handler (tools, tests) the message goes to
// stderr. A silent abort is never shown. Called on the main thread.
void setApplicationErrorHandler(std::function<void(std::exception_ptr)> handler);
void handleApplicationError(std::exception_ptr error);

}  // namespace tarvo
