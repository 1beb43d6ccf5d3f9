#pragma once

namespace tarvo {

// Hands the model (gif/) the drawing code of this folder. The program, tools and tests call it once at
// start-up, after startUpGIFEngine.
void installGIFRenderer();

}  // namespace tarvo
