/*
 * Reports an error on stderr and, when an application and the video system are up, also in a modal
 * window. The whole box is drawn once into a surface, whose size fixes the window's and whose
 * button rectangle later serves the mouse test. Showing or repainting the window only copies that
 * surface. The application's modal loop passes events to the box, which records them in flags;
 * closed_ is the one that tells the loop to end.
 */
#include "platform/ui/ErrorBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Application.h"
#include "platform/ui/Display.h"
#include "platform/ui/FontRenderer.h"
#include "platform/ui/FormWindow.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/SdlHandles.h"

namespace tarvo {

namespace {

constexpr int Margin = 12;
constexpr int IconSize = 32;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 23;
constexpr int MaxTextWidth = 520;
// Handed to the font renderer as the size; SDL_ttf counts in points at 72 dots per inch, so this
// is also the pixels per em.
constexpr int FontPixels = 12;

constexpr SDL_Color TextColor{0, 0, 0, 255};
constexpr Uint32 Face = 0xFFF0F0F0;  // clBtnFace, as ARGB
constexpr Uint32 ButtonFace = 0xFFE1E1E1;
constexpr Uint32 ButtonBorder = 0xFF0078D7;
constexpr Uint32 IconRed = 0xFFE81123;
constexpr Uint32 White = 0xFFFFFFFF;

// Writes one ARGB pixel, blended by coverage (0..1) over what is there.
void blend(SDL_Surface& surface, int x, int y, Uint32 color, double coverage) {
    if (x < 0 || y < 0 || x >= surface.w || y >= surface.h || coverage <= 0.0) return;
    // The pitch counts bytes, so the row is found on a byte pointer and the column on a pixel
    // pointer. The surface must have 32-bit ARGB pixels.
    auto* pixel = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) + y * surface.pitch) + x;
    const double a = std::min(1.0, coverage);
    // Mixes one colour channel and leaves it at its own bit position. White at coverage 0.5 over a
    // channel value of 17 gives 136.
    const auto mix = [a](Uint32 from, Uint32 to, int shift) {
        const double value = ((from >> shift) & 0xFF) * (1.0 - a) + ((to >> shift) & 0xFF) * a;
        return static_cast<Uint32>(std::lround(value)) << shift;
    };
    *pixel = 0xFF000000u | mix(*pixel, color, 16) | mix(*pixel, color, 8) | mix(*pixel, color, 0);
}

// The error icon: a red disc with a white cross, smoothed at the edges by measuring each pixel's distance.
void drawErrorIcon(SDL_Surface& surface, int left, int top) {
    const double centre = IconSize / 2.0;
    const double radius = IconSize / 2.0 - 0.5;
    const double arm = radius * 0.45;
    const double thickness = 1.6;
    for (int y = 0; y < IconSize; ++y) {
        for (int x = 0; x < IconSize; ++x) {
            const double px = x + 0.5 - centre;
            const double py = y + 0.5 - centre;
            const double distance = std::sqrt(px * px + py * py);
            // Coverage falls from 1 to 0 across one pixel at the rim: with radius 15.5 it is 1 up
            // to distance 15, 0.5 at 15.5 and 0 from 16 on.
            blend(surface, left + x, top + y, IconRed, radius + 0.5 - distance);
            // Distance to the two diagonals, within the arms' reach.
            if (std::abs(px) <= arm + 0.5 && std::abs(py) <= arm + 0.5) {
                // A point's distance to a diagonal is |px - py| or |px + py| over the square root
                // of 2; the nearer diagonal counts. At (0.5, 2.5) that is about 1.41, which gives
                // the white a coverage of about 0.69 over the red already there.
                const double diagonal = std::min(std::abs(px - py), std::abs(px + py)) / std::sqrt(2.0);
                blend(surface, left + x, top + y, White, thickness + 0.5 - diagonal);
            }
        }
    }
}

void fill(SDL_Surface& surface, int x, int y, int width, int height, Uint32 color) {
    const SDL_Rect rect{x, y, width, height};
    SDL_FillRect(&surface, &rect, color);
}

}  // namespace

// Lays out and draws the complete box. The button rectangle it returns is in the picture's own
// coordinates. A missing font or surface raises; font, text and label are released on each way
// out.
TErrorBoxPicture drawErrorBox(const std::string& text) {
    // The font renderer is loaded here, by the first box; the program's window never needs it.
    const TFontRenderer& fonts = fontRenderer();
    sdl::FontPtr font(fonts.openFont(fontFileFor("").c_str(), FontPixels));
    if (!font) sdl::raiseSdlError("Cannot open the error box's font");

    // The layout: the icon and the text side by side, the button below on the right.
    int naturalWidth = 0;
    int lineHeight = 0;
    fonts.sizeUTF8(font.get(), text.c_str(), &naturalWidth, &lineHeight);
    sdl::SurfacePtr textPicture;
    // Text up to MaxTextWidth keeps its natural width on one line, and wider text is wrapped to
    // that limit. Empty text gets no picture, so its width counts as 0 and its height as one line.
    if (naturalWidth <= MaxTextWidth) {
        if (!text.empty()) textPicture.reset(fonts.renderBlended(font.get(), text.c_str(), TextColor));
    } else {
        textPicture.reset(fonts.renderBlendedWrapped(font.get(), text.c_str(), TextColor, MaxTextWidth));
    }
    const int textWidth = textPicture ? textPicture->w : 0;
    const int textHeight = textPicture ? textPicture->h : lineHeight;
    // The second value is a minimum of 199 pixels that leaves room around the button. Text 200
    // wide gives 280, while text 60 wide would give 140 and so gets 199.
    const int width = std::max(Margin + IconSize + Margin + textWidth + 2 * Margin, 2 * Margin + ButtonWidth + 100);
    const int contentHeight = std::max(IconSize, textHeight);
    // With one line of text the icon sets the content height, so the box is 12 + 32 + 12 + 23 + 12
    // = 91 high. At width 199 the button then starts at (112, 56).
    const int height = Margin + contentHeight + Margin + ButtonHeight + Margin;
    // clang-format off
    TErrorBoxPicture picture{sdl::SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32,
                                                                            SDL_PIXELFORMAT_ARGB8888)),
                             {width - Margin - ButtonWidth, height - Margin - ButtonHeight, ButtonWidth, ButtonHeight}};
    // clang-format on
    if (!picture.surface) sdl::raiseSdlError("Cannot draw the error box");

    SDL_Surface& surface = *picture.surface;
    // Drawn from back to front: the icon's edges and the text blend with what is already there, so
    // the background has to come first.
    fill(surface, 0, 0, width, height, Face);
    drawErrorIcon(surface, Margin, Margin);
    if (textPicture) {
        // Text lower than the icon is centred beside it: 14 pixels high, it starts at 12 + (32 -
        // 14) / 2 = 21. Taller text starts at the margin, and the icon stays at the top.
        SDL_Rect place{Margin + IconSize + Margin, Margin + (contentHeight - textHeight) / 2, textPicture->w,
                       textPicture->h};
        SDL_BlitSurface(textPicture.get(), nullptr, &surface, &place);
    }
    // The one button, with the focus border of the default button.
    const SDL_Rect& b = picture.button;
    fill(surface, b.x, b.y, b.w, b.h, ButtonBorder);
    // Leaves two pixels of the border colour showing on each side.
    fill(surface, b.x + 2, b.y + 2, b.w - 4, b.h - 4, ButtonFace);
    sdl::SurfacePtr label(fonts.renderBlended(font.get(), "OK", TextColor));
    if (label) {
        SDL_Rect place{b.x + (b.w - label->w) / 2, b.y + (b.h - label->h) / 2, label->w, label->h};
        SDL_BlitSurface(label.get(), nullptr, &surface, &place);
    }
    // Opaque: the picture replaces what the window shows rather than blending over it.
    SDL_SetSurfaceBlendMode(picture.surface.get(), SDL_BLENDMODE_NONE);
    return picture;
}

namespace {

// The modal window around the picture. The constructor does all the set-up and shows the window
// last; if a step raises, the members already built release the picture and the window.
class TErrorBox final : public TModalWindow {
public:
    TErrorBox(const std::string& caption, const std::string& text) : picture_(drawErrorBox(text)) {
        const int width = picture_.surface->w;
        const int height = picture_.surface->h;
        SDL_Window* owner = nullptr;
        // Only a main form that is visible and has a system window can own the box; otherwise the
        // box stands alone on the first display.
        if (TApplication* application = TApplication::instance(); application && application->mainForm()) {
            TForm* main = application->mainForm();
            if (main->hasWindow() && main->visible()) owner = ownerWindow(*main);
        }
        // SDL answers a negative index on failure, which becomes display 0.
        const int displayIndex = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
        // Created hidden, so that class, buttons, size limits, icon and owner are in place before
        // the window appears.
        window_.reset(SDL_CreateWindow(caption.c_str(), static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex)),
                                       static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex)), width, height,
                                       SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR));
        if (!window_) sdl::raiseSdlError("Cannot create the error box");
        sdl::setWindowClass(window_.get(), caption);
        sdl::setCaptionButtons(window_.get(), false, false);
        // Equal limits keep the window at the picture's size, since the picture is never laid out
        // again.
        SDL_SetWindowMinimumSize(window_.get(), width, height);
        SDL_SetWindowMaximumSize(window_.get(), width, height);
        if (TApplication* application = TApplication::instance(); application && application->icon()) {
            const auto& icon = *application->icon();
            // This surface borrows the icon's pixels, with rows of width * 4 bytes, and does not
            // copy them. SDL_SetWindowIcon makes its own copy, so the surface may go at the end of
            // the block.
            sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.argb.data()),
                                                                       icon.width, icon.height, 32, icon.width * 4,
                                                                       SDL_PIXELFORMAT_ARGB8888));
            if (surface) SDL_SetWindowIcon(window_.get(), surface.get());
        }
        if (owner) SDL_SetWindowModalFor(window_.get(), owner);
        present();
        SDL_ShowWindow(window_.get());
        SDL_RaiseWindow(window_.get());
    }

    std::uint32_t windowId() const override { return SDL_GetWindowID(window_.get()); }
    bool closed() const override { return closed_; }

    void handleEvent(const SDL_Event& event) override {
        switch (event.type) {
            case SDL_KEYDOWN:
                switch (event.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_ESCAPE:
                    case SDLK_SPACE: closed_ = true; break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // A click needs both halves on the button: a left press there arms it, and only a
                // left release there closes the box. Releasing elsewhere disarms it, so the user
                // can still back out by dragging away.
                pressed_ = event.button.button == SDL_BUTTON_LEFT && onButton(event.button.x, event.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (pressed_ && event.button.button == SDL_BUTTON_LEFT && onButton(event.button.x, event.button.y)) {
                    closed_ = true;
                }
                pressed_ = false;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                // Only noted here; paintIfNeeded does the copying, so several exposures before it
                // runs cost one copy.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED) exposed_ = true;
                // Focus can be given only once the window is on the screen.
                if (event.window.event == SDL_WINDOWEVENT_SHOWN) SDL_SetWindowInputFocus(window_.get());
                break;
            default: break;
        }
    }

    void paintIfNeeded() override {
        if (!exposed_) return;
        exposed_ = false;
        present();
    }

private:
    static SDL_Window* ownerWindow(TForm& form);

    bool onButton(int x, int y) const {
        // The picture is copied unscaled to the window's origin, so mouse positions can be
        // compared with its button directly. The right and bottom edges are outside: a button at
        // 112 and 75 wide takes 112 to 186.
        const SDL_Point point{x, y};
        return SDL_PointInRect(&point, &picture_.button) == SDL_TRUE;
    }

    void present() {
        // Asked for anew at each copy, because SDL may replace a window's surface; SDL owns it, so
        // it is not freed here.
        SDL_Surface* window = SDL_GetWindowSurface(window_.get());
        if (!window || SDL_BlitSurface(picture_.surface.get(), nullptr, window, nullptr) != 0 ||
            SDL_UpdateWindowSurface(window_.get()) != 0) {
            sdl::raiseSdlError("Cannot show the error box");
        }
    }

    TErrorBoxPicture picture_;
    sdl::WindowPtr window_;
    bool closed_ = false;
    bool pressed_ = false;
    bool exposed_ = false;
};

}  // namespace

// The form's SDL window, for the box's owner; TFormWindow is the form's friend, the box reaches it here.
struct TErrorBoxOwner {
    // Null when the form has no system window, which callers must check.
    static SDL_Window* of(TForm& form) { return form.window_ ? form.window_->sdlWindow() : nullptr; }
};

SDL_Window* TErrorBox::ownerWindow(TForm& form) { return TErrorBoxOwner::of(form); }

// Writes the report to stderr first and flushes it, so it is out even if the box fails. Returns
// only after the box has closed, or at once when there is no application or video system.
void showErrorBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    TApplication* application = TApplication::instance();
    if (!application || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    try {
        // The box lives only inside the try block, so its window is gone before the main window is
        // raised below.
        TErrorBox box(caption, text);
        application->runModal(box);
    } catch (const std::exception& failure) {
        // The report above stands; the box is not worth another error box.
        std::fprintf(stderr, "%s: the error box could not be shown: %s\n", caption.c_str(), failure.what());
        return;
    }
    // Give the focus back to the main window.
    if (TForm* main = application->mainForm(); main && main->visible()) {
        if (SDL_Window* window = TErrorBoxOwner::of(*main)) SDL_RaiseWindow(window);
    }
}

}  // namespace tarvo
