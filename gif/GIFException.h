#pragma once

#include "platform/core/Exceptions.h"

namespace tarvo {

// The engine's own error. It always carries one of the texts of Messages.h.
class GIFException : public EInvalidGraphic {
public:
    using EInvalidGraphic::EInvalidGraphic;
};

}  // namespace tarvo
