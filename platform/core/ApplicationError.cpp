/*
 * Passes an error to the installed handler or, without one, prints its message to stderr; a mutex
 * guards the stored handler.
 */
#include "platform/core/ApplicationError.h"

#include <cstdio>
#include <mutex>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {
std::mutex handlerMutex;
std::function<void(std::exception_ptr)>& installedHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}
}  // namespace

void setApplicationErrorHandler(std::function<void(std::exception_ptr)> handler) {
    std::lock_guard lock(handlerMutex);
    installedHandler() = std::move(handler);
}

void handleApplicationError(std::exception_ptr error) {
    if (!error) return;
    // The handler runs from a copy, after the lock is released, so it can install another handler
    // without deadlocking.
    std::function<void(std::exception_ptr)> handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = installedHandler();
    }
    if (handler) {
        handler(error);
        return;
    }
    // Rethrowing recovers the error's type. EAbort is caught before its base std::exception, or it
    // would be printed.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const std::exception& escaped) {
        std::fprintf(stderr, "%s\n", escaped.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
}

}  // namespace tarvo
