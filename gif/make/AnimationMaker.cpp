// Full-colour pictures become the frames of one animation.

#include "gif/make/AnimationMaker.h"

#include <memory>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/PaletteMapping.h"
#include "gif/make/PictureImport.h"
#include "platform/core/Arithmetic.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

namespace {

void checkSizes(const std::vector<const TBitmap*>& pictures) {
    if (pictures.empty() || pictures.front()->empty()) raiseGIFError(msg::ImageIsEmpty);
    for (const TBitmap* picture : pictures)
        if (picture->width() != pictures.front()->width() || picture->height() != pictures.front()->height())
            raiseGIFError(msg::PictureSizesDiffer);
}

}  // namespace

void makeAnimation(TGIFImage& image, const std::vector<const TBitmap*>& pictures, const TAnimationSettings& settings) {
    checkSizes(pictures);
    image.clear();
    const int count = static_cast<int>(pictures.size());
    image.progress(image, TProgressStage::psStarting, 0, false, TRect{}, msg::Converting);
    try {
        const TReductionPalette palette = paletteFor(pictures, settings.reduction);
        for (const TReductionColor& color : palette)
            image.header().colorMap().addColor(rgb(color.red, color.green, color.blue));
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(&image);
            if (i == 0 && count > 1) {
                auto looping = std::make_unique<TGIFAppExtNSLoop>(frame.get());
                looping->loops = settings.loops;
                frame->extensions().add(std::move(looping));
            }
            const TPaletteMapping mapping(*pictures[static_cast<std::size_t>(i)], palette, settings.reduction);
            // A picture with transparent pixels brings its transparent entry after the shared colours.
            TGIFGlobalColorMap& table = image.header().colorMap();
            const TReductionPalette& colors = mapping.palette();
            for (std::size_t entry = static_cast<std::size_t>(table.count()); entry < colors.size(); ++entry)
                table.addColor(rgb(colors[entry].red, colors[entry].green, colors[entry].blue));
            fillFrame(*frame, mapping, true);
            // A still picture needs a graphic control only for its transparency.
            if (count > 1 && !frame->graphicControl)
                frame->extensions().add(std::make_unique<TGIFGraphicControlExtension>(frame.get()));
            if (frame->graphicControl) {
                frame->graphicControl->setDelay(count > 1 ? settings.delay : 0);
                frame->graphicControl->setDisposal(
                    static_cast<int>(frame->transparent ? Disposal::RestoreBackground : Disposal::Keep));
            }
            image.addFrame(std::move(frame));
            image.progress(image, TProgressStage::psRunning, mulDiv(i + 1, 100, count), false, TRect{},
                           msg::Converting);
        }
    } catch (...) {
        image.progress(image, TProgressStage::psEnding, 0, false, TRect{}, msg::Converting);
        throw;
    }
    image.progress(image, TProgressStage::psEnding, 100, false, TRect{}, msg::Converting);
}

}  // namespace tarvo
