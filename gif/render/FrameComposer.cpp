#include "gif/render/FrameComposer.h"

#include <algorithm>
#include <cstdint>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/Painter.h"
#include "gif/render/PictureBytes.h"
#include "platform/graphics/Canvas.h"

namespace tarvo {

namespace {
// Transparent pixels show what is below, as in every viewer; one pass, on the calling thread.
constexpr TGIFPaintFlags ComposerFlags = static_cast<TGIFPaintFlags>(pfAnimate | pfTransparent);
}  // namespace

void TGIFFrameComposer::PainterDeleter::operator()(TGIFPainter* painter) const {
    // Never started: deleting it detaches it from the image's painter list.
    delete painter;
}

TGIFFrameComposer::TGIFFrameComposer(TGIFImage& image, std::optional<TColor> background)
    : image_(image), transparent_(!background), background_(background ? *background : undrawnColor(image)) {
    const int width = image.width();
    const int height = image.height();
    picture_.setPixelFormat(TPixelFormat::pf32bit);
    picture_.setSize(width, height);
    picture_.canvas().brushColor = background_;
    picture_.canvas().fillRect({0, 0, width, height});
    changed_ = {TRect{0, 0, width, height}};
    if (image.frames().count() == 0 || width <= 0 || height <= 0) {
        ended_ = true;
        return;
    }
    // The painter takes its compositing buffers from what the picture shows: restoring to background
    // brings back the background composed over. Listed with the image, it hears when the image stops its
    // painters and forgets an image that is destroyed.
    painter_.reset(new TGIFPainter(&image, ComposerFlags, {0, 0, width, height}, &picture_.canvas()));
    image.painterList.add(painter_.get());
}

TGIFFrameComposer::~TGIFFrameComposer() = default;

bool TGIFFrameComposer::next() {
    if (!ended_ && (painter_->terminated() || !painter_->image)) ended_ = true;
    const int following = index_ + 1;
    if (!ended_ && (following >= image_.frames().count() || image_.frames().frame(following)->empty())) ended_ = true;
    if (ended_) return false;

    TGIFSubImage& frame = *image_.frames().frame(following);
    TGIFPainter& painter = *painter_;
    painter.setCurrentFrame(following);
    painter.paintFrame(frame);
    index_ = following;
    played_ = playedControl(frame);
    if (index_ > 0) changed_ = painter.lastPaintAreas();
    return true;
}

std::unique_ptr<TBitmap> TGIFFrameComposer::rgbaPicture() const {
    return rgbaPictureOf(picture_, transparent_ ? std::optional<TColor>(background_) : std::nullopt);
}

std::unique_ptr<TBitmap> composeFrameRGBA(TGIFImage& image, int index, std::optional<TColor> background) {
    if (index < 0 || index >= image.frames().count()) raiseGIFError(msg::FrameIndexOutOfRange);
    TGIFFrameComposer composer(image, background ? *background : undrawnColor(image, index + 1));
    while (composer.index() < index)
        if (!composer.next()) raiseGIFError(msg::FrameIndexOutOfRange);
    return rgbaPictureOf(composer.picture(), background ? std::nullopt : std::optional<TColor>(composer.background()));
}

TColor undrawnColor(TGIFImage& image, int frames) {
    const int count = frames < 0 ? image.frames().count() : std::min(frames, image.frames().count());
    // Every colour the frames can put on a picture: their bitmaps' colour tables (drawing reads nothing
    // else), as 0x00RRGGBB words.
    std::vector<std::uint32_t> drawn;
    std::vector<TPaletteEntry> previous;
    for (int i = 0; i < count; ++i) {
        const TBitmap* bitmap = frameBitmapOf(*image.frames().frame(i));
        if (!bitmap) continue;
        // Frames that share the global colours have equal tables: each is counted once.
        if (bitmap->colorTable() == previous) continue;
        previous = bitmap->colorTable();
        for (const TPaletteEntry& entry : previous)
            drawn.push_back(std::uint32_t{entry.red} << 16 | std::uint32_t{entry.green} << 8 | entry.blue);
    }
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    // The lowest colour not drawn: the first gap in the sorted words.
    std::uint32_t word = 0;
    for (const std::uint32_t color : drawn) {
        if (color != word) break;
        ++word;
    }
    if (word > 0xFFFFFFu) raiseGIFError(msg::NoColorForTransparency);
    return rgb(static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
               static_cast<std::uint8_t>(word));
}

}  // namespace tarvo
