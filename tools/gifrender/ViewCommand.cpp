// gifrender view FILE: plays the GIF in a window of its screen's size, on the program's platform layer.
// Keys: space pauses and plays on, left and right step a frame back or on (and pause), + and - double and
// halve the speed (25% to 800%), t tiles the picture 2 x 2, d turns dithering on or off, 0 goes back to the
// settings as loaded and plays, q or Escape closes. The caption tells "<file> - frame <n>/<count> - <speed>%",
// then "- paused", "- tiled" and "- dithered" as they apply. A file that does not load shows the engine's
// message in the error box; once it is closed the command ends with 1.

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Streams.h"
#include "platform/ui/Application.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"
#include "tools/gifrender/ViewerForm.h"

namespace tarvo::gifrender {

int runView(const Arguments& arguments) {
    int delayUnitMs = ToolDelayUnitMs;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--delay-unit"))
            delayUnitMs = parseDelayUnit(reader.value());
        else
            reader.takeOperand();
    }
    const Arguments& operands = reader.operands();
    if (operands.size() != 1) throw UsageError{"view takes FILE [--delay-unit MS]"};
    const std::string& fileName = operands[0];
    // Standard input is read before there is a window: failing to read it is an error line, as elsewhere.
    TMemoryStream standardInput(fileName == "-" ? readWholeFile(fileName) : std::vector<std::uint8_t>());

    TApplication application;
    application.setTitle("gifrender");
    auto image = std::make_unique<TGIFImage>();
    try {
        if (fileName == "-")
            image->loadFromStream(standardInput);
        else
            image->loadFromFile(fileName);
    } catch (...) {
        // As the program does: the box with the engine's message, and no window behind it.
        application.handleException(std::current_exception());
        return 1;
    }
    image->delayUnitMs = delayUnitMs;
    TViewerForm* viewer = nullptr;
    application.createForm(viewer);
    viewer->showImage(fileName, std::move(image));
    application.run();
    return application.exitCode();
}

}  // namespace tarvo::gifrender
