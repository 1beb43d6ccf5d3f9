#pragma once

#include "platform/core/Exceptions.h"

namespace tarvo {

// What starting the user interface without a display raises (an EOutOfResources): no window could be seen.
inline constexpr const char* CannotOpenDisplay = "cannot open display";

// A named resource the program does not have.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// A form definition names a property, class or value the form cannot take.
class EFormReadError : public EReadError {
public:
    using EReadError::EReadError;
};

}  // namespace tarvo
