#include "platform/graphics/Screen.h"

#include <mutex>
#include <utility>

namespace tarvo {

namespace {

// What a headless process reports: a true-colour screen, so nothing is dithered for a palette display.
constexpr int HeadlessColorDepth = 32;

struct ScreenDepthSource {
    std::mutex mutex;
    std::function<int()> provider;
    int override = 0;  // 0: no override
};

ScreenDepthSource& screenDepthSource() {
    static ScreenDepthSource source;
    return source;
}

}  // namespace

int screenColorDepth() {
    auto& source = screenDepthSource();
    std::function<int()> provider;
    {
        std::lock_guard lock(source.mutex);
        if (source.override > 0) {
            return source.override;
        }
        provider = source.provider;
    }
    // Asked outside the lock: a provider may take its own locks (the display's).
    return provider ? provider() : HeadlessColorDepth;
}

void setScreenColorDepthProvider(std::function<int()> provider) {
    auto& source = screenDepthSource();
    std::lock_guard lock(source.mutex);
    source.provider = std::move(provider);
}

void overrideScreenColorDepth(int bitsPerPixel) {
    auto& source = screenDepthSource();
    std::lock_guard lock(source.mutex);
    source.override = bitsPerPixel > 0 ? bitsPerPixel : 0;
}

}  // namespace tarvo
