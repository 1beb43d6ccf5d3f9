#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/graphics/Graphic.h"
#include "platform/graphics/PictureFormats.h"

namespace tarvo {

// Holds one graphic, or none. Assigning a graphic makes a new graphic of the same class and copies the
// given one into it: the picture never shares its graphic. The graphic's change notification becomes the
// picture's; its progress notification is passed on to onProgress.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;
    const char* className() const override { return "TPicture"; }

    TGraphic* graphic() const { return graphic_.get(); }
    // A copy of the graphic (none empties the picture). If the copy fails the error passes on and the
    // picture keeps what it had.
    void setGraphic(const TGraphic* graphic);
    // The graphic itself, without a copy, for one made only to be shown here: copying a long animation costs
    // about as much as reading it. The picture owns it from now on.
    void takeGraphic(std::unique_ptr<TGraphic> graphic);
    // From a graphic (a copy, as setGraphic), another picture (a copy of its graphic) or none.
    void assign(const TPersistent* source) override;

    int width() const { return graphic_ ? graphic_->width() : 0; }
    int height() const { return graphic_ ? graphic_->height() : 0; }

    // Reads a bitmap file held in memory (a compiled-in resource) into a new TBitmap.
    void loadBitmap(std::span<const std::uint8_t> bytes);

    TNotifyHandler onChange;
    TProgressHandler onProgress;

private:
    void changed();

    std::unique_ptr<TGraphic> graphic_;
};

// The graphic classes a picture can make by class name, so that assigning a graphic of a class makes a new
// one of that class. TBitmap is always known; a graphic module registers its own classes at start-up and
// withdraws them at shut-down. A class that is not known raises EConvertError "Cannot assign a <class> to
// a TPicture".
void registerPictureClass(const std::string& className, TGraphicFactory factory);
void unregisterPictureClass(const std::string& className);
std::unique_ptr<TGraphic> createGraphicOfClass(const std::string& className);

}  // namespace tarvo
