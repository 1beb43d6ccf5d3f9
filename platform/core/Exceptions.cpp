#include "platform/core/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace tarvo {

namespace {

const char* nameOrNil(const char* className) { return className != nullptr ? className : "nil"; }

}  // namespace

EListError::EListError(long long index) : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

void raiseAssignError(const char* sourceClass, const char* destinationClass) {
    throw EConvertError(std::string("Cannot assign a ") + nameOrNil(sourceClass) + " to a " +
                        nameOrNil(destinationClass));
}

std::string systemErrorText(int errorNumber) {
    // The GNU strerror_r: thread-safe, and it returns the text (a static one or one built in the buffer).
    char buffer[256];
    std::string text = strerror_r(errorNumber, buffer, sizeof buffer);
    // Messages are joined into sentences ("Cannot open file \"x\". <text>"), so the text brings no end of its own.
    const auto kept = text.find_last_not_of(" \t\r\n.");
    text.erase(kept == std::string::npos ? 0 : kept + 1);
    return text;
}

void raiseOutOfResources() {
    const int lastError = errno;
    if (lastError != 0) throw EOutOfResources(systemErrorText(lastError));
    throw EOutOfResources("Out of system resources");
}

}  // namespace tarvo
