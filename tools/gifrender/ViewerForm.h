#pragma once

// The window of `gifrender view`: one image control over the whole client area, playing a GIF with the
// engine's draw painter, driven by keys, its caption telling the frame shown and the speed.

#include <memory>
#include <string>

#include "gif/GIFImage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

namespace tarvo::gifrender {

// The speeds that + and - step through: halved or doubled, between these, in percent.
inline constexpr int SlowestSpeed = 25;
inline constexpr int FastestSpeed = 800;

// "cat.gif - frame 3/12 - 100%", then " - paused", " - tiled" and " - dithered" as they apply. Frames count
// from 1. Plain ASCII: in the process's "C" locale, SDL leaves the title the desktop shows (_NET_WM_NAME)
// as it was for a caption with characters beyond ASCII.
std::string viewerCaption(const std::string& fileName, int frame, int frameCount, int speed, bool paused, bool tiled,
                          bool dithered);

class TViewerForm : public TForm {
public:
    explicit TViewerForm(TApplication& owner);
    ~TViewerForm() override;
    const char* className() const override { return "TViewerForm"; }

    TImage* Animation = nullptr;

    // Takes the loaded image and sizes the window to its screen; shown at the application's run.
    void showImage(const std::string& fileName, std::unique_ptr<TGIFImage> image);

private:
    void keyDown(TKey key);
    void keyPress(char character);

    // The frame on the screen, or the one a replay under way is about to show.
    int heldFrame() const;
    // Stops the draw painter and drops its composition; its last notifications change nothing meanwhile.
    void haltPainter();
    // Plays the image again from the start with the settings as they are now, through frame `target` as fast
    // as the painter goes and unseen, then shows that frame and holds it (paused) or plays on from it.
    void replayTo(int target);
    void finishReplay(TGIFPainter& painter);
    void togglePause();
    void step(int by);
    void changeSpeed(int speed);
    void toggleTiling();
    void toggleDithering();
    void resetSettings();
    // The client area: the picture, twice as wide and high when tiled, no larger than the desktop.
    void fitWindow();
    void updateCaption();

    TGIFImage* image_ = nullptr;
    std::string fileName_;
    TGIFPaintFlags loadedFlags_ = 0;
    // The image control's own reaction to a change of its picture: held back while a replay composes.
    TNotifyHandler showPictureChange_;

    bool paused_ = false;
    // The frame whose paint the screen shows (the last one painted), and the one announced before it.
    int shownFrame_ = 0;
    int announcedFrame_ = 0;
    // A replay composes frames unseen until it reaches its target.
    bool replaying_ = false;
    int replayTarget_ = 0;
    // While the painter is being halted, its last notifications change nothing.
    bool halting_ = false;
};

}  // namespace tarvo::gifrender
