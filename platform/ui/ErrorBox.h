#pragma once

#include <string>

#include "platform/ui/SdlHandles.h"

namespace tarvo {

// The error box: a small modal window captioned with the caption, an error icon, the text and one OK
// button, closed by OK (a click, Enter, Escape or Space) or by the window's close button. Returns when it
// has closed. The text also goes to the standard error stream, as "<caption>: <text>", so that what the
// program reported can be read without a screen. Without a running video system only that line appears.
void showErrorBox(const std::string& caption, const std::string& text);

// What the error box shows for a text (32-bit ARGB, its own size) and where its OK button lies. The first box
// loads the font renderer.
struct TErrorBoxPicture {
    sdl::SurfacePtr surface;
    SDL_Rect button{};
};
TErrorBoxPicture drawErrorBox(const std::string& text);

}  // namespace tarvo
