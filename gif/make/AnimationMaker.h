#pragma once

#include <cstdint>
#include <vector>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TBitmap;
class TGIFImage;

struct TAnimationSettings {
    TColorReductionOptions reduction;
    std::uint16_t delay = 10;  // hundredths of a second each picture shows
    std::uint16_t loops = 0;   // the looping extension's count; 0 plays for ever
};

// Makes the image (cleared first) an animation of full-colour pictures of one size, in order: one palette
// for all of them as the global colour table, each frame at the top left with a graphic control holding
// the delay, and a looping extension on the first frame when there are several (one picture makes a
// still image, without delay). A frame with transparent
// pixels restores to background, so that they show what is behind the image rather than the frame before.
// Fails with "Image is empty" for no pictures and "Pictures of an animation must all have the same size".
// Reports "Converting..." per picture.
void makeAnimation(TGIFImage& image, const std::vector<const TBitmap*>& pictures, const TAnimationSettings& settings);

}  // namespace tarvo
