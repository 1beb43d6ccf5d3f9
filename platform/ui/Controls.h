#pragma once

#include <string>

#include "platform/core/Object.h"
#include "platform/graphics/Types.h"
#include "platform/ui/Picture.h"

namespace tarvo {

class TCanvas;
class TForm;
struct TDefinitionProperty;

// A child of a form with bounds in the form's client coordinates. It paints itself into the form's back
// buffer and asks the form for a repaint of its bounds.
class TControl : public TObject {
public:
    explicit TControl(TForm& parent);
    ~TControl() override = default;
    const char* className() const override { return "TControl"; }

    TForm& parent() const { return parent_; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    const TRect& boundsRect() const { return bounds_; }
    void setBounds(const TRect& bounds);
    int left() const { return bounds_.left; }
    int top() const { return bounds_.top; }
    int width() const { return bounds_.width(); }
    int height() const { return bounds_.height(); }

    bool visible() const { return visible_; }
    void setVisible(bool visible);

    // Asks the form to repaint the control's bounds; requests merge until the form paints.
    void invalidate();
    // Paints into the canvas; the canvas clips to the part of the form being repainted.
    virtual void paint(TCanvas& canvas) = 0;

    // Takes one property of a form definition; false when the control has no such property.
    virtual bool readProperty(const TDefinitionProperty& property);

private:
    TForm& parent_;
    std::string name_;
    TRect bounds_;
    bool visible_ = true;
};

// Shows a picture at its own size with its top-left corner on the control's, cut by the control's bounds, or,
// with Stretch, drawn into the whole of the control's bounds (no centring or automatic sizing). The graphic
// chooses how it fills a larger or smaller rectangle: a bitmap is stretched, a GIF may be tiled. A change of the picture's graphic repaints the part of the
// control that the picture covers now or covered before, except while the control paints: a graphic may
// change while it draws itself.
class TImage : public TControl {
public:
    explicit TImage(TForm& parent);
    ~TImage() override;
    const char* className() const override { return "TImage"; }

    TPicture& picture() { return picture_; }
    const TPicture& picture() const { return picture_; }
    bool painting() const { return painting_; }
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);

    void paint(TCanvas& canvas) override;
    // Picture.Resource = '<name>' loads a compiled-in bitmap; Stretch = True draws it over the whole control.
    bool readProperty(const TDefinitionProperty& property) override;

private:
    void pictureChanged();
    // The part of the form's client area that the picture covers.
    TRect pictureArea() const;

    TPicture picture_;
    bool painting_ = false;
    bool stretch_ = false;
    // The picture's area as of the last change: where a smaller or removed picture leaves background behind.
    TRect shownArea_;
};

}  // namespace tarvo
