#include "gif/GIFImage.h"

namespace tarvo {

TGIFHeader::TGIFHeader(TGIFImage* image) : TGIFItem(image), colorMap_(*this) { clear(); }

void TGIFHeader::clear() {
    colorMap_.clear();
    clearScreenDescriptor();
}

void TGIFHeader::clearScreenDescriptor() {
    screenWidth = 0;
    screenHeight = 0;
    screenFlags = 0;
    backgroundIndex = 0;
    aspectRatio = 0;
}

std::uint8_t TGIFHeader::computeScreenFlags() const {
    const int bits = bitsPerPixel();
    if (bits == 0) return 0;
    // Table present, colour resolution and size exponent from the table's depth, and its sort flag.
    auto flags = static_cast<std::uint8_t>(ScreenGlobalTable | ((bits - 1) << 4) | (bits - 1));
    if (colorMap_.sorted()) flags |= ScreenSorted;
    return flags;
}

int TGIFHeader::requiredVersion() const { return (colorMap_.sorted() || aspectRatio != 0) ? gv89a : gv87a; }

}  // namespace tarvo
