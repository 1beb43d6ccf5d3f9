#pragma once

#include <cstdint>

#include "gif/GIFImage.h"
#include "gif/PictureImporter.h"
#include "gif/Renderer.h"

namespace tarvo {

// Milliseconds a hundredth of a second of delay plays for: animations run at 5/6 of the speed their files
// give, as this engine always has played them. Browsers play a hundredth as 10 ms.
inline constexpr int DelayUnitMs = 12;

// The settings a new image starts with.
struct TGIFImageDefaults {
    TGIFPaintFlags paintFlags =
        pfThreaded | pfTransparent | pfAnimate | pfRepeat | pfClearOnRepeat | pfDither | pfAutoDither;  // 0x068F
    std::uint8_t reductionMethod = 6;  // the 216-colour cube
    std::int32_t reductionBits = 8;
    std::uint8_t ditherMethod = 0;           // nearest colour
    std::uint8_t compressionMethod = 0;      // LZW
    std::uint8_t painterPriority = 3;        // normal
    std::int32_t animationSpeed = 100;       // percent
    std::int32_t delayUnitMs = DelayUnitMs;  // milliseconds per hundredth of delay
    TGIFPixelBudget pixelBudget;             // see TGIFPixelBudget for the rule and its default
};

// State shared by every image of the process.
struct TGIFEngine {
    // Build each frame's bitmap as soon as it has been read.
    bool renderWhileLoading = false;
    // The screen shows 8 bits per pixel or fewer; decided once at start-up.
    bool paletteDisplay = false;
    // Clipboard format number of "GIF Image"; 0 until start-up.
    unsigned gifClipboardFormat = 0;
    TGIFImageDefaults defaults;
    // The drawing code, once installed; not owned.
    TGIFRenderer* renderer = nullptr;
    // Colour reduction, once installed; not owned.
    TGIFPictureImporter* importer = nullptr;
};

// The installed renderer; std::logic_error when none is, because drawing without the drawing code is a
// mistake of the program, not of a GIF.
TGIFRenderer& requireGIFRenderer();

TGIFEngine& gifEngine();

// Registers TGIFImage as the picture class of ".gif" files and of the "GIF Image" clipboard format and
// notes the screen's colour depth. Shut-down withdraws the registrations.
void startUpGIFEngine();
void shutDownGIFEngine();

}  // namespace tarvo
