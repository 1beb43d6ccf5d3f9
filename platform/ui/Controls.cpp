/*
 * Turns property values, moves, visibility switches and picture changes into repaint requests to
 * the parent form. The setters compare with the present value first, so repeating a value asks for
 * nothing. In TImage, a change the picture reports and a switch of stretching both end in
 * pictureChanged, which marks the area covered now and the one covered at the last change.
 * painting_ ties that path to paint: a graphic that changes while being drawn asks for no further
 * repaint.
 */
#include "platform/ui/Controls.h"

#include <algorithm>

#include "platform/graphics/Canvas.h"
#include "platform/ui/Form.h"
#include "platform/ui/FormDefinition.h"
#include "platform/ui/ModuleResources.h"

namespace tarvo {

namespace {
int integerOf(const TDefinitionProperty& property) {
    if (property.value.kind != TDefinitionValue::Kind::Integer) {
        throw EFormReadError("Invalid property value for " + property.name);
    }
    return static_cast<int>(property.value.integer);
}

// The identifier must match exactly, capitals included: true or 1 raises EFormReadError rather
// than counting as False.
bool booleanOf(const TDefinitionProperty& property) {
    if (property.value.kind != TDefinitionValue::Kind::Identifier ||
        (property.value.text != "True" && property.value.text != "False")) {
        throw EFormReadError("Invalid property value for " + property.name);
    }
    return property.value.text == "True";
}
}  // namespace

TControl::TControl(TForm& parent) : parent_(parent) {}

void TControl::setBounds(const TRect& bounds) {
    if (bounds == bounds_) return;
    // Marks the old place while bounds_ still holds it; the call after the assignment marks the
    // new one.
    invalidate();
    bounds_ = bounds;
    invalidate();
}

void TControl::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    // Goes to the form directly, because invalidate() does nothing once visible_ is false and the
    // place of a hidden control must be repainted too.
    parent_.invalidateRect(bounds_);
}

void TControl::invalidate() {
    if (visible_) parent_.invalidateRect(bounds_);
}

bool TControl::readProperty(const TDefinitionProperty& property) {
    if (property.name == "Left") {
        // Left and Top keep the size, so they may come before or after Width and Height: from
        // empty bounds, Width 50 and Left 10 give 10 to 60 in either order.
        setBounds({integerOf(property), bounds_.top, integerOf(property) + bounds_.width(), bounds_.bottom});
    } else if (property.name == "Top") {
        setBounds({bounds_.left, integerOf(property), bounds_.right, integerOf(property) + bounds_.height()});
    } else if (property.name == "Width") {
        setBounds({bounds_.left, bounds_.top, bounds_.left + integerOf(property), bounds_.bottom});
    } else if (property.name == "Height") {
        setBounds({bounds_.left, bounds_.top, bounds_.right, bounds_.top + integerOf(property)});
    } else if (property.name == "Visible") {
        setVisible(booleanOf(property));
    } else {
        return false;
    }
    return true;
}

TImage::TImage(TForm& parent) : TControl(parent) {
    picture_.onChange = [this](TObject&) { pictureChanged(); };
    // The control displays nothing incrementally, so progress is of no interest to it.
    picture_.onProgress = nullptr;
}

// picture_ is destroyed after this body; without the handler it cannot call into a control that is
// being taken apart.
TImage::~TImage() { picture_.onChange = nullptr; }

void TImage::setStretch(bool stretch) {
    if (stretch == stretch_) return;
    stretch_ = stretch;
    pictureChanged();
}

TRect TImage::pictureArea() const {
    const TGraphic* graphic = picture_.graphic();
    if (!graphic || graphic->empty()) return {};
    if (stretch_) return boundsRect();
    // A 100 by 20 graphic in a control from (10, 10) to (60, 40) covers (10, 10) to (60, 30).
    const TRect area{left(), top(), std::min(left() + graphic->width(), boundsRect().right),
                     std::min(top() + graphic->height(), boundsRect().bottom)};
    return area.isEmpty() ? TRect{} : area;
}

void TImage::pictureChanged() {
    // An animation changes its picture once a frame: the rest of the control, background only, stays as it is.
    const TRect area = pictureArea();
    if (!painting_ && visible()) {
        parent().invalidateRect(area);
        parent().invalidateRect(shownArea_);
    }
    shownArea_ = area;
}

void TImage::paint(TCanvas& canvas) {
    TGraphic* graphic = picture_.graphic();
    if (!graphic || graphic->empty()) return;
    // The form has clipped the canvas to what it repaints; the control cuts further to its own bounds.
    const TRect outer = canvas.clipRect();
    const TRect clip{std::max(outer.left, left()), std::max(outer.top, top()),
                     std::min(outer.right, boundsRect().right), std::min(outer.bottom, boundsRect().bottom)};
    if (clip.isEmpty()) return;
    painting_ = true;
    // The destructor puts the form's clip back and clears painting_ even when drawing raises.
    struct Restore {
        TCanvas& canvas;
        TRect clip;
        bool& painting;
        ~Restore() {
            canvas.setClipRect(clip);
            painting = false;
        }
    } restore{canvas, outer, painting_};
    canvas.setClipRect(clip);
    // Unstretched, the target keeps the graphic's full size and the clip does the cutting; a
    // target cut to the bounds would scale the graphic.
    canvas.stretchDraw(
        stretch_ ? boundsRect() : TRect{left(), top(), left() + graphic->width(), top() + graphic->height()}, *graphic);
}

bool TImage::readProperty(const TDefinitionProperty& property) {
    if (property.name == "Picture.Resource") {
        if (property.value.kind != TDefinitionValue::Kind::String) {
            throw EFormReadError("Invalid property value for " + property.name);
        }
        picture_.loadBitmap(findResource(property.value.text));
        return true;
    }
    if (property.name == "Stretch") {
        setStretch(booleanOf(property));
        return true;
    }
    return TControl::readProperty(property);
}

}  // namespace tarvo
