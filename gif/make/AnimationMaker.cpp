// Full-colour pictures become the frames of one animation.

#include "gif/make/AnimationMaker.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/PaletteMapping.h"
#include "gif/make/PictureImport.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

// The pictures kept for finish(), with the delay each is shown for.
class TAnimationMaker::Clip {
public:
    struct Picture {
        std::unique_ptr<TBitmap> pixels;
        std::uint16_t delay = 0;
    };

    void add(const TBitmap& picture, std::uint16_t delay) {
        if (!pictures_.empty() && (picture.width() != pictures_.front().pixels->width() ||
                                   picture.height() != pictures_.front().pixels->height()))
            raiseGIFError(msg::PictureSizesDiffer);
        auto copy = std::make_unique<TBitmap>();
        copy->assign(&picture);
        pictures_.push_back({std::move(copy), delay});
    }
    // The last picture is shown longer: the pictures after it were left out.
    void lengthenLast(std::uint16_t delay) { pictures_.back().delay = delay; }

    const std::vector<Picture>& pictures() const { return pictures_; }

private:
    std::vector<Picture> pictures_;
};

namespace {

// Where picture `index` starts at so many frames a second, in hundredths.
std::int64_t startAt(std::int64_t index, double framesPerSecond) {
    return std::llround(double(index) * 100.0 / framesPerSecond);
}

std::uint16_t clampedDelay(std::int64_t hundredths) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(hundredths, 2, 65535));
}

}  // namespace

TAnimationMaker::TAnimationMaker(TGIFImage& image, const TAnimationSettings& settings)
    : image_(image), settings_(settings), clip_(std::make_unique<Clip>()) {
    checkReductionOptions(settings.reduction);
}

TAnimationMaker::~TAnimationMaker() = default;

void TAnimationMaker::checkCancelled() const {
    if (cancelled_.load(std::memory_order_relaxed)) throw EAbort();
}

void TAnimationMaker::addPicture(const TBitmap& picture, std::uint16_t delay) {
    checkCancelled();
    clip_->add(picture, delay);
    ++pictureCount_;
}

void TAnimationMaker::addPicture(const TBitmap& picture) {
    checkCancelled();
    if (settings_.framesPerSecond <= 0) return addPicture(picture, settings_.delay);
    const std::int64_t index = pictureSeen_++;
    const std::int64_t start = startAt(index, settings_.framesPerSecond);
    const std::int64_t end = startAt(index + 1, settings_.framesPerSecond);
    if (pictureCount_ > 0 && start - lastStart_ < 2) {
        clip_->lengthenLast(clampedDelay(end - lastStart_));
        return;
    }
    lastStart_ = start;
    addPicture(picture, clampedDelay(end - start));
}

void TAnimationMaker::finish() {
    checkCancelled();
    const auto& pictures = clip_->pictures();
    if (pictures.empty() || pictures.front().pixels->empty()) raiseGIFError(msg::ImageIsEmpty);
    image_.clear();
    const int count = static_cast<int>(pictures.size());
    image_.progress(image_, TProgressStage::psStarting, 0, false, TRect{}, msg::Converting);
    try {
        std::vector<const TBitmap*> bitmaps;
        for (const Clip::Picture& picture : pictures) bitmaps.push_back(picture.pixels.get());
        const TReductionPalette palette = paletteFor(bitmaps, settings_.reduction);
        for (const TReductionColor& color : palette)
            image_.header().colorMap().addColor(rgb(color.red, color.green, color.blue));
        for (int i = 0; i < count; ++i) {
            checkCancelled();
            auto frame = std::make_unique<TGIFSubImage>(&image_);
            if (i == 0 && count > 1) {
                auto looping = std::make_unique<TGIFAppExtNSLoop>(frame.get());
                looping->loops = settings_.loops;
                frame->extensions().add(std::move(looping));
            }
            const TPaletteMapping mapping(*bitmaps[static_cast<std::size_t>(i)], palette, settings_.reduction);
            // A picture with transparent pixels brings its transparent entry after the shared colours.
            TGIFGlobalColorMap& table = image_.header().colorMap();
            const TReductionPalette& colors = mapping.palette();
            for (std::size_t entry = static_cast<std::size_t>(table.count()); entry < colors.size(); ++entry)
                table.addColor(rgb(colors[entry].red, colors[entry].green, colors[entry].blue));
            fillFrame(*frame, mapping, true);
            // A still picture needs a graphic control only for its transparency.
            if (count > 1 && !frame->graphicControl)
                frame->extensions().add(std::make_unique<TGIFGraphicControlExtension>(frame.get()));
            if (frame->graphicControl) {
                frame->graphicControl->setDelay(count > 1 ? pictures[std::size_t(i)].delay : 0);
                frame->graphicControl->setDisposal(
                    static_cast<int>(frame->transparent ? Disposal::RestoreBackground : Disposal::Keep));
            }
            image_.addFrame(std::move(frame));
            image_.progress(image_, TProgressStage::psRunning, mulDiv(i + 1, 100, count), false, TRect{},
                            msg::Converting);
        }
    } catch (...) {
        image_.clear();
        image_.progress(image_, TProgressStage::psEnding, 0, false, TRect{}, msg::Converting);
        throw;
    }
    image_.progress(image_, TProgressStage::psEnding, 100, false, TRect{}, msg::Converting);
}

void makeAnimation(TGIFImage& image, const std::vector<const TBitmap*>& pictures, const TAnimationSettings& settings) {
    TAnimationMaker maker(image, settings);
    for (const TBitmap* picture : pictures) maker.addPicture(*picture);
    maker.finish();
}

}  // namespace tarvo
