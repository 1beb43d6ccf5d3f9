#pragma once

// Optimising an image whose frames its maker can make again (TAnimationMaker, from its clip), in two steps,
// so that its frames are never held twice: a clip of many large frames would otherwise peak at twice them.

namespace tarvo {

class TGIFImage;

// optimizeImage's first step: the frames made again, put in place when that makes the file smaller. The
// played frames after frame 0 let go of their pixels as the optimiser reads them for the last time, so false
// (the frames made again were not kept) leaves them without pixels: the caller then makes them again and calls
// optimizeTables. Reports "Optimizing..." as optimizeImage does.
bool optimizeFramesLettingGo(TGIFImage& image);

// optimizeImage's other step: the tables of frames left as they were optimised, unless the file would grow.
void optimizeTables(TGIFImage& image);

}  // namespace tarvo
