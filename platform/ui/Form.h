#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/graphics/Graphic.h"
#include "platform/graphics/SystemColors.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Display.h"
#include "platform/ui/IconFile.h"
#include "platform/ui/UiExceptions.h"

namespace tarvo {

class TApplication;
class TBitmap;
class TCanvas;
class TFormWindow;
struct TApplicationEvents;
struct TErrorBoxOwner;
struct TDefinitionObject;
struct TDefinitionProperty;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter };
enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

// The keys a form hears of by name in onKeyDown, apart from SDL's codes; every other key is kOther. Typed
// characters come separately, through onKeyPress.
enum class TKey { kOther, kEnter, kEscape, kSpace, kLeft, kRight, kUp, kDown, kHome, kEnd };
using TKeyHandler = std::function<void(TObject& sender, TKey key)>;
// A character typed in the form's window, as the keyboard layout makes it; only ASCII characters are told.
using TKeyPressHandler = std::function<void(TObject& sender, char character)>;

// Limits of the outer size; 0 is no limit.
struct TSizeConstraints {
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    friend bool operator==(const TSizeConstraints&, const TSizeConstraints&) = default;
};

// A top-level window built from a form definition, with image controls painted into a back buffer that
// the window presents. Construction sets the defaults; a derived form reads its definition in its
// constructor (readDefinition); the application then calls afterConstruction, which runs onCreate. The
// system window exists from createWindow (called by the application) and is shown by show().
//
// Sizes: the form's bounds are its outer size, frame and caption bar included, as the window manager
// draws them; the client area, where the controls are laid out, is smaller by the frame.
class TForm : public TObject {
public:
    explicit TForm(TApplication& owner);
    ~TForm() override;
    const char* className() const override { return "TForm"; }

    TApplication& application() const { return application_; }

    // --- properties of the definition
    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    // Outer bounds in desktop coordinates.
    const TRect& boundsRect() const { return bounds_; }
    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width(); }
    int height() const { return bounds_.height(); }
    // The outer size is clamped to the constraints, whoever asks for a change.
    void setBounds(int left, int top, int width, int height);
    const TSizeConstraints& constraints() const { return constraints_; }
    TColor color() const { return color_; }
    const TFont& font() const { return font_; }
    TPosition position() const { return position_; }
    TBorderStyle borderStyle() const { return borderStyle_; }
    unsigned borderIcons() const { return borderIcons_; }
    bool horzScrollBarVisible() const { return horzScrollBarVisible_; }
    bool vertScrollBarVisible() const { return vertScrollBarVisible_; }
    bool oldCreateOrder() const { return oldCreateOrder_; }
    int pixelsPerInch() const { return pixelsPerInch_; }
    int textHeight() const { return textHeight_; }
    const std::optional<TIconImage>& icon() const { return icon_; }
    TNotifyHandler onCreate;
    // Keys pressed while the form's window has the keyboard: first the key, then the character it types, if any.
    TKeyHandler onKeyDown;
    TKeyPressHandler onKeyPress;

    // --- controls, in creation order; the form owns them
    const std::vector<std::unique_ptr<TControl>>& controls() const { return controls_; }
    TControl* findControl(const std::string& name) const;

    // --- life
    // Runs onCreate; an error in it goes to the application's error handler and construction goes on.
    void afterConstruction();
    // Creates the system window (hidden), where its first showing will put it, and the back buffer; nothing
    // when it exists.
    void createWindow();
    bool hasWindow() const { return window_ != nullptr; }
    // The system window's id (SDL's), 0 while there is none.
    std::uint32_t windowId() const;
    // Makes the window visible in its state; the first time, the position rule places it.
    void show();
    void hide();
    bool visible() const { return visible_; }
    TWindowState windowState() const { return windowState_; }
    void setWindowState(TWindowState state);
    // Asks the window to close; the main form's closing terminates the application.
    void close();

    // --- painting
    // The client area's size: the outer size less the frame the window manager puts around it.
    int clientWidth() const;
    int clientHeight() const;
    // Sizes the form so that its client area is width x height, and keeps it so when the window manager's
    // frame arrives or changes: the outer size then grows by the frame instead of the client area giving way.
    void setClientSize(int width, int height);
    // Marks a part of the client area for repainting; requests merge until paintInvalid runs.
    void invalidateRect(const TRect& rect);
    void invalidate();
    bool paintPending() const { return hasInvalid_ || bufferDirty_; }
    // Repaints what is marked and presents it; false when there was nothing to do.
    bool paintInvalid();
    // The back buffer as last painted (32-bit, client size); none before the window exists.
    const TBitmap* backBuffer() const { return backBuffer_.get(); }

protected:
    // Binds the definition's components to the derived form's fields and its event names to handlers.
    struct TBindings {
        std::map<std::string, std::function<void(TControl&)>> fields;
        std::map<std::string, TNotifyHandler> methods;
    };
    template <class TControlClass>
    static std::function<void(TControl&)> field(TControlClass*& slot) {
        return [&slot](TControl& control) {
            slot = dynamic_cast<TControlClass*>(&control);
            if (!slot) throw EFormReadError("Invalid class for field " + control.name());
        };
    }
    // Reads the definition kept as the resource of that name, then applies the scaling rule. The top
    // object's class must be this form's class.
    void readDefinition(const std::string& resourceName, const TBindings& bindings);

private:
    friend class TFormWindow;
    friend struct TApplicationEvents;
    friend struct TErrorBoxOwner;

    void readProperty(const TDefinitionProperty& property, const TBindings& bindings);
    void readChild(const TDefinitionObject& child, const TBindings& bindings);
    void applyScaling(int designPixelsPerInch, int designTextHeight, const TFont& fontBefore);
    TSize clampedSize(int width, int height) const;
    // Where the position rule puts the outer corner when the form is first shown.
    TPoint placeByPositionRule() const;
    void clientSizeChanged();
    // The window manager's frame is known or has changed.
    void frameChanged();
    // The outer size that holds the kept client area inside the present frame.
    TSize outerSizeForClient(const TSize& client) const;

    TApplication& application_;
    std::string caption_;
    TRect bounds_{0, 0, 320, 240};
    TSizeConstraints constraints_;
    TColor color_ = clBtnFace;
    // Height 0: the system's default size.
    TFont font_{"MS Sans Serif", 0, clWindowText};
    TPosition position_ = TPosition::poDesigned;
    TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    bool horzScrollBarVisible_ = true;
    bool vertScrollBarVisible_ = true;
    bool oldCreateOrder_ = false;
    int pixelsPerInch_ = 96;
    int textHeight_ = 0;
    std::optional<TIconImage> icon_;
    TWindowState windowState_ = TWindowState::wsNormal;
    bool visible_ = false;
    bool positionPending_ = true;
    // The client size that setClientSize asked to keep, when it did.
    std::optional<TSize> keptClientSize_;

    TRect invalid_;
    bool hasInvalid_ = false;
    // The back buffer was drawn on outside paintInvalid (a painter drawing on the window's canvas).
    bool bufferDirty_ = false;
    bool insidePaint_ = false;

    std::vector<std::unique_ptr<TControl>> controls_;
    // The destructor frees the controls first: a picture that stops its animation may still draw on the
    // window canvas then.
    std::unique_ptr<TBitmap> backBuffer_;
    std::unique_ptr<TCanvas> windowCanvas_;
    std::unique_ptr<TFormWindow> window_;
};

}  // namespace tarvo
