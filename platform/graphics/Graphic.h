#pragma once

#include <functional>
#include <string>

#include "platform/graphics/Palette.h"
#include "platform/graphics/Persistent.h"
#include "platform/graphics/Types.h"

namespace tarvo {

class TCanvas;
class TStream;

enum class TProgressStage { psStarting, psRunning, psEnding };

// Who listens to a graphic's progress: sender, stage, percent done (0-100), whether to redraw now,
// the rectangle concerned and a message.
using TProgressHandler = std::function<void(TObject& sender, TProgressStage stage, int percent, bool redrawNow,
                                            const TRect& rect, const std::string& message)>;
using TNotifyHandler = std::function<void(TObject& sender)>;

// Base of every picture: something with a size, maybe a palette, that can be loaded from a stream and
// tells its listener when it changes or makes progress.
class TGraphic : public TPersistent {
public:
    const char* className() const override { return "TGraphic"; }

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setWidth(int value) = 0;
    virtual void setHeight(int value) = 0;
    virtual bool empty() const = 0;

    // Draws the picture stretched into rect on the canvas.
    virtual void draw(TCanvas& canvas, const TRect& rect) = 0;

    // The palette of the picture, or none. The graphic owns what it returns.
    virtual const TPalette* palette() { return nullptr; }
    // Takes ownership of the given palette (or none).
    virtual void setPalette(PalettePtr /*palette*/) {}

    // A graphic equals only what has the same content; the default compares identity.
    virtual bool equals(const TGraphic& other) const { return this == &other; }

    virtual void loadFromStream(TStream& stream) = 0;
    // Opens the named existing file read-only (TFileStream), loads it and closes it, also on failure.
    void loadFromFile(const std::string& fileName);
    // Writes the picture in its own format at the stream's position.
    virtual void saveToStream(TStream& stream) = 0;
    // Writes the picture to a new file beside the named one and renames it into place, so that the file
    // is either its old self or complete: a failure leaves it untouched and no temporary file behind.
    void saveToFile(const std::string& fileName);

    TNotifyHandler onChange;
    TProgressHandler onProgress;

    bool modified() const { return modified_; }
    void setModified(bool value) { modified_ = value; }
    // Set when a palette of the picture has been replaced; a listener realises palettes again.
    bool paletteModified() const { return paletteModified_; }
    void setPaletteModified(bool value) { paletteModified_ = value; }

    // Marks the graphic modified and tells onChange, with the given sender.
    virtual void changed(TObject& sender);
    // Tells onProgress, when set.
    virtual void progress(TObject& sender, TProgressStage stage, int percent, bool redrawNow, const TRect& rect,
                          const std::string& message);

private:
    bool modified_ = false;
    bool paletteModified_ = false;
};

}  // namespace tarvo
