#pragma once

// The system window of a form: an SDL window whose surface shows the form's back buffer, a changed rectangle
// at a time. Private to platform/ui.

#include <cstdint>
#include <string>

#include "platform/ui/Form.h"
#include "platform/ui/SdlHandles.h"

namespace tarvo {

class TFormWindow {
public:
    // Creates the window hidden with its outer corner at place and the form's size as its client size.
    TFormWindow(TForm& form, const TPoint& place);
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;

    std::uint32_t id() const { return SDL_GetWindowID(window_.get()); }
    SDL_Window* sdlWindow() const { return window_.get(); }

    void show(TWindowState state);
    void hide();
    void applyState(TWindowState state);
    void setCaption(const std::string& caption);
    void setIcon(const TIconImage& icon);
    // Places the outer top-left corner, frame included.
    void moveOuterTo(int left, int top);

    // The frame that the window manager draws outside the client area.
    int borderLeft() const { return borderLeft_; }
    int borderTop() const { return borderTop_; }
    int borderRight() const { return borderRight_; }
    int borderBottom() const { return borderBottom_; }

    // Sets the client size and its limits from the form's outer size, constraints and the frame.
    void applyClientSize();
    void handleEvent(const SDL_WindowEvent& event);
    // Copies the part of the back buffer to the window's surface and shows that part alone.
    void present(const TRect& area);

private:
    void refreshBorders();

    TForm& form_;
    sdl::WindowPtr window_;
    int borderLeft_ = 0;
    int borderTop_ = 0;
    int borderRight_ = 0;
    int borderBottom_ = 0;
    bool userMoved_ = false;
};

}  // namespace tarvo
