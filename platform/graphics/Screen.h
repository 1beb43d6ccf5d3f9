#pragma once

#include <functional>

namespace tarvo {

// The screen's colour depth, bits per pixel times colour planes. The UI layer provides it from the
// display; without a display it is 32. Tests may set a fixed value (0 removes the override).
int screenColorDepth();
void setScreenColorDepthProvider(std::function<int()> provider);
void overrideScreenColorDepth(int bitsPerPixel);

}  // namespace tarvo
