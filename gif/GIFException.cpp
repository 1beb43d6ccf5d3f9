/*
 * Turns a message text into an exception that EInvalidGraphic handlers also catch.
 */
#include "gif/GIFException.h"

namespace tarvo {

void raiseGIFError(const std::string& message) { throw GIFException(message); }

}  // namespace tarvo
