// The program: one window with a banner and the animation found beside the program file.

#include <cstdio>
#include <memory>
#include <optional>

#include "app/ProgramResources.h"
#include "app/Unit1.h"
#include "gif/GIFImage.h"
#include "gif/session/EngineSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Picture.h"

int main() {
    using namespace tarvo;
    // Module start-up: the program's resources, the platform's application object, the GIF engine.
    registerProgramResources();
    std::optional<TApplication> started;
    try {
        started.emplace();
    } catch (const Exception& error) {
        // No display, or no video system at all: there is no error box to show it in.
        std::fprintf(stderr, "tarvo-u: %s\n", error.message().c_str());
        return 1;
    }
    TApplication& application = *started;
    const TGIFEngineSession gifEngineSession;
    registerPictureClass("TGIFImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TGIFImage>()); });

    int exitCode = 0;
    try {
        application.initialize();
        application.setTitle("TarvoU");
        application.createForm(Form1);
        application.run();
    } catch (...) {
        // Only a broken build gets here (the definition or a resource compiled in wrongly): say so and stop.
        application.handleException(std::current_exception());
        exitCode = 1;
    }

    // The shutdown step, then module finalisation in reverse order (the engine's as the session goes).
    application.shutdown();
    Form1 = nullptr;
    unregisterPictureClass("TGIFImage");
    return exitCode;
}
