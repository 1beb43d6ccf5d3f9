#include "platform/ui/Application.h"

#include <atomic>
#include <cstdio>
#include <string_view>
#include <typeinfo>

#include "platform/core/ApplicationError.h"
#include "platform/core/MessageQueue.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/FontRenderer.h"
#include "platform/ui/FormRules.h"
#include "platform/ui/FormWindow.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/ModuleResources.h"
#include "platform/ui/ProgramFile.h"
#include "platform/ui/SdlHandles.h"
#include "platform/ui/UiExceptions.h"

namespace tarvo {

namespace {

std::atomic<int> injectedShowCommand{0};
TApplication* theApplication = nullptr;

bool isInputEvent(std::uint32_t type) {
    switch (type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL: return true;
        default: return false;
    }
}

// The window an event is addressed to, or 0 for none.
std::uint32_t windowOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

TKey keyOf(SDL_Keycode code) {
    switch (code) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return TKey::kEnter;
        case SDLK_ESCAPE: return TKey::kEscape;
        case SDLK_SPACE: return TKey::kSpace;
        case SDLK_LEFT: return TKey::kLeft;
        case SDLK_RIGHT: return TKey::kRight;
        case SDLK_UP: return TKey::kUp;
        case SDLK_DOWN: return TKey::kDown;
        case SDLK_HOME: return TKey::kHome;
        case SDLK_END: return TKey::kEnd;
        default: return TKey::kOther;
    }
}

}  // namespace

int startupShowCommand() {
    const int injected = injectedShowCommand.load();
    return injected != 0 ? injected : SW_SHOWDEFAULT;
}

void setStartupShowCommand(int command) { injectedShowCommand.store(command); }

TApplication* TApplication::instance() { return theApplication; }

// One dispatch for the loop, the modal loop and the message pump of code that waits on the main thread.
struct TApplicationEvents {
    static void dispatch(TApplication& application, const SDL_Event& event) {
        if (event.type == application.wakeEventType_) {
            checkSynchronize();
            return;
        }
        if (event.type == SDL_QUIT) {
            // A termination signal: close as the user would.
            if (application.mainForm_) {
                application.mainForm_->close();
            } else {
                application.terminate();
            }
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            if (TForm* form = formOf(application, event.window.windowID)) form->window_->handleEvent(event.window);
            return;
        }
        if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT) {
            TForm* form = formOf(application, windowOf(event));
            if (!form) return;
            if (event.type == SDL_KEYDOWN) {
                if (form->onKeyDown) form->onKeyDown(*form, keyOf(event.key.keysym.sym));
                return;
            }
            // The text is UTF-8: its ASCII characters are told one by one, the rest are left out.
            for (const char* c = event.text.text; *c != '\0'; ++c) {
                if (static_cast<unsigned char>(*c) < 0x80 && form->onKeyPress) form->onKeyPress(*form, *c);
            }
        }
        // The mouse does nothing: the windows have no working controls.
    }

    static TForm* formOf(TApplication& application, std::uint32_t windowId) {
        for (const auto& form : application.forms_) {
            if (form->window_ && form->window_->id() == windowId) return form.get();
        }
        return nullptr;
    }

    static void titleChanged(TApplication& application) {
        for (const auto& form : application.forms_) {
            if (form->window_) sdl::setWindowClass(form->window_->sdlWindow(), application.title_);
        }
    }

    static TPeekResult dispatchNext(TApplication& application, int& exitCode) {
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) return TPeekResult::NoMessage;
        if (event.type == application.quitEventType_) {
            exitCode = event.user.code;
            return TPeekResult::Quit;
        }
        try {
            dispatch(application, event);
        } catch (...) {
            application.handleException(std::current_exception());
        }
        return TPeekResult::Dispatched;
    }
};

namespace {
void pushUserEvent(std::uint32_t type, int code) {
    SDL_Event event{};
    event.type = type;
    event.user.code = code;
    SDL_PushEvent(&event);
}

bool drawsNowhere(const char* videoDriver) {
    const std::string_view driver = videoDriver ? videoDriver : "";
    return driver == "offscreen" || driver == "dummy";
}
}  // namespace

TApplication::TApplication() {
    if (theApplication) throw std::logic_error("only one application may exist");
    // Window surfaces of the system's own (shared memory images on X11) rather than textures of an OpenGL
    // renderer behind them, which cost about three times the processor time.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing the last window is the form's business, not a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Before SDL's video starts: SDL keeps the handler it finds and puts it back before it closes its X
    // connections, which is when a late wake-up's error arrives.
    sdl::installXErrorHandler();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        sdl::removeXErrorHandler();
        sdl::raiseSdlError("Cannot start the video system");
    }
    // Without a display SDL falls back to drivers that draw into memory only (offscreen, dummy): windows
    // nobody can see, and a program that would wait for ever for a user who cannot reach it. Such a driver
    // is taken only when asked for by name.
    if (!SDL_getenv("SDL_VIDEODRIVER") && drawsNowhere(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();
        sdl::removeXErrorHandler();
        throw EOutOfResources(CannotOpenDisplay);
    }
    const std::uint32_t first = SDL_RegisterEvents(2);
    if (first == static_cast<std::uint32_t>(-1)) {
        SDL_Quit();
        sdl::removeXErrorHandler();
        sdl::raiseSdlError("Cannot register the application's events");
    }
    wakeEventType_ = first;
    quitEventType_ = first + 1;
    theApplication = this;

    SDL_DisplayMode mode{};
    const int depth = SDL_GetDesktopDisplayMode(0, &mode) == 0 ? static_cast<int>(SDL_BITSPERPIXEL(mode.format)) : 32;
    setScreenColorDepthProvider([depth] { return depth; });

    const std::uint32_t wakeType = wakeEventType_;
    setWakeMainThread([wakeType] { pushUserEvent(wakeType, 0); });
    const std::uint32_t quitType = quitEventType_;
    setMessagePump({[this](int& exitCode) { return TApplicationEvents::dispatchNext(*this, exitCode); },
                    [quitType](int exitCode) { pushUserEvent(quitType, exitCode); }});
    setApplicationErrorHandler([this](std::exception_ptr error) { handleException(error); });
    errorBoxPresenter = [](const std::string& caption, const std::string& text) { showErrorBox(caption, text); };

    // Like a program file, the application carries its icon from the start.
    if (hasResource("MAINICON")) icon_ = readIconFile(findResource("MAINICON"));
    // Until a title is set, the program file's name stands in, without folder or extension.
    title_ = programFileName();
    title_ = title_.substr(title_.find_last_of('/') + 1);
    title_ = title_.substr(0, title_.find_last_of('.'));
}

TApplication::~TApplication() {
    shutdown();
    setApplicationErrorHandler({});
    setMessagePump({});
    setWakeMainThread({});
    setScreenColorDepthProvider({});
    theApplication = nullptr;
    unloadFontRenderer();
    SDL_Quit();
    // After SDL_Quit: closing the displays reads the errors still on their way, a late wake-up's among them.
    sdl::removeXErrorHandler();
}

void TApplication::initialize() {}

void TApplication::setTitle(std::string title) {
    title_ = std::move(title);
    // The desktop groups the program's windows under the title, as it groups them under one button.
    TApplicationEvents::titleChanged(*this);
}

void TApplication::adoptForm(std::unique_ptr<TForm> form) {
    TForm* adopted = form.get();
    forms_.push_back(std::move(form));
    if (!mainForm_) {
        adopted->createWindow();
        mainForm_ = adopted;
    }
}

void TApplication::run() {
    running_ = true;
    if (mainForm_) {
        const int command = startupShowCommand();
        if (command == SW_SHOWMAXIMIZED) {
            mainForm_->setWindowState(TWindowState::wsMaximized);
        } else if (command == SW_SHOWMINNOACTIVE) {
            mainForm_->setWindowState(TWindowState::wsMinimized);
        }
        mainForm_->show();
        // The first picture goes out before the window manager's answers to the showing are read: fitting
        // the client area into the frame they report waits on the window manager, and repaints anyway.
        idle(false);
    }
    while (!terminated_) handleMessage();
    running_ = false;
}

void TApplication::terminate() { postQuitMessage(0); }

bool TApplication::processMessage() {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return false;
    if (event.type == quitEventType_) {
        if (modalDepth_ > 0) {
            deferredQuits_.push_back(event.user.code);
        } else {
            terminated_ = true;
            exitCode_ = event.user.code;
        }
        return true;
    }
    try {
        TApplicationEvents::dispatch(*this, event);
    } catch (...) {
        handleException(std::current_exception());
    }
    return true;
}

void TApplication::handleMessage() {
    if (!processMessage()) idle(true);
}

void TApplication::processMessages() {
    while (processMessage()) {
        if (terminated_) return;
    }
    idle(false);
}

void TApplication::idle(bool wait) {
    try {
        checkSynchronize();
        paintForms();
    } catch (...) {
        handleException(std::current_exception());
    }
    if (!wait || terminated_) return;
    for (const auto& form : forms_) {
        if (form->paintPending()) return;
    }
    // A worker that hands over a call posts the wake event, so this wait never outlasts one.
    SDL_WaitEvent(nullptr);
}

bool TApplication::paintForms() {
    bool painted = false;
    for (const auto& form : forms_) painted = form->paintInvalid() || painted;
    return painted;
}

void TApplication::runModal(TModalWindow& window) {
    ++modalDepth_;
    struct Leave {
        TApplication& application;
        ~Leave() {
            --application.modalDepth_;
            if (application.modalDepth_ == 0) {
                for (const int code : application.deferredQuits_) postQuitMessage(code);
                application.deferredQuits_.clear();
            }
        }
    } leave{*this};
    bool terminationSignalled = false;
    struct PassOnTermination {
        const bool& signalled;
        ~PassOnTermination() {
            if (!signalled) return;
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    } passOnTermination{terminationSignalled};
    while (!window.closed()) {
        SDL_Event event;
        if (SDL_PollEvent(&event) == 0) {
            idle(false);
            window.paintIfNeeded();
            if (window.closed()) break;
            SDL_WaitEvent(nullptr);
            continue;
        }
        if (event.type == quitEventType_) {
            deferredQuits_.push_back(event.user.code);
            continue;
        }
        if (windowOf(event) == window.windowId()) {
            window.handleEvent(event);
            continue;
        }
        // The other windows are disabled: no input and no closing while the box shows.
        if (isInputEvent(event.type)) continue;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) continue;
        if (event.type == SDL_QUIT) {
            // A termination signal is not an answer the box may swallow: the box goes as if closed, and
            // the signal reaches the loop beneath it, which closes the program as the user would.
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            close.window.windowID = window.windowId();
            window.handleEvent(close);
            terminationSignalled = true;
            continue;
        }
        try {
            TApplicationEvents::dispatch(*this, event);
        } catch (...) {
            handleException(std::current_exception());
        }
    }
}

void TApplication::handleException(std::exception_ptr error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // A silent abort is never shown.
    } catch (const Exception& platformError) {
        showException(platformError);
    } catch (const std::exception& other) {
        errorBoxPresenter(title_, std::string("Unexpected error: ") + other.what());
    } catch (...) {
        errorBoxPresenter(title_, "Unexpected error of an unknown kind.");
    }
}

void TApplication::showException(const Exception& error) { errorBoxPresenter(title_, errorBoxText(error.message())); }

void TApplication::shutdown() {
    for (const auto& form : forms_) form->hide();
    // Later forms first; each takes its controls, pictures and animations with it.
    while (!forms_.empty()) {
        std::unique_ptr<TForm> form = std::move(forms_.back());
        forms_.pop_back();
        if (form.get() == mainForm_) mainForm_ = nullptr;
        form.reset();
    }
}

}  // namespace tarvo
