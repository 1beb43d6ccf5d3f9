#pragma once

// What the user-interface tests share: SDL's dummy video driver (no display needed), a display with fixed
// metrics, an error box that records instead of showing, and whether the font renderer has been loaded.

#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Display.h"

namespace tarvo::testing {

// A display with the metrics a test chooses; it records the fonts it was asked to measure.
class FakeDisplay final : public TDisplay {
public:
    TSize desktop{1920, 1080};
    int dotsPerInch = 96;
    int heightOfText = 13;
    mutable std::vector<TFont> measuredFonts;

    TSize desktopSize() const override { return desktop; }
    int pixelsPerInch() const override { return dotsPerInch; }
    int textHeight(const TFont& font, const std::string& /*text*/) const override {
        measuredFonts.push_back(font);
        return heightOfText;
    }
};

// Whether SDL_ttf is in the process: the font renderer is loaded only for an error box's text.
inline bool fontRendererLoaded() {
    void* library = dlopen("libSDL2_ttf-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
}

// Puts a fake display in place for the life of the object.
class ScopedDisplay {
public:
    explicit ScopedDisplay(std::shared_ptr<FakeDisplay> fake) : fake_(std::move(fake)) { replaceDisplay(fake_); }
    ~ScopedDisplay() { replaceDisplay(nullptr); }
    ScopedDisplay(const ScopedDisplay&) = delete;
    ScopedDisplay& operator=(const ScopedDisplay&) = delete;
    FakeDisplay& operator*() const { return *fake_; }
    FakeDisplay* operator->() const { return fake_.get(); }

private:
    std::shared_ptr<FakeDisplay> fake_;
};

struct ShownBox {
    std::string caption;
    std::string text;
    friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// Routes the application's error boxes into a list.
inline std::shared_ptr<std::vector<ShownBox>> recordErrorBoxes(TApplication& application) {
    auto boxes = std::make_shared<std::vector<ShownBox>>();
    application.errorBoxPresenter = [boxes](const std::string& caption, const std::string& text) {
        boxes->push_back({caption, text});
    };
    return boxes;
}

}  // namespace tarvo::testing
