/*
 * Finds the text library at run time by name, resolves each function by symbol and keeps the
 * result in one file-wide record shared by the loading and unloading functions. The record is
 * filled only once everything has succeeded, so a failed attempt leaves it empty and the next call
 * starts afresh.
 */
#include "platform/ui/FontRenderer.h"

#include <string>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

// The run-time library of Debian's libsdl2-ttf-2.0-0, by its ABI name.
constexpr const char* LibraryName = "libSDL2_ttf-2.0.so.0";

struct LoadedRenderer {
    void* library = nullptr;
    TFontRenderer functions;
    decltype(&TTF_Quit) quit = nullptr;
};

LoadedRenderer loaded;

[[noreturn]] void cannotLoad(const std::string& reason) {
    throw EOutOfResources("Cannot load the font renderer: " + reason);
}

template <class TFunction>
void resolve(void* library, const char* name, TFunction& slot) {
    slot = reinterpret_cast<TFunction>(SDL_LoadFunction(library, name));
    if (!slot) cannotLoad(SDL_GetError());
}

}  // namespace

const TFontRenderer& fontRenderer() {
    if (loaded.library) return loaded.functions;
    void* library = SDL_LoadObject(LibraryName);
    if (!library) cannotLoad(SDL_GetError());
    // Each failure below throws, and this guard then lets the library go on the way out; it is
    // disarmed once the handle passes to the record.
    struct UnloadOnFailure {
        void* library;
        ~UnloadOnFailure() {
            if (library) SDL_UnloadObject(library);
        }
    } unloadOnFailure{library};
    decltype(&TTF_Init) init = nullptr;
    decltype(&TTF_Quit) quit = nullptr;
    TFontRenderer functions;
    resolve(library, "TTF_Init", init);
    resolve(library, "TTF_Quit", quit);
    resolve(library, "TTF_OpenFont", functions.openFont);
    resolve(library, "TTF_CloseFont", functions.closeFont);
    resolve(library, "TTF_SizeUTF8", functions.sizeUTF8);
    resolve(library, "TTF_RenderUTF8_Blended", functions.renderBlended);
    resolve(library, "TTF_RenderUTF8_Blended_Wrapped", functions.renderBlendedWrapped);
    if (init() != 0) cannotLoad(SDL_GetError());
    unloadOnFailure.library = nullptr;
    loaded = {library, functions, quit};
    return loaded.functions;
}

void unloadFontRenderer() {
    if (!loaded.library) return;
    // The library's own shutdown runs while its code is still mapped. Clearing the record then
    // empties the functions behind references handed out earlier.
    loaded.quit();
    SDL_UnloadObject(loaded.library);
    loaded = {};
}

}  // namespace tarvo
