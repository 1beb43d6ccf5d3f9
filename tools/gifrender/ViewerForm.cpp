#include "tools/gifrender/ViewerForm.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

#include "gif/render/Dither.h"
#include "gif/render/DrawingEntry.h"
#include "gif/render/Painter.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/Display.h"
#include "platform/ui/ModuleResources.h"

namespace tarvo::gifrender {

namespace {

// The window's definition. The sizes are placeholders: the image sets them once it is loaded. Without a
// design resolution the form is not scaled.
constexpr std::string_view ViewerDefinition = R"(object ViewerForm: TViewerForm
  Left = 0
  Top = 0
  Width = 320
  Height = 240
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'gifrender'
  Color = clBtnFace
  Position = poDesktopCenter
  object Animation: TImage
    Left = 0
    Top = 0
    Width = 320
    Height = 240
    Stretch = True
  end
end
)";

// How many copies of the picture the window shows across and down when tiled.
constexpr int TiledCopies = 2;

// Frame bitmaps and palettes are made dithered or not as they are first asked for: a change of the
// dithering flags makes them again. Only while no painter plays.
void dropDrawingCaches(TGIFImage& image) {
    std::lock_guard lock(image.cacheLock);
    for (TGIFSubImage& frame : image.frames()) {
        frame.releaseFrameBitmap();
        frame.setLocalPalette(nullptr);
    }
    image.drawing.globalPalette.reset();
}

}  // namespace

std::string viewerCaption(const std::string& fileName, int frame, int frameCount, int speed, bool paused, bool tiled,
                          bool dithered) {
    std::string caption = fileName + " - frame " + std::to_string(frameCount > 0 ? frame : 0) + "/" +
                          std::to_string(frameCount) + " - " + std::to_string(speed) + "%";
    if (paused) caption += " - paused";
    if (tiled) caption += " - tiled";
    if (dithered) caption += " - dithered";
    return caption;
}

TViewerForm::TViewerForm(TApplication& owner) : TForm(owner) {
    registerResource("TVIEWERFORM", ViewerDefinition);
    readDefinition("TVIEWERFORM", {.fields = {{"Animation", field(Animation)}}, .methods = {}});
    onKeyDown = [this](TObject&, TKey key) { keyDown(key); };
    onKeyPress = [this](TObject&, char character) { keyPress(character); };
}

TViewerForm::~TViewerForm() {
    if (!image_) return;
    // The painter and the handlers below reach into this form, whose own members go before the controls do.
    haltPainter();
    image_->startHandler = nullptr;
    image_->frameHandler = nullptr;
    image_->afterFrameHandler = nullptr;
    image_->loopHandler = nullptr;
    Animation->picture().onChange = std::move(showPictureChange_);
}

void TViewerForm::showImage(const std::string& fileName, std::unique_ptr<TGIFImage> image) {
    image_ = image.get();
    fileName_ = std::filesystem::path(fileName).filename().string();
    loadedFlags_ = image->paintFlags;
    Animation->picture().takeGraphic(std::move(image));
    showPictureChange_ = Animation->picture().onChange;
    Animation->picture().onChange = [this](TObject& sender) {
        if (!replaying_) showPictureChange_(sender);
    };

    // Every notification runs on this thread, handed over by the painter's own.
    image_->startHandler = [this](TGIFPainter& painter) {
        // A replay goes through the frames before its target without waiting.
        if (replaying_) painter.setSpeed(-1);
    };
    image_->frameHandler = [this](TGIFPainter& painter) {
        if (!halting_) announcedFrame_ = painter.currentFrame();
    };
    image_->afterFrameHandler = [this](TGIFPainter& painter) {
        if (halting_) return;
        shownFrame_ = painter.currentFrame();
        if (!replaying_) {
            updateCaption();
        } else if (painter.currentFrame() == replayTarget_) {
            finishReplay(painter);
        }
    };
    image_->loopHandler = [this](TGIFPainter& painter) {
        // A frame before the target was empty and ended the pass: the replay stops short, at the last frame it made.
        if (replaying_ && !halting_) finishReplay(painter);
    };

    fitWindow();
    updateCaption();
}

void TViewerForm::keyDown(TKey key) {
    switch (key) {
        case TKey::kLeft: step(-1); break;
        case TKey::kRight: step(1); break;
        case TKey::kEscape: close(); break;
        default: break;
    }
}

void TViewerForm::keyPress(char character) {
    if (!image_) return;
    switch (character) {
        case ' ': togglePause(); break;
        case '+': changeSpeed(std::min(image_->animationSpeed * 2, FastestSpeed)); break;
        case '-': changeSpeed(std::max(image_->animationSpeed / 2, SlowestSpeed)); break;
        case 't': toggleTiling(); break;
        case 'd': toggleDithering(); break;
        case '0': resetSettings(); break;
        case 'q': close(); break;
        default: break;
    }
}

int TViewerForm::heldFrame() const { return replaying_ ? replayTarget_ : shownFrame_; }

void TViewerForm::haltPainter() {
    halting_ = true;
    struct Resume {
        bool& halting;
        ~Resume() { halting = false; }
    } resume{halting_};
    replaying_ = false;
    haltDrawPainter(*image_);
}

void TViewerForm::replayTo(int target) {
    shownFrame_ = 0;
    announcedFrame_ = 0;
    if (image_->frames().count() < 2) {
        // A still picture is drawn as it is, without a painter.
        Animation->invalidate();
        updateCaption();
        return;
    }
    replaying_ = true;
    replayTarget_ = target;
    // The composition starts from what the control would show beneath it, the form's colour; it is made here,
    // not in the control's paint, so that the screen keeps its picture until the target frame is composed.
    TBitmap start;
    start.setPixelFormat(TPixelFormat::pf32bit);
    start.setSize(image_->width(), image_->height());
    start.canvas().brushColor = colorToRGB(color());
    start.canvas().fillRect({0, 0, image_->width(), image_->height()});
    image_->draw(start.canvas(), {0, 0, image_->width(), image_->height()});
}

void TViewerForm::finishReplay(TGIFPainter& painter) {
    replaying_ = false;
    if (paused_) {
        painter.requestStop();
    } else {
        painter.setSpeed(image_->animationSpeed);
    }
    Animation->invalidate();
    updateCaption();
}

void TViewerForm::togglePause() {
    if (paused_) {
        // Play on from the frame shown.
        paused_ = false;
        const int frame = heldFrame();
        haltPainter();
        replayTo(frame);
        return;
    }
    paused_ = true;
    updateCaption();
    // A replay under way stops when it reaches its frame.
    if (replaying_) return;
    if (announcedFrame_ == shownFrame_) {
        // The painter is between frames: stopped, it leaves its composition showing the frame shown.
        auto locked = image_->painterList.lock();
        if (image_->drawPainter) image_->drawPainter->requestStop();
        return;
    }
    // Caught between announcing a frame and reporting its paint: whether the paint happened is not known, so
    // the frame reported last is composed again.
    const int frame = shownFrame_;
    haltPainter();
    replayTo(frame);
}

void TViewerForm::step(int by) {
    const int frameCount = image_ ? image_->frames().count() : 0;
    if (frameCount == 0) return;
    paused_ = true;
    const int target = ((heldFrame() + by) % frameCount + frameCount) % frameCount;
    haltPainter();
    replayTo(target);
}

void TViewerForm::changeSpeed(int speed) {
    if (speed == image_->animationSpeed) return;
    image_->animationSpeed = speed;
    updateCaption();
    if (paused_) return;
    // A painter keeps the speed it was made with: a new one takes over at the frame shown.
    const int frame = heldFrame();
    haltPainter();
    replayTo(frame);
}

void TViewerForm::toggleTiling() {
    // The composition is tiled as it is drawn into the control: the painter plays on.
    image_->paintFlags = static_cast<TGIFPaintFlags>(image_->paintFlags ^ pfTile);
    fitWindow();
    Animation->invalidate();
    updateCaption();
}

void TViewerForm::toggleDithering() {
    const int frame = heldFrame();
    haltPainter();
    if (shouldDither(image_)) {
        image_->paintFlags = static_cast<TGIFPaintFlags>(image_->paintFlags & ~pfDither);
    } else {
        // Dithering only on palette screens would show nothing on this one.
        image_->paintFlags = static_cast<TGIFPaintFlags>((image_->paintFlags | pfDither) & ~pfAutoDither);
    }
    dropDrawingCaches(*image_);
    replayTo(frame);
}

void TViewerForm::resetSettings() {
    const int frame = heldFrame();
    haltPainter();
    image_->animationSpeed = 100;
    image_->paintFlags = loadedFlags_;
    paused_ = false;
    dropDrawingCaches(*image_);
    fitWindow();
    replayTo(frame);
}

void TViewerForm::fitWindow() {
    const int copies = (image_->paintFlags & pfTile) ? TiledCopies : 1;
    const int width = std::max(1, image_->width() * copies);
    const int height = std::max(1, image_->height() * copies);
    Animation->setBounds({0, 0, width, height});
    // A picture larger than the desktop is cut at its right and bottom.
    const TSize desktop = display().desktopSize();
    setClientSize(std::min(width, desktop.width), std::min(height, desktop.height));
}

void TViewerForm::updateCaption() {
    setCaption(viewerCaption(fileName_, shownFrame_ + 1, image_->frames().count(), image_->animationSpeed, paused_,
                             (image_->paintFlags & pfTile) != 0, shouldDither(image_)));
}

}  // namespace tarvo::gifrender
