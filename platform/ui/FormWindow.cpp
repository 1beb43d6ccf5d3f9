#include "platform/ui/FormWindow.h"

#include <algorithm>

#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Application.h"

namespace tarvo {

namespace sdl {

void raiseSdlError(const char* what) { throw EOutOfResources(std::string(what) + ": " + SDL_GetError()); }

void setWindowClass(SDL_Window* window, const std::string& name) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    std::string copy = name;
    XClassHint hint{copy.data(), copy.data()};
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
}

void setCaptionButtons(SDL_Window* window, bool minimize, bool maximize) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    // The Motif window manager hints: flags, functions, decorations, input mode, status.
    constexpr unsigned long FunctionsAndDecorations = 1 | 2;
    constexpr unsigned long Resize = 2, Move = 4, Minimize = 8, Maximize = 16, Close = 32;
    constexpr unsigned long Border = 2, ResizeHandles = 4, Title = 8, Menu = 16, MinimizeButton = 32,
                            MaximizeButton = 64;
    long hints[5] = {static_cast<long>(FunctionsAndDecorations),
                     static_cast<long>(Resize | Move | Close | (minimize ? Minimize : 0) | (maximize ? Maximize : 0)),
                     static_cast<long>(Border | ResizeHandles | Title | Menu | (minimize ? MinimizeButton : 0) |
                                       (maximize ? MaximizeButton : 0)),
                     0, 0};
    Display* x11 = info.info.x11.display;
    const Atom property = XInternAtom(x11, "_MOTIF_WM_HINTS", False);
    XChangeProperty(x11, info.info.x11.window, property, property, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

namespace {
using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
XErrorHandlerFunction replacedXErrorHandler = nullptr;
bool xErrorHandlerInstalled = false;

int tolerantXErrorHandler(Display* display, XErrorEvent* error) {
    constexpr unsigned char SendEventRequest = 25;  // X_SendEvent
    if (error->error_code == BadWindow && error->request_code == SendEventRequest) return 0;
    return replacedXErrorHandler ? replacedXErrorHandler(display, error) : 0;
}
}  // namespace

void installXErrorHandler() {
    if (xErrorHandlerInstalled) return;
    replacedXErrorHandler = XSetErrorHandler(tolerantXErrorHandler);
    xErrorHandlerInstalled = true;
}

void removeXErrorHandler() {
    if (!xErrorHandlerInstalled) return;
    XSetErrorHandler(replacedXErrorHandler);
    replacedXErrorHandler = nullptr;
    xErrorHandlerInstalled = false;
}

}  // namespace sdl

TFormWindow::TFormWindow(TForm& form, const TPoint& place) : form_(form) {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (form.borderStyle() == TBorderStyle::bsSizeable) flags |= SDL_WINDOW_RESIZABLE;
    if (form.borderStyle() == TBorderStyle::bsNone) flags |= SDL_WINDOW_BORDERLESS;
    // Until the window manager has framed the window, the frame is unknown: the whole outer size is client.
    window_.reset(SDL_CreateWindow(form.caption().c_str(), place.x, place.y, std::max(1, form.width()),
                                   std::max(1, form.height()), flags));
    if (!window_) sdl::raiseSdlError("Cannot create the window");
    sdl::setWindowClass(window_.get(), form.application().title());
    if (form.borderStyle() != TBorderStyle::bsNone) {
        sdl::setCaptionButtons(window_.get(), (form.borderIcons() & biMinimize) != 0,
                               (form.borderIcons() & biMaximize) != 0);
    }
}

void TFormWindow::setCaption(const std::string& caption) { SDL_SetWindowTitle(window_.get(), caption.c_str()); }

void TFormWindow::setIcon(const TIconImage& icon) {
    // SDL copies the pixels, so a surface over the icon's own words is enough.
    auto* pixels = const_cast<std::uint32_t*>(icon.argb.data());
    sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(pixels, icon.width, icon.height, 32, icon.width * 4,
                                                               SDL_PIXELFORMAT_ARGB8888));
    if (!surface) sdl::raiseSdlError("Cannot make the window icon");
    SDL_SetWindowIcon(window_.get(), surface.get());
}

void TFormWindow::moveOuterTo(int left, int top) {
    // SDL places the client area and adds the frame it knows of. It waits on the window manager for every move
    // it asks for (10 ms and more): none is asked for where the window already is.
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_.get(), &x, &y);
    if (x != left + borderLeft_ || y != top + borderTop_) {
        SDL_SetWindowPosition(window_.get(), left + borderLeft_, top + borderTop_);
    }
}

void TFormWindow::applyClientSize() {
    const int width = std::max(1, form_.clientWidth());
    const int height = std::max(1, form_.clientHeight());
    const TSizeConstraints& limits = form_.constraints();
    const int frameWidth = borderLeft_ + borderRight_;
    const int frameHeight = borderTop_ + borderBottom_;
    // The window manager enforces the limits for the client area; ours are for the outer size.
    SDL_SetWindowMinimumSize(window_.get(), std::max(1, limits.minWidth - frameWidth),
                             std::max(1, limits.minHeight - frameHeight));
    if (limits.maxWidth > 0 || limits.maxHeight > 0) {
        SDL_SetWindowMaximumSize(window_.get(), limits.maxWidth > 0 ? std::max(1, limits.maxWidth - frameWidth) : 16384,
                                 limits.maxHeight > 0 ? std::max(1, limits.maxHeight - frameHeight) : 16384);
    }
    int currentWidth = 0;
    int currentHeight = 0;
    SDL_GetWindowSize(window_.get(), &currentWidth, &currentHeight);
    if (currentWidth != width || currentHeight != height) SDL_SetWindowSize(window_.get(), width, height);
}

void TFormWindow::show(TWindowState state) {
    SDL_ShowWindow(window_.get());
    refreshBorders();
    applyState(state);
}

void TFormWindow::hide() { SDL_HideWindow(window_.get()); }

void TFormWindow::applyState(TWindowState state) {
    switch (state) {
        case TWindowState::wsMaximized:
            // The size limits keep the outer size; the state is what changes.
            SDL_MaximizeWindow(window_.get());
            break;
        case TWindowState::wsMinimized: SDL_MinimizeWindow(window_.get()); break;
        case TWindowState::wsNormal: SDL_RestoreWindow(window_.get()); break;
    }
}

void TFormWindow::refreshBorders() {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    // Without a window manager there is no frame, and SDL says it cannot tell.
    if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) != 0) return;
    if (top == borderTop_ && left == borderLeft_ && bottom == borderBottom_ && right == borderRight_) return;
    borderTop_ = top;
    borderLeft_ = left;
    borderBottom_ = bottom;
    borderRight_ = right;
    // The frame is outside the client area: the client shrinks so that the outer size stays (unless the form
    // keeps its client size), and the outer corner stays where the form put it.
    form_.frameChanged();
    if (!userMoved_) moveOuterTo(form_.left(), form_.top());
}

void TFormWindow::handleEvent(const SDL_WindowEvent& event) {
    refreshBorders();
    switch (event.event) {
        case SDL_WINDOWEVENT_EXPOSED: form_.invalidate(); break;
        case SDL_WINDOWEVENT_MOVED: {
            const int left = event.data1 - borderLeft_;
            const int top = event.data2 - borderTop_;
            if (left != form_.left() || top != form_.top()) {
                userMoved_ = true;
                form_.bounds_ = {left, top, left + form_.width(), top + form_.height()};
            }
            break;
        }
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Every size change goes back to the fixed size: the window manager may not honour the limits.
            if (event.data1 != form_.clientWidth() || event.data2 != form_.clientHeight()) {
                SDL_SetWindowSize(window_.get(), std::max(1, form_.clientWidth()), std::max(1, form_.clientHeight()));
            }
            form_.invalidate();
            break;
        case SDL_WINDOWEVENT_MINIMIZED: form_.windowState_ = TWindowState::wsMinimized; break;
        case SDL_WINDOWEVENT_MAXIMIZED: form_.windowState_ = TWindowState::wsMaximized; break;
        case SDL_WINDOWEVENT_RESTORED:
            form_.windowState_ = TWindowState::wsNormal;
            form_.invalidate();
            break;
        case SDL_WINDOWEVENT_CLOSE: form_.close(); break;
        default: break;
    }
}

void TFormWindow::present(const TRect& area) {
    const TBitmap* buffer = form_.backBuffer();
    if (!buffer || buffer->empty()) return;
    // SDL makes the surface again after each size change; until the window has taken the form's size, the
    // two may differ, and what lies outside the surface waits for the repaint that the size change brings.
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) sdl::raiseSdlError("Cannot get the window's surface");
    const SDL_Rect rect{area.left, area.top, std::min(area.right, surface->w) - area.left,
                        std::min(area.bottom, surface->h) - area.top};
    if (rect.w <= 0 || rect.h <= 0) return;
    // The back buffer's words are 0x00RRGGBB; the surface has the window's format, usually the same.
    const std::uint8_t* source = buffer->scanLine(area.top) + static_cast<std::ptrdiff_t>(area.left) * 4;
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(rect.y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(rect.x) * surface->format->BytesPerPixel;
    if (SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888, source, buffer->stride(), surface->format->format,
                          target, surface->pitch) != 0 ||
        SDL_UpdateWindowSurfaceRects(window_.get(), &rect, 1) != 0) {
        sdl::raiseSdlError("Cannot show the window's picture");
    }
}

}  // namespace tarvo
