#pragma once

#include <string_view>

namespace tarvo {

// The definition of the main window, app/Unit1.dfm as text, compiled in.
extern const std::string_view Form1Definition;

// Registers what the program carries as resources: the definition of TForm1 ("TFORM1"), the banner bitmap
// it names ("BANNER") and the icon ("MAINICON") of the program and its window.
void registerProgramResources();

}  // namespace tarvo
