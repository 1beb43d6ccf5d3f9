#pragma once

#include "platform/graphics/Types.h"

namespace tarvo {

// System colours: TColor values with the top byte 0xFF name a colour of the desktop's scheme instead of
// an RGB value; colorToRGB resolves them. This platform has one fixed scheme.
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;

// The RGB value of a colour: itself when it is one, the scheme's colour for a system colour (black for an
// unknown one).
TColor colorToRGB(TColor color);

}  // namespace tarvo
