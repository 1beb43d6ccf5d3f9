#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tarvo {

// Base of every error the platform and the engine raise. The message is what the error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    // Whether this is the error of that fixed text (the engine's texts are in gif/Messages.h): callers ask
    // which error they caught without spelling its words.
    bool is(std::string_view text) const { return message_ == text; }

private:
    std::string message_;
};

// A silent abort: handlers that catch errors for the user never show it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Memory could not be had. The default text is the platform's; some callers give their own.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
    explicit EOutOfMemory(std::string message) : Exception(std::move(message)) {}
};

// A system resource could not be created: the text of the last system error, or
// "Out of system resources" when there is none (see raiseOutOfResources).
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Graphics that cannot be read or used.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// An operation a graphic cannot perform (a bad scan line, say).
class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// One object cannot be assigned to another: "Cannot assign a %s to a %s".
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Stream failures. EFOpenError and EFCreateError carry the system's reason for a failed open or create.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A list was asked for an index it does not have: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    explicit EListError(long long index);
};

// Raises EConvertError "Cannot assign a <source> to a <destination>"; a missing class is named "nil".
[[noreturn]] void raiseAssignError(const char* sourceClass, const char* destinationClass);

// The system's text for an error number, without trailing blanks, line breaks or periods.
std::string systemErrorText(int errorNumber);

// Raises EOutOfResources with the text of the thread's last system error (errno), or
// "Out of system resources" when there is none.
[[noreturn]] void raiseOutOfResources();

// Passes a non-zero handle or result through; zero means the system could not make it: EOutOfResources.
template <typename T>
T checkGDI(T value) {
    if (!value) raiseOutOfResources();
    return value;
}

}  // namespace tarvo
