// Deep copies of images, headers, colour tables and frames. The destination shares nothing with the
// source, so the source can go without effect on the copy.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace tarvo {

void TGIFColorMap::assign(const TPersistent* source) {
    const auto* map = dynamic_cast<const TGIFColorMap*>(source);
    if (!map) {
        TPersistent::assign(source);
        return;
    }
    if (map == this) return;  // clearing first would lose the very entries to copy
    clear();
    if (map->capacity_ > 0) {
        auto* block = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(map->capacity_), 3));
        if (!block) throw EOutOfMemory();
        entries_.reset(block);
        std::memcpy(block, map->entries_.get(), static_cast<std::size_t>(map->count_) * 3);
    }
    capacity_ = map->capacity_;
    count_ = map->count_;
    sorted_ = map->sorted_;
    mapChanged();
}

void TGIFHeader::assign(const TPersistent* source) {
    if (source == this) return;
    if (const auto* header = dynamic_cast<const TGIFHeader*>(source)) {
        colorMap_.assign(&header->colorMap_);
        screenWidth = header->screenWidth;
        screenHeight = header->screenHeight;
        screenFlags = header->screenFlags;
        backgroundIndex = header->backgroundIndex;
        aspectRatio = header->aspectRatio;
        return;
    }
    if (const auto* map = dynamic_cast<const TGIFColorMap*>(source)) {
        if (map == &colorMap_) {
            // Clearing first would empty the very table to copy: keep the colours, clear the rest.
            clearScreenDescriptor();
            return;
        }
        clear();
        colorMap_.assign(map);
        return;
    }
    TPersistent::assign(source);
}

void TGIFSubImage::assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        clear();
        return;
    }
    const auto* frame = dynamic_cast<const TGIFSubImage*>(source);
    if (!frame) {
        importPicture(source);
        return;
    }
    clear();
    if (frame->empty()) return;  // not even the descriptor, colours or extensions of an empty frame

    descriptor = frame->descriptor;
    transparent = frame->transparent;
    allocatePixels();
    // The source's buffer may be smaller than its descriptor says (the descriptor is open to anyone):
    // copy what both hold, the rest stays 0.
    if (pixels_ && frame->pixels_)
        std::memcpy(pixels_.get(), frame->pixels_.get(),
                    static_cast<std::size_t>(std::min(pixelCount_, frame->pixelCount_)));
    colorMap_.assign(&frame->colorMap_);

    if (frame->extensions_.count() > 0) {
        // Extensions travel in their GIF form and are read back as the reader would, so every kind is
        // re-created by its label and identifier and the first graphic control links itself to this frame.
        TMemoryStream stream;
        frame->extensions_.saveToStream(stream);
        stream.setPosition(0);
        extensions_.loadFromStream(stream, *this);
    }

    // A frame bitmap already built travels too; the mask does not. needMask is still set, so a
    // transparent copy rebuilds bitmap and mask together the first time its mask is asked for.
    std::unique_lock<std::recursive_mutex> lock;
    if (frame->gifImage_) lock = std::unique_lock(frame->gifImage_->cacheLock);
    if (frame->drawing.bitmap) {
        drawing.bitmap = std::make_unique<TBitmap>();
        drawing.bitmap->assign(frame->drawing.bitmap.get());
    }
}

void TGIFSubImage::importPicture(const TPersistent* source) {
    const auto* picture = dynamic_cast<const TGraphic*>(source);
    TGIFPictureImporter* importer = gifEngine().importer;
    if (!picture || !importer) {
        TPersistent::assign(source);
        return;
    }
    clear();
    try {
        importer->importPicture(*this, *picture);
    } catch (...) {
        clear();  // nothing half-built stays behind
        throw;
    }
}

void TGIFImage::assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        clear();
        return;
    }
    const auto* image = dynamic_cast<const TGIFImage*>(source);
    if (!image) {
        // Another picture becomes the one frame of this image. When it cannot be converted the half-built
        // frame is gone, and the picture is asked to copy itself in: the platform's conversion error
        // unless it knows how.
        clear();
        if (gifEngine().importer && dynamic_cast<const TGraphic*>(source)) {
            try {
                addFrame(*source);
                return;
            } catch (const EConvertError&) {
                clear();
            }
        }
        TPersistent::assign(source);
        return;
    }

    clear();
    onProgress = image->onProgress;
    warningHandler = image->warningHandler;
    // The source's handlers serve only while the copy runs, however it ends: a progress handler that
    // aborts the copy must not stay behind either.
    struct HandlerRelease {
        TGIFImage& image;
        ~HandlerRelease() {
            image.warningHandler = nullptr;
            image.onProgress = nullptr;
        }
    } releaseHandlers{*this};
    progress(*this, TProgressStage::psStarting, 0, false, TRect{}, msg::Copying);
    try {
        header_.assign(&image->header_);

        painterPriority = image->painterPriority;
        paintBackground = image->paintBackground;
        paintFlags = image->paintFlags;
        reductionMethod = image->reductionMethod;
        ditherMethod = image->ditherMethod;
        forcedFrame = image->forcedFrame;
        warningHandler = image->warningHandler;
        startHandler = image->startHandler;
        frameHandler = image->frameHandler;
        endHandler = image->endHandler;
        afterFrameHandler = image->afterFrameHandler;
        loopHandler = image->loopHandler;

        const int frameCount = image->frames_.count();
        for (int i = 0; i < frameCount; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->assign(image->frames_.frame(i));
            addFrame(std::move(frame));
            progress(*this, TProgressStage::psRunning, mulDiv(i + 1, 100, image->frames_.count()), false, TRect{},
                     msg::Copying);
        }
        growScreenToFrames();
    } catch (...) {
        progress(*this, TProgressStage::psEnding, 0, false, TRect{}, msg::Copying);
        throw;
    }
    progress(*this, TProgressStage::psEnding, 100, false, TRect{}, msg::Copying);
}

}  // namespace tarvo
