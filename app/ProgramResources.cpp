/*
 * Makes the form's definition and two images available by name.
 */
#include "app/ProgramResources.h"

#include "platform/ui/ModuleResources.h"
#include "resources/Resources.h"

namespace tarvo {

void registerProgramResources() {
    // TForm1's constructor asks for this exact name, so register it first.
    registerResource("TFORM1", Form1Definition);
    registerResource("BANNER", resources::bannerBitmap());
    registerResource("MAINICON", resources::windowIcon());
}

}  // namespace tarvo
