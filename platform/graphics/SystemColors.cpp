/*
 * Turns any TColor into plain RGB, through a fixed table for system colours.
 */
#include "platform/graphics/SystemColors.h"

namespace tarvo {

TColor colorToRGB(TColor color) {
    // Other top bytes are simply dropped: 0x02123456 becomes 0x00123456.
    if ((color & 0xFF000000) != 0xFF000000) return color & 0x00FFFFFF;
    switch (color) {
        case clWindow: return rgb(255, 255, 255);
        case clWindowText: return rgb(0, 0, 0);
        case clBtnFace: return rgb(240, 240, 240);
        default: return rgb(0, 0, 0);
    }
}

}  // namespace tarvo
