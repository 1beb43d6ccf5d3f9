/*
 * Builds a form from its text definition and keeps its outer bounds, its window and its painted
 * picture in step. Reading fills the fields and creates the controls, then scales those controls
 * to the measured text height; the window, back buffer and canvas come later, on creation or first
 * showing. Size changes go through the bounds to the back buffer and the window, and end by
 * marking the form invalid. Painting gathers invalid areas into one rectangle, draws the
 * background and the controls into the back buffer, and presents the result through the window.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/FormDefinition.h"
#include "platform/ui/FormWindow.h"
#include "platform/ui/ModuleResources.h"

namespace tarvo {

namespace {

// The text whose height the scaling rule measures.
constexpr const char* MeasuredText = "0";

[[noreturn]] void invalidValue(const TDefinitionProperty& property) {
    throw EFormReadError("Invalid property value for " + property.name + " (line " + std::to_string(property.line) +
                         ")");
}

// A value of another kind is refused, never converted: an identifier or a string here raises the
// error that names the property and its line.
int integerOf(const TDefinitionProperty& property) {
    if (property.value.kind != TDefinitionValue::Kind::Integer) invalidValue(property);
    return static_cast<int>(property.value.integer);
}

// The reference points into the property, so it lasts only as long as the parsed definition does.
const std::string& stringOf(const TDefinitionProperty& property) {
    if (property.value.kind != TDefinitionValue::Kind::String) invalidValue(property);
    return property.value.text;
}

bool booleanOf(const TDefinitionProperty& property) {
    if (property.value.kind == TDefinitionValue::Kind::Identifier) {
        if (property.value.text == "True") return true;
        if (property.value.text == "False") return false;
    }
    invalidValue(property);
}

// A colour: a number, or the name of a system colour or of a plain one.
TColor colorOf(const TDefinitionProperty& property) {
    if (property.value.kind == TDefinitionValue::Kind::Integer) return static_cast<TColor>(property.value.integer);
    if (property.value.kind == TDefinitionValue::Kind::Identifier) {
        static const std::map<std::string, TColor> names{{"clBtnFace", clBtnFace},
                                                         {"clWindow", clWindow},
                                                         {"clWindowText", clWindowText},
                                                         {"clBlack", rgb(0, 0, 0)},
                                                         {"clWhite", rgb(255, 255, 255)}};
        if (const auto found = names.find(property.value.text); found != names.end()) return found->second;
    }
    invalidValue(property);
}

template <class TEnum>
TEnum enumOf(const TDefinitionProperty& property, const std::map<std::string, TEnum>& names) {
    if (property.value.kind == TDefinitionValue::Kind::Identifier) {
        if (const auto found = names.find(property.value.text); found != names.end()) return found->second;
    }
    invalidValue(property);
}

using ControlFactory = std::unique_ptr<TControl> (*)(TForm&);
// The classes a definition may use for its children. A class without an entry here makes readChild
// fail, so a new kind of control needs its factory added.
const std::map<std::string, ControlFactory>& controlClasses() {
    static const std::map<std::string, ControlFactory> classes{
        {"TImage", [](TForm& parent) -> std::unique_ptr<TControl> { return std::make_unique<TImage>(parent); }}};
    return classes;
}

// Rectangles that do not meet give one whose right lies left of its left, or whose bottom lies
// above its top: spans 0 to 10 and 20 to 30 give left 20, right 10. Callers therefore test isEmpty
// before they use the result.
TRect intersection(const TRect& a, const TRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

}  // namespace

// The resolution starts as the screen's, so a definition that gives no PixelsPerInch counts as
// designed for this screen and its font height is not rescaled.
TForm::TForm(TApplication& owner) : application_(owner), pixelsPerInch_(display().pixelsPerInch()) {}

TForm::~TForm() {
    // Controls first: an animation that stops may still paint on the window's canvas while it goes.
    controls_.clear();
    // The window goes before the canvas, and the canvas before the bitmap it was made on.
    window_.reset();
    windowCanvas_.reset();
    backBuffer_.reset();
}

void TForm::setCaption(std::string caption) {
    caption_ = std::move(caption);
    if (window_) window_->setCaption(caption_);
}

// A maximum of 0 or less means no limit. The minimum is applied last and so wins a conflict: with
// a maximum of 300 and a minimum of 400, a width of 500 becomes 300 and then 400.
TSize TForm::clampedSize(int width, int height) const {
    if (constraints_.maxWidth > 0) width = std::min(width, constraints_.maxWidth);
    if (constraints_.maxHeight > 0) height = std::min(height, constraints_.maxHeight);
    width = std::max(width, constraints_.minWidth);
    height = std::max(height, constraints_.minHeight);
    return {width, height};
}

// Takes the outer size, frame included. The new bounds are stored before the window is told,
// because clientSizeChanged works out the client area from them; without a window they simply wait
// for createWindow.
void TForm::setBounds(int left, int top, int width, int height) {
    const TSize size = clampedSize(width, height);
    const bool resized = size.width != bounds_.width() || size.height != bounds_.height();
    const bool moved = left != bounds_.left || top != bounds_.top;
    bounds_ = {left, top, left + size.width, top + size.height};
    if (!window_) return;
    if (resized) clientSizeChanged();
    if (moved) window_->moveOuterTo(left, top);
}

// Names are compared exactly, the first match in definition order wins, and null means there is
// none. The form keeps ownership of the control.
TControl* TForm::findControl(const std::string& name) const {
    for (const auto& control : controls_) {
        if (control->name() == name) return control.get();
    }
    return nullptr;
}

void TForm::readDefinition(const std::string& resourceName, const TBindings& bindings) {
    const auto bytes = findResource(resourceName);
    const TDefinitionObject definition =
        parseFormDefinition(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Checked before the first property is applied, so a definition for another class leaves the
    // form as it was.
    if (definition.className != className()) {
        throw EFormReadError("The definition " + resourceName + " is of class " + definition.className + ", not " +
                             className());
    }
    // Kept so that applyScaling can tell whether the definition changed the font height. The text
    // height is zeroed for a similar reason: if the definition gives none, it stays 0 and
    // applyScaling does nothing.
    const TFont fontBefore = font_;
    textHeight_ = 0;
    for (const auto& property : definition.properties) readProperty(property, bindings);
    for (const auto& child : definition.children) readChild(child, bindings);
    applyScaling(pixelsPerInch_, textHeight_, fontBefore);
}

void TForm::readProperty(const TDefinitionProperty& property, const TBindings& bindings) {
    const std::string& name = property.name;
    if (name == "Left") {
        // Moving an edge keeps the size, so position and size may come in either order. From left
        // 0 and right 300, a Left of 50 gives 50 and 350, still 300 wide.
        bounds_ = {integerOf(property), bounds_.top, integerOf(property) + bounds_.width(), bounds_.bottom};
    } else if (name == "Top") {
        bounds_ = {bounds_.left, integerOf(property), bounds_.right, integerOf(property) + bounds_.height()};
    } else if (name == "Width") {
        bounds_.right = bounds_.left + integerOf(property);
    } else if (name == "Height") {
        bounds_.bottom = bounds_.top + integerOf(property);
    } else if (name == "Caption") {
        caption_ = stringOf(property);
    } else if (name == "Color") {
        color_ = colorOf(property);
    } else if (name == "HorzScrollBar.Visible") {
        horzScrollBarVisible_ = booleanOf(property);
    } else if (name == "VertScrollBar.Visible") {
        vertScrollBarVisible_ = booleanOf(property);
    } else if (name == "BorderIcons") {
        if (property.value.kind != TDefinitionValue::Kind::Set) invalidValue(property);
        static const std::map<std::string, unsigned> icons{
            {"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}};
        // Gathered in a local first, so an unknown member raises the error with the form's icons
        // unchanged. The finished set replaces the former one, and an empty set clears them all.
        unsigned set = 0;
        for (const auto& member : property.value.set) {
            const auto found = icons.find(member);
            if (found == icons.end()) invalidValue(property);
            set |= found->second;
        }
        borderIcons_ = set;
    } else if (name == "BorderStyle") {
        borderStyle_ = enumOf<TBorderStyle>(property, {{"bsNone", TBorderStyle::bsNone},
                                                       {"bsSingle", TBorderStyle::bsSingle},
                                                       {"bsSizeable", TBorderStyle::bsSizeable},
                                                       {"bsDialog", TBorderStyle::bsDialog}});
    } else if (name == "Constraints.MinWidth") {
        constraints_.minWidth = integerOf(property);
    } else if (name == "Constraints.MaxWidth") {
        constraints_.maxWidth = integerOf(property);
    } else if (name == "Constraints.MinHeight") {
        constraints_.minHeight = integerOf(property);
    } else if (name == "Constraints.MaxHeight") {
        constraints_.maxHeight = integerOf(property);
    } else if (name == "Font.Charset") {
        // One character set serves every text here; the value is checked, not used.
        if (property.value.kind != TDefinitionValue::Kind::Integer &&
            property.value.kind != TDefinitionValue::Kind::Identifier) {
            invalidValue(property);
        }
    } else if (name == "Font.Color") {
        font_.color = colorOf(property);
    } else if (name == "Font.Height") {
        font_.height = integerOf(property);
    } else if (name == "Font.Name") {
        font_.name = stringOf(property);
    } else if (name == "Font.Style") {
        // The window shows no text of its own: a style could change nothing but the measurement, and the
        // definition sets none.
        if (property.value.kind != TDefinitionValue::Kind::Set || !property.value.set.empty()) invalidValue(property);
    } else if (name == "Icon.Resource") {
        icon_ = readIconFile(findResource(stringOf(property)));
    } else if (name == "OldCreateOrder") {
        oldCreateOrder_ = booleanOf(property);
    } else if (name == "Position") {
        position_ = enumOf<TPosition>(property, {{"poDesigned", TPosition::poDesigned},
                                                 {"poDefault", TPosition::poDefault},
                                                 {"poScreenCenter", TPosition::poScreenCenter},
                                                 {"poDesktopCenter", TPosition::poDesktopCenter}});
    } else if (name == "OnCreate") {
        if (property.value.kind != TDefinitionValue::Kind::Identifier) invalidValue(property);
        // The definition holds only the handler's name; the function comes from the bindings the
        // caller passed. It is stored here and first run by afterConstruction, when reading is
        // over.
        const auto found = bindings.methods.find(property.value.text);
        if (found == bindings.methods.end()) {
            throw EFormReadError("Method " + property.value.text + " of " + className() + " does not exist");
        }
        onCreate = found->second;
    } else if (name == "PixelsPerInch") {
        pixelsPerInch_ = integerOf(property);
    } else if (name == "TextHeight") {
        textHeight_ = integerOf(property);
    } else {
        throw EFormReadError("Error reading " + std::string(className()) + "." + name + ": Property " + name +
                             " does not exist");
    }
}

// The control is complete before anyone else sees it: a property it does not know raises the error
// while the control is still local, and it is destroyed without having been bound or listed.
void TForm::readChild(const TDefinitionObject& child, const TBindings& bindings) {
    const auto& classes = controlClasses();
    const auto factory = classes.find(child.className);
    if (factory == classes.end()) throw EFormReadError("Class " + child.className + " not found");
    std::unique_ptr<TControl> control = factory->second(*this);
    control->setName(child.name);
    for (const auto& property : child.properties) {
        if (!control->readProperty(property)) {
            throw EFormReadError("Error reading " + child.name + "." + property.name + ": Property " + property.name +
                                 " does not exist");
        }
    }
    // The bound field gets a reference to the control itself, which stays valid when the owning
    // pointer moves into the list. A child without a binding is still kept and can be found by
    // name.
    if (const auto field = bindings.fields.find(child.name); field != bindings.fields.end()) field->second(*control);
    controls_.push_back(std::move(control));
}

// Works in two steps: the font height follows the screen's resolution, then the controls follow
// the ratio of the text height measured in that font to the designed one. With a designed height
// of 13 and a measured 16, each control's bounds are scaled with 16 and 13. A missing or negative
// design value skips both steps.
void TForm::applyScaling(int designPixelsPerInch, int designTextHeight, const TFont& fontBefore) {
    if (designPixelsPerInch <= 0 || designTextHeight <= 0) return;
    const int screenPixelsPerInch = display().pixelsPerInch();
    // A height equal to the one before reading was not set for the design resolution, so it is
    // left alone.
    if (font_.height != fontBefore.height && screenPixelsPerInch != designPixelsPerInch) {
        font_.height = scaleFontHeight(font_.height, screenPixelsPerInch, designPixelsPerInch);
    }
    pixelsPerInch_ = screenPixelsPerInch;
    const int measured = display().textHeight(font_, MeasuredText);
    if (measured == designTextHeight) return;
    // The form's own size and constraints stay; the controls and the pictures' places follow the text.
    for (const auto& control : controls_) {
        control->setBounds(scaleBounds(control->boundsRect(), measured, designTextHeight));
    }
    textHeight_ = measured;
}

// An exception from the handler goes to the application's handler instead of reaching the caller,
// so the form stays usable.
void TForm::afterConstruction() {
    if (!onCreate) return;
    try {
        onCreate(*this);
    } catch (...) {
        application_.handleException(std::current_exception());
    }
}

void TForm::createWindow() {
    if (window_) return;
    // Reading writes the bounds directly, past setBounds, so the constraints are applied to them
    // here.
    bounds_ = {bounds_.left, bounds_.top, bounds_.left + clampedSize(width(), height()).width,
               bounds_.top + clampedSize(width(), height()).height};
    // The canvas needs the bitmap, and the closing clientSizeChanged needs both the bitmap and the
    // window's borders; hence this order.
    backBuffer_ = std::make_unique<TBitmap>();
    backBuffer_->setPixelFormat(TPixelFormat::pf32bit);
    windowCanvas_ = std::make_unique<TCanvas>(*backBuffer_, TCanvasKind::ckWindow);
    windowCanvas_->onChange = [this](TObject&) {
        // Drawing by anyone but paintInvalid (a painter that paints the window directly) is presented at
        // the next idle turn.
        if (!insidePaint_) bufferDirty_ = true;
    };
    // Made where its first showing will put it: SDL waits on the window manager for every move it asks for.
    window_ = std::make_unique<TFormWindow>(*this, positionPending_ ? placeByPositionRule() : TPoint{left(), top()});
    // The form's own icon takes precedence over the application's.
    if (icon_) {
        window_->setIcon(*icon_);
    } else if (application_.icon()) {
        window_->setIcon(*application_.icon());
    }
    clientSizeChanged();
}

std::uint32_t TForm::windowId() const { return window_ ? window_->id() : 0; }

// Until there is a window no borders are known, and the outer size stands for the client size. A
// frame wider than the form gives 0, not a negative size.
int TForm::clientWidth() const {
    return window_ ? std::max(0, width() - window_->borderLeft() - window_->borderRight()) : width();
}

int TForm::clientHeight() const {
    return window_ ? std::max(0, height() - window_->borderTop() - window_->borderBottom()) : height();
}

// The back buffer gets the client size before the window is told, and the whole form is then
// marked for painting. Nothing is painted here; that waits for paintInvalid.
void TForm::clientSizeChanged() {
    if (!window_) return;
    if (backBuffer_->width() != clientWidth() || backBuffer_->height() != clientHeight()) {
        backBuffer_->setSize(clientWidth(), clientHeight());
    }
    window_->applyClientSize();
    invalidate();
}

void TForm::setClientSize(int width, int height) {
    // Remembered because the borders may be unknown or may change later. It holds the size asked
    // for, before the constraints, and frameChanged works out the outer size from it again.
    keptClientSize_ = TSize{width, height};
    const TSize outer = outerSizeForClient(*keptClientSize_);
    setBounds(left(), top(), outer.width, outer.height);
}

// The inverse of clientWidth and clientHeight: a client width of 300 with borders of 4 on both
// sides gives 308. Without a window the size comes back unchanged.
TSize TForm::outerSizeForClient(const TSize& client) const {
    if (!window_) return client;
    return {client.width + window_->borderLeft() + window_->borderRight(),
            client.height + window_->borderTop() + window_->borderBottom()};
}

// With a remembered client size the outer size is recomputed around it and the top left corner
// stays put. Without one the outer size stays, and the client area takes up the difference.
void TForm::frameChanged() {
    if (keptClientSize_) {
        const TSize wanted = outerSizeForClient(*keptClientSize_);
        const TSize outer = clampedSize(wanted.width, wanted.height);
        bounds_ = {bounds_.left, bounds_.top, bounds_.left + outer.width, bounds_.top + outer.height};
    }
    clientSizeChanged();
}

// Both centring rules use the whole desktop; the other positions keep the stored left and top.
TPoint TForm::placeByPositionRule() const {
    if (position_ == TPosition::poDesktopCenter || position_ == TPosition::poScreenCenter) {
        return desktopCenterPosition(display().desktopSize(), {width(), height()});
    }
    return {left(), top()};
}

void TForm::show() {
    createWindow();
    if (positionPending_) {
        // The rule applies once; a form hidden and shown again stays where it was last put.
        positionPending_ = false;
        const TPoint place = placeByPositionRule();
        bounds_ = {place.x, place.y, place.x + width(), place.y + height()};
        window_->moveOuterTo(bounds_.left, bounds_.top);
    }
    visible_ = true;
    window_->show(windowState_);
    invalidate();
}

void TForm::hide() {
    if (!visible_) return;
    visible_ = false;
    if (window_) window_->hide();
}

void TForm::setWindowState(TWindowState state) {
    if (state == windowState_) return;
    windowState_ = state;
    // While the form is hidden the state is only stored; show hands it to the window.
    if (window_ && visible_) window_->applyState(state);
}

// Closing the main form ends the application. Another form is only hidden and keeps its window, so
// it can be shown again.
void TForm::close() {
    if (application_.mainForm() == this) {
        application_.terminate();
    } else {
        hide();
    }
}

void TForm::invalidateRect(const TRect& rect) {
    if (rect.isEmpty()) return;
    if (!hasInvalid_) {
        invalid_ = rect;
        hasInvalid_ = true;
        return;
    }
    // The areas merge into the one rectangle around them, so space between them is painted too: 0
    // to 10 and 50 to 60 on both axes become 0 to 60.
    invalid_ = {std::min(invalid_.left, rect.left), std::min(invalid_.top, rect.top),
                std::max(invalid_.right, rect.right), std::max(invalid_.bottom, rect.bottom)};
}

void TForm::invalidate() {
    // The larger of the outer and client sizes covers the picture either way; paintInvalid cuts
    // the surplus off at the back buffer's edges.
    invalidateRect({0, 0, std::max(width(), clientWidth()), std::max(height(), clientHeight())});
}

// Returns whether something was presented. An invalid area of a hidden or windowless form is kept
// until the form can be painted.
bool TForm::paintInvalid() {
    if (!window_ || !visible_) return false;
    TRect area{};
    bool any = false;
    if (hasInvalid_) {
        // Cleared before the painting, so an area that a control invalidates while it paints
        // starts a new rectangle for the next call and is not lost.
        hasInvalid_ = false;
        area = intersection(invalid_, {0, 0, backBuffer_->width(), backBuffer_->height()});
        if (!area.isEmpty()) {
            any = true;
            insidePaint_ = true;
            // Restores the canvas and the flag even if a control throws while painting. The flag
            // falls last, so that a change notice from clearing the clip would still count as part
            // of this paint.
            struct Leave {
                bool& flag;
                TCanvas& canvas;
                ~Leave() {
                    canvas.clearClipRect();
                    flag = false;
                }
            } leave{insidePaint_, *windowCanvas_};
            windowCanvas_->setClipRect(area);
            windowCanvas_->brushColor = colorToRGB(color_);
            windowCanvas_->fillRect(area);
            for (const auto& control : controls_) {
                if (!control->visible() || intersection(control->boundsRect(), area).isEmpty()) continue;
                // Set again for each control, since the one before may have left a different clip
                // on the shared canvas. Controls are painted in definition order, so later ones
                // lie on top.
                windowCanvas_->setClipRect(area);
                control->paint(*windowCanvas_);
            }
        }
    }
    // Direct drawing does not say which part it touched, so the whole buffer is presented in place
    // of the smaller painted area.
    if (bufferDirty_) {
        bufferDirty_ = false;
        area = {0, 0, backBuffer_->width(), backBuffer_->height()};
        any = true;
    }
    if (any) window_->present(area);
    return any;
}

}  // namespace tarvo
