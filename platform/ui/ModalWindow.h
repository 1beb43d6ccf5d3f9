#pragma once

// A window that the application runs a modal loop for (the error box). Private to platform/ui.

#include <cstdint>

#include "platform/ui/SdlHandles.h"

namespace tarvo {

class TModalWindow {
public:
    virtual ~TModalWindow() = default;
    virtual std::uint32_t windowId() const = 0;
    // Events of this window: keys, mouse, exposure, the close request.
    virtual void handleEvent(const SDL_Event& event) = 0;
    virtual bool closed() const = 0;
    // Draws the window again when it has been exposed.
    virtual void paintIfNeeded() = 0;
};

}  // namespace tarvo
