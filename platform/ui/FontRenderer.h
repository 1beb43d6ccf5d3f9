#pragma once

// SDL_ttf, loaded when a text is first drawn. Only the error box draws text: the main window shows none, and
// linking the font renderer would make every start-up load it with FreeType, HarfBuzz and GLib. Private to
// platform/ui; main thread only.

#include <SDL_ttf.h>

#include <memory>

namespace tarvo {

// The functions of SDL_ttf that the error box uses.
struct TFontRenderer {
    decltype(&TTF_OpenFont) openFont = nullptr;
    decltype(&TTF_CloseFont) closeFont = nullptr;
    decltype(&TTF_SizeUTF8) sizeUTF8 = nullptr;
    decltype(&TTF_RenderUTF8_Blended) renderBlended = nullptr;
    decltype(&TTF_RenderUTF8_Blended_Wrapped) renderBlendedWrapped = nullptr;
};

// Loads SDL_ttf and starts it the first time; raises EOutOfResources "Cannot load the font renderer: ..." when
// the library or one of its functions cannot be found, or it does not start.
const TFontRenderer& fontRenderer();
// Stops SDL_ttf and lets its library go, when it was loaded. The application calls it before the video system
// ends; a later fontRenderer() loads it again.
void unloadFontRenderer();

namespace sdl {
struct FontDeleter {
    void operator()(TTF_Font* font) const noexcept { fontRenderer().closeFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
}  // namespace sdl

}  // namespace tarvo
