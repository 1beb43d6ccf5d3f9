#include "platform/ui/Display.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/core/Streams.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/SdlHandles.h"

namespace tarvo {

namespace {

// The one sans-serif font the platform relies on: Debian's fonts-dejavu-core.
constexpr const char* SansFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int UnknownPixelsPerInch = 96;

class SdlDisplay final : public TDisplay {
public:
    TSize desktopSize() const override {
        const int count = SDL_GetNumVideoDisplays();
        bool any = false;
        SDL_Rect box{};
        for (int index = 0; index < count; ++index) {
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(index, &bounds) != 0) continue;
            if (!any) {
                box = bounds;
                any = true;
            } else {
                SDL_UnionRect(&box, &bounds, &box);
            }
        }
        return {box.w, box.h};
    }

    int pixelsPerInch() const override {
        float vertical = 0.0f;
        if (SDL_GetDisplayDPI(0, nullptr, nullptr, &vertical) != 0 || !(vertical > 0.0f)) return UnknownPixelsPerInch;
        return static_cast<int>(std::lround(vertical));
    }

    // One line's height from the font file's vertical metrics, which is what the font renderer measures for the
    // scaling rule's "0": the renderer and its libraries are loaded only when an error box needs them.
    int textHeight(const TFont& font, const std::string& /*text*/) const override {
        TFileStream file(fontFileFor(font.name));
        return lineHeight(readFontVerticalMetrics(file), fontPixelSize(font));
    }
};

struct DisplaySlot {
    std::mutex mutex;
    std::shared_ptr<const TDisplay> replacement;
};

DisplaySlot& slot() {
    static DisplaySlot instance;
    return instance;
}

}  // namespace

const TDisplay& display() {
    static const SdlDisplay system;
    std::lock_guard lock(slot().mutex);
    if (slot().replacement) return *slot().replacement;
    return system;
}

void replaceDisplay(std::shared_ptr<const TDisplay> replacement) {
    std::lock_guard lock(slot().mutex);
    slot().replacement = std::move(replacement);
}

std::string fontFileFor(const std::string& /*fontName*/) { return SansFontFile; }

int fontPixelSize(const TFont& font) {
    // SDL_ttf sizes fonts in points at 72 dots per inch, which makes a point one pixel per em.
    return font.height < 0 ? -font.height : (font.height > 0 ? font.height : 11);
}

}  // namespace tarvo
