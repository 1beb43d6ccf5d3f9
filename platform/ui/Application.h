#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/ui/Form.h"
#include "platform/ui/IconFile.h"

namespace tarvo {

class TModalWindow;

// Show commands a process can be started with; this platform passes none, which counts as the default.
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWDEFAULT = 10;

// The show command the process was started with. Linux starts programs with none: SW_SHOWDEFAULT.
int startupShowCommand();
// For tests only: the show command that startupShowCommand answers from now on (0 removes it).
void setStartupShowCommand(int command);

// The one application of the process. Construction brings up the video system (SDL), the screen's
// colour depth, the wake-up of the main thread by worker threads, the message pump that waiting code
// dispatches through, and the error handler that shows errors in the error box; destruction takes them
// down again. Only one may exist at a time, on the main thread. Without a display to show windows on
// (unless SDL_VIDEODRIVER names a driver) construction raises EOutOfResources "cannot open display".
//
// The message loop waits for events and, when woken or idle, runs the calls that worker threads have
// handed to the main thread (checkSynchronize) and repaints what the forms have marked, once per turn.
class TApplication : public TObject {
public:
    TApplication();
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;
    const char* className() const override { return "TApplication"; }

    // The application that exists, or none.
    static TApplication* instance();

    // The platform's start-up step; nothing later relies on it.
    void initialize();

    // The caption of error boxes and the name the desktop groups the program's windows under.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The program's icon (resource MAINICON), when it has one.
    const std::optional<TIconImage>& icon() const { return icon_; }

    // Constructs a form owned by the application and stores it in reference; the first form created gets
    // its system window and becomes the main form. If construction fails, reference is none and the error
    // passes on.
    template <class TFormClass>
    void createForm(TFormClass*& reference) {
        reference = nullptr;
        auto form = std::make_unique<TFormClass>(*this);
        form->afterConstruction();
        TFormClass* created = form.get();
        adoptForm(std::move(form));
        reference = created;
    }
    TForm* mainForm() const { return mainForm_; }
    const std::vector<std::unique_ptr<TForm>>& forms() const { return forms_; }

    // Shows the main form as the start-up show command says and runs the message loop until the
    // application terminates.
    void run();
    // Posts the quit message; the loop ends when it takes it.
    void terminate();
    bool running() const { return running_; }
    bool terminated() const { return terminated_; }
    int exitCode() const { return exitCode_; }

    // One turn of the loop: takes and dispatches one message, or, when there is none, runs the handed-over
    // calls, repaints and waits for the next message.
    void handleMessage();
    // Dispatches the messages that are waiting, then runs the handed-over calls and repaints; no wait.
    void processMessages();

    // Shows an error that escaped a handler: nothing for a silent abort, the error box for the platform's
    // errors, a generic report for anything else.
    void handleException(std::exception_ptr error);
    void showException(const Exception& error);
    // Shows the error box; tests replace it to see what would be shown.
    std::function<void(const std::string& caption, const std::string& text)> errorBoxPresenter;

    // The shutdown step: hides the windows, then destroys the forms with their controls and pictures.
    void shutdown();

    // Runs the loop for a modal window until it closes: other windows take no input meanwhile, handed-over
    // calls and repaints go on, and a quit message waits until the modal window has closed.
    void runModal(TModalWindow& window);

private:
    friend struct TApplicationEvents;

    void adoptForm(std::unique_ptr<TForm> form);
    bool processMessage();
    void idle(bool wait);
    bool paintForms();

    std::string title_;
    std::optional<TIconImage> icon_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool running_ = false;
    bool terminated_ = false;
    int exitCode_ = 0;
    int modalDepth_ = 0;
    std::vector<int> deferredQuits_;
    std::uint32_t wakeEventType_ = 0;
    std::uint32_t quitEventType_ = 0;
};

}  // namespace tarvo
