/*
 * Ties the engine's start-up and shutdown to one object's lifetime, with a flag that refuses a
 * second.
 */
#include "gif/session/EngineSession.h"

#include <stdexcept>

#include "gif/Engine.h"
#include "gif/make/PictureImport.h"
#include "gif/render/Renderer.h"

namespace tarvo {

namespace {
bool sessionLives = false;
}  // namespace

TGIFEngineSession::TGIFEngineSession() {
    if (sessionLives) throw std::logic_error("a GIF engine session is already set up");
    startUpGIFEngine();
    installGIFRenderer();
    installGIFPictureImporter();
    // Set only after every step succeeds, since a constructor that throws gets no destructor call
    // to clear it.
    sessionLives = true;
}

TGIFEngineSession::~TGIFEngineSession() {
    TGIFEngine& engine = gifEngine();
    engine.importer = nullptr;
    engine.renderer = nullptr;
    shutDownGIFEngine();
    sessionLives = false;
}

}  // namespace tarvo
