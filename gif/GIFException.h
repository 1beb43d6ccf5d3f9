#pragma once

#include <string>

#include "platform/core/Exceptions.h"

namespace tarvo {

// The engine's own error. It always carries one of the texts of Messages.h.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

[[noreturn]] void raiseGIFError(const std::string& message);

}  // namespace tarvo
