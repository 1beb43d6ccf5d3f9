// Full-colour pictures become the frames of one animation.

#include "gif/make/AnimationMaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/ClipPalette.h"
#include "gif/make/OptimizeLettingGo.h"
#include "gif/make/PaletteMapping.h"
#include "gif/make/PictureImport.h"
#include "gif/make/PicturePixels.h"
#include "gif/make/PictureSpool.h"
#include "gif/make/TemporalDithering.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ParallelWork.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

// The pictures kept for finish(), the delay each is shown for, and the sample their palette comes from.
class TAnimationMaker::Clip {
public:
    explicit Clip(const TAnimationSettings& settings) : palette(settings.reduction, settings.stillTolerance) {}

    TPictureSpool pictures;
    TClipPalette palette;
    std::vector<std::uint16_t> delays;
    int width = 0, height = 0;
};

namespace {

// Where picture `index` starts at so many frames a second, in hundredths. Above 50 frames a second the
// starts are put on a grid of 2 hundredths, so that the pictures kept play at 50.
std::int64_t startAt(std::int64_t index, double framesPerSecond) {
    const int unit = framesPerSecond > 50 ? 2 : 1;
    return unit * std::llround(double(index) * 100.0 / (framesPerSecond * unit));
}

std::uint16_t clampedDelay(std::int64_t hundredths) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(hundredths, 2, 65535));
}

}  // namespace

void applyQuality(TAnimationSettings& settings, int quality) {
    if (quality < 1 || quality > 100) raiseGIFError(msg::InvalidQuality);
    const double loss = double(100 - quality) / 99.0;  // 0 at the best, 1 at the worst
    settings.reduction.colors = quality >= 50 ? 256 : int(std::lround(std::exp2(4.0 + 4.0 * (quality - 1) / 49.0)));
    settings.reduction.ditherStrength = int(std::lround(100.0 - 60.0 * loss));
    // Video noise moves still pixels by a few levels, around the mean they are mapped to: from 3 at 90 the
    // tolerance holds them.
    settings.stillTolerance =
        quality >= 90 ? int(std::lround((100 - quality) * 0.3)) : int(std::lround(3.0 + (90 - quality) * 13.0 / 89.0));
    settings.reduction.dropSmallErrors = true;
}

TAnimationMaker::TAnimationMaker(TGIFImage& image, const TAnimationSettings& settings)
    : image_(image), settings_(settings) {
    checkReductionOptions(settings.reduction);
    if (settings.stillTolerance < 0 || settings.stillTolerance > 255) raiseGIFError(msg::InvalidReductionMethod);
    clip_ = std::make_unique<Clip>(settings);
}

TAnimationMaker::~TAnimationMaker() = default;

void TAnimationMaker::checkCancelled() const {
    if (cancelled_.load(std::memory_order_relaxed)) throw EAbort();
}

void TAnimationMaker::addPicture(const TBitmap& picture, std::uint16_t delay) {
    checkCancelled();
    if (pictureCount_ == 0) {
        if (picture.empty()) raiseGIFError(msg::ImageIsEmpty);
        if (picture.width() > MaxFrameSide || picture.height() > MaxFrameSide)
            raiseGIFError(msg::InvalidImageDimensions);
        clip_->width = picture.width();
        clip_->height = picture.height();
    } else if (picture.width() != clip_->width || picture.height() != clip_->height) {
        raiseGIFError(msg::PictureSizesDiffer);
    }
    const TPicturePixels pixels(picture);
    clip_->palette.add(pixels);
    clip_->pictures.add(picture, pixels);
    clip_->delays.push_back(delay);
    ++pictureCount_;
}

void TAnimationMaker::addPicture(const TBitmap& picture) {
    checkCancelled();
    if (settings_.framesPerSecond <= 0) return addPicture(picture, settings_.delay);
    const std::int64_t index = pictureSeen_++;
    const std::int64_t start = startAt(index, settings_.framesPerSecond);
    const std::int64_t end = startAt(index + 1, settings_.framesPerSecond);
    if (pictureCount_ > 0 && start == lastStart_) {
        clip_->delays.back() = clampedDelay(end - lastStart_);
        return;
    }
    lastStart_ = start;
    addPicture(picture, clampedDelay(end - start));
}

void TAnimationMaker::finish() {
    checkCancelled();
    if (pictureCount_ == 0) raiseGIFError(msg::ImageIsEmpty);
    image_.clear();
    try {
        const TClipPalettes palettes = clip_->palette.palettes();
        makeFrames(palettes);
        if (settings_.optimize && !optimizeFramesLettingGo(image_)) {
            // The frames made again were no shorter, and those made here let go of their pixels on the way.
            makeFrames(palettes);
            optimizeTables(image_);
        }
    } catch (...) {
        image_.clear();
        throw;
    }
}

// The image made the frames of the clip, "Converting..." reported as they are made.
void TAnimationMaker::makeFrames(const TClipPalettes& palettes) {
    image_.clear();
    image_.progress(image_, TProgressStage::psStarting, 0, false, TRect{}, msg::Converting);
    try {
        const bool anyTransparent = clip_->palette.anyTransparent();
        for (const TReductionColor& color : palettes.global)
            image_.header().colorMap().addColor(rgb(color.red, color.green, color.blue));
        // The transparent entry, after the shared colours.
        if (anyTransparent) image_.header().colorMap().addColor(rgb(0, 0, 0));
        if (pictureCount_ == 1)
            addStill(palettes.global);
        else
            addFrames(palettes, anyTransparent);
    } catch (...) {
        image_.progress(image_, TProgressStage::psEnding, 0, false, TRect{}, msg::Converting);
        throw;
    }
    image_.progress(image_, TProgressStage::psEnding, 100, false, TRect{}, msg::Converting);
}

// One picture is a still image: mapped straight into its frame's pixels, without a graphic control unless it
// has transparent pixels.
void TAnimationMaker::addStill(const TReductionPalette& palette) {
    TBitmap picture;
    clip_->pictures.rewind();
    clip_->pictures.readNext(picture);
    auto frame = std::make_unique<TGIFSubImage>(&image_);
    fillFrame(*frame, TPaletteMapping(picture, palette, settings_.reduction), true);
    if (frame->graphicControl) frame->graphicControl->setDisposal(static_cast<int>(Disposal::RestoreBackground));
    image_.addFrame(std::move(frame));
}

// Each picture becomes a frame of what its indices changed: the first whole, the others the rectangle around
// the indices that differ from the frame before, which keeps what lies outside. Pictures with transparent
// pixels are drawn whole, since a pixel that turns transparent must be restored rather than drawn. A picture
// that changes nothing lengthens the frame before.
void TAnimationMaker::addFrames(const TClipPalettes& palettes, bool anyTransparent) {
    const int count = pictureCount_;
    const int width = clip_->width, height = clip_->height;
    const auto transparentIndex = static_cast<std::uint8_t>(palettes.global.size());
    const int threads = threadsFor(width, height);
    // Pictures read but not yet mapped, in order, and bitmaps free for the next.
    std::deque<std::unique_ptr<TBitmap>> window;
    std::vector<std::unique_ptr<TBitmap>> spare;
    clip_->pictures.rewind();
    TGIFSubImage* last = nullptr;
    const TReductionPalette* localTable = nullptr;  // the scene's own palette, when it has one
    int made = 0;                                   // pictures mapped so far
    const auto addFrame = [&](TRect changed, const std::vector<std::uint8_t>& indices) {
        const int i = made++;
        const std::uint16_t delay = count > 1 ? clip_->delays[std::size_t(i)] : 0;
        if (anyTransparent) changed = {0, 0, width, height};
        if (changed.isEmpty() && last && last->graphicControl->delay() + delay <= 65535) {
            last->graphicControl->setDelay(static_cast<std::uint16_t>(last->graphicControl->delay() + delay));
            return;
        }
        if (changed.isEmpty()) changed = {0, 0, 1, 1};
        auto frame = std::make_unique<TGIFSubImage>(&image_);
        if (i == 0 && count > 1) {
            auto looping = std::make_unique<TGIFAppExtNSLoop>(frame.get());
            looping->loops = settings_.loops;
            frame->extensions().add(std::move(looping));
        }
        frame->setFrameBounds(static_cast<std::uint16_t>(changed.left), static_cast<std::uint16_t>(changed.top),
                              static_cast<std::uint16_t>(changed.width()),
                              static_cast<std::uint16_t>(changed.height()));
        if (localTable)
            for (const TReductionColor& color : *localTable)
                frame->colorMap().addColor(rgb(color.red, color.green, color.blue));
        bool transparentPixels = false;
        for (int y = changed.top; y < changed.bottom; ++y) {
            const std::uint8_t* from = indices.data() + std::size_t(y) * std::size_t(width) + std::size_t(changed.left);
            std::uint8_t* to = frame->pixels() + std::size_t(y - changed.top) * std::size_t(changed.width());
            std::memcpy(to, from, std::size_t(changed.width()));
            transparentPixels |= anyTransparent && std::memchr(to, transparentIndex, std::size_t(changed.width()));
        }
        // A still picture needs a graphic control only for its transparency.
        if (count > 1 || transparentPixels) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
            control->setDelay(delay);
            control->setDisposal(static_cast<int>(transparentPixels ? Disposal::RestoreBackground : Disposal::Keep));
            if (transparentPixels) {
                control->setTransparent(true);
                control->setTransparentIndex(transparentIndex);
            }
            frame->extensions().add(std::move(control));
        }
        last = frame.get();
        image_.addFrame(std::move(frame));
    };
    // Scene by scene; one with a palette of its own starts from a whole frame, since the indices kept from the
    // frame before stood for other colours.
    std::unique_ptr<TTemporalDithering> dithering;
    for (std::size_t scene = 0; scene < palettes.scenes.size(); ++scene) {
        const int end = scene + 1 < palettes.scenes.size() ? palettes.scenes[scene + 1].firstPicture : count;
        const TReductionPalette& own = palettes.scenes[scene].palette;
        if (!dithering || !own.empty() || localTable) {
            localTable = own.empty() ? nullptr : &own;
            dithering = std::make_unique<TTemporalDithering>(own.empty() ? palettes.global : own, settings_.reduction,
                                                             settings_.stillTolerance, width, height, transparentIndex,
                                                             threads);
        }
        // A scene's pictures look ahead only within it: a cut ends every still run.
        for (int next = palettes.scenes[scene].firstPicture, mapped = next; mapped < end;) {
            checkCancelled();
            for (; next < end && next < mapped + dithering->batchSize() + TTemporalDithering::lookahead - 1; ++next) {
                std::unique_ptr<TBitmap> picture;
                if (spare.empty()) {
                    picture = std::make_unique<TBitmap>();
                } else {
                    picture = std::move(spare.back());
                    spare.pop_back();
                }
                clip_->pictures.readNext(*picture);
                window.push_back(std::move(picture));
            }
            const int batchCount = std::min(end - mapped, dithering->batchSize());
            std::vector<TBitmap*> pictures;
            std::vector<const TBitmap*> following;
            for (int i = 0; i < int(window.size()); ++i)
                if (i < batchCount)
                    pictures.push_back(window[std::size_t(i)].get());
                else
                    following.push_back(window[std::size_t(i)].get());
            dithering->map(pictures, following, addFrame);
            for (int i = 0; i < batchCount; ++i) {
                spare.push_back(std::move(window.front()));
                window.pop_front();
            }
            mapped += batchCount;
            image_.progress(image_, TProgressStage::psRunning, mulDiv(made, 100, count), false, TRect{},
                            msg::Converting);
        }
    }
}

// The threads asked for, or one per core, but no more than let the pictures in flight (a picture, its mask
// and its indices, two a thread, besides those looked ahead at) stay within 256 MiB.
int TAnimationMaker::threadsFor(int width, int height) const {
    const std::int64_t inFlight = std::int64_t(width) * height * 2 * 6;
    const int affordable =
        int(std::max<std::int64_t>(1, (std::int64_t(256) << 20) / std::max<std::int64_t>(inFlight, 1)));
    return std::min(settings_.threads > 0 ? settings_.threads : coreCount(), affordable);
}

void makeAnimation(TGIFImage& image, const std::vector<const TBitmap*>& pictures, const TAnimationSettings& settings) {
    TAnimationMaker maker(image, settings);
    for (const TBitmap* picture : pictures) maker.addPicture(*picture);
    maker.finish();
}

}  // namespace tarvo
