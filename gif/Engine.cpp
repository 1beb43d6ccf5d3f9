/*
 * Keeps the one TGIFEngine of the process, built on first use, and ties it to the platform's
 * picture and clipboard registries. Start-up must run before gifClipboardFormat and paletteDisplay
 * mean anything; it installs no renderer, which is why requireGIFRenderer checks for one.
 */
#include "gif/Engine.h"

#include <stdexcept>

#include "gif/Extensions.h"
#include "gif/Messages.h"
#include "platform/graphics/PictureFormats.h"
#include "platform/graphics/Screen.h"

namespace tarvo {

namespace {
constexpr const char* ImageClassKey = "TGIFImage";

std::unique_ptr<TGraphic> makeGIFImage() { return std::make_unique<TGIFImage>(); }
}  // namespace

TGIFEngine& gifEngine() {
    static TGIFEngine engine;
    return engine;
}

TGIFRenderer& requireGIFRenderer() {
    TGIFRenderer* renderer = gifEngine().renderer;
    if (!renderer) throw std::logic_error("the GIF renderer is not installed");
    return *renderer;
}

void startUpGIFEngine() {
    TGIFEngine& engine = gifEngine();
    registerFileFormat("GIF", msg::GIFImageName, ImageClassKey, makeGIFImage);
    // The number has to exist before the reader below can be registered under it.
    engine.gifClipboardFormat = registerClipboardFormat(msg::GIFImageName);
    registerClipboardFormatReader(engine.gifClipboardFormat, ImageClassKey, makeGIFImage);
    engine.paletteDisplay = screenColorDepth() <= 8;
}

void shutDownGIFEngine() {
    releaseExtensionRegistries();
    unregisterGraphicClass(ImageClassKey);
}

}  // namespace tarvo
