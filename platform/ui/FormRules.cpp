#include "platform/ui/FormRules.h"

#include <cstdint>
#include <cstdlib>

namespace tarvo {

int mulDivRounded(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = std::llabs(c) / 2;
    // Round the magnitude, then put the sign back: halves go away from zero.
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

TPoint desktopCenterPosition(TSize desktop, TSize window) {
    // Integer division in C++ rounds toward zero, as the rule wants for negative differences too.
    const int left = (desktop.width - window.width) / 2;
    const int top = (desktop.height - window.height) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

TRect scaleBounds(const TRect& bounds, int measured, int designed) {
    return {mulDivRounded(bounds.left, measured, designed), mulDivRounded(bounds.top, measured, designed),
            mulDivRounded(bounds.right, measured, designed), mulDivRounded(bounds.bottom, measured, designed)};
}

int scaleFontHeight(int height, int pixelsPerInch, int designPixelsPerInch) {
    return mulDivRounded(height, pixelsPerInch, designPixelsPerInch);
}

std::string errorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) {
        return message + ".";
    }
    return message;
}

}  // namespace tarvo
