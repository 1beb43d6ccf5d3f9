#pragma once

// Owners of SDL objects. Private to platform/ui: nothing above this folder sees SDL.

#include <SDL.h>

#include <memory>
#include <string>

namespace tarvo::sdl {

struct WindowDeleter {
    void operator()(SDL_Window* window) const noexcept { SDL_DestroyWindow(window); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const noexcept { SDL_FreeSurface(surface); }
};

using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Raises EOutOfResources with SDL's last error, prefixed by what failed.
[[noreturn]] void raiseSdlError(const char* what);

// Names the window's class for the desktop (WM_CLASS on X11), which groups a program's windows under it.
// SDL names it once for the whole process when the video system starts, from the program file; the
// application's title comes later. Does nothing on other video drivers.
void setWindowClass(SDL_Window* window, const std::string& name);

// Which buttons the window manager puts in the caption bar (X11 Motif hints): minimise and maximise as
// asked, close always. Does nothing on other video drivers.
void setCaptionButtons(SDL_Window* window, bool minimize, bool maximize);

// SDL wakes a waiting main thread by sending an X event to one of its windows over a second connection;
// that event can reach the server after the window has gone (the error box, closed a moment later), and
// Xlib's default answer to the error, which SDL keeps, ends the process. While installed, the error handler
// lets that one error pass and hands every other to the handler it replaced. Such an error may be read as
// late as SDL_Quit, which closes the connection: remove the handler after it. Both do nothing on other
// video drivers.
void installXErrorHandler();
void removeXErrorHandler();

}  // namespace tarvo::sdl
