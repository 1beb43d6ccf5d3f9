#pragma once

// Making a loaded image's file smaller while every frame the viewer composes stays the same, over any
// background. The frames are made again against what the viewer shows before each (FrameOptimizer), their
// colours laid out in tables (TableLayout); an image whose frames cannot be made again keeps them, and only
// its colour tables are optimised (ColorTables).

namespace tarvo {

class TGIFImage;

// Progress goes to the image's progress notification with "Optimizing...": starting at 0, running per
// frame, ending at 100 (0 when it fails).
void optimizeImage(TGIFImage& image);

}  // namespace tarvo
