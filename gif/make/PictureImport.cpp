// Another picture becomes a frame: indexed bitmaps as they are, full-colour ones reduced with the image's
// settings.

#include "gif/make/PictureImport.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/Palettes.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

namespace {

// Numbers above 6 raise, so the Bayer and BlueNoise kernels cannot be reached through an image's
// dither method.
TDitherKernel ditherKernelOf(std::uint8_t method) {
    switch (method) {
        case 0: return TDitherKernel::None;
        case 1: return TDitherKernel::FloydSteinberg;
        case 2: return TDitherKernel::Stucki;
        case 3: return TDitherKernel::Sierra;
        case 4: return TDitherKernel::JarvisJudiceNinke;
        case 5: return TDitherKernel::StevensonArce;
        case 6: return TDitherKernel::Burkes;
        default: raiseGIFError(msg::InvalidReductionMethod);
    }
}

// The size of a palette whose indices take this many bits: 5 bits give 32 colours, and the range
// checked gives 2 to 256.
int colorsForBits(std::int32_t bits) {
    if (bits < 1 || bits > 8) raiseGIFError(msg::InvalidReductionMethod);
    return 1 << bits;
}

// The sides are checked while still ints, because the casts to 16 bits would wrap a larger value
// into one that looks valid. The frame is placed at the top left corner.
void setFrameSize(TGIFSubImage& frame, int width, int height) {
    if (width < 1 || height < 1 || width > MaxFrameSide || height > MaxFrameSide)
        raiseGIFError(msg::InvalidImageDimensions);
    frame.setFrameBounds(0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
}

// 1- and 8-bit bitmaps keep their colour table and indices.
void takeIndexedBitmap(TGIFSubImage& frame, const TBitmap& bitmap) {
    // The bounds come first: the loops below write width * height bytes into the frame's pixels.
    setFrameSize(frame, bitmap.width(), bitmap.height());
    // The indices are copied unchanged, so the colours have to go in by the table's own order.
    for (const TPaletteEntry& entry : bitmap.colorTable())
        frame.colorMap().addColor(rgb(entry.red, entry.green, entry.blue));
    std::uint8_t* pixels = frame.pixels();
    const auto width = static_cast<std::size_t>(bitmap.width());
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* row = bitmap.scanLine(y);
        // The frame's rows follow each other without padding, one byte a pixel, so each row is
        // placed separately instead of copying the bitmap as one block.
        std::uint8_t* out = pixels + static_cast<std::size_t>(y) * width;
        if (bitmap.pixelFormat() == TPixelFormat::pf8bit) {
            std::memcpy(out, row, width);
        } else {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right
            // by 5.
            for (std::size_t x = 0; x < width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
}

class TReducingImporter final : public TGIFPictureImporter {
public:
    // Brackets the conversion with progress: once psStarting is sent, psEnding follows whether
    // convert returns or throws, with 100 or 0, and the exception goes on to the caller. A frame
    // without an image raises before any progress is sent.
    void importPicture(TGIFSubImage& frame, const TGraphic& picture) override {
        TGIFImage* image = frame.gifImage();
        if (!image) raiseGIFError(msg::UnsupportedObjectType);
        image->progress(*image, TProgressStage::psStarting, 0, false, TRect{}, msg::Converting);
        try {
            convert(frame, *image, picture);
        } catch (...) {
            image->progress(*image, TProgressStage::psEnding, 0, false, TRect{}, msg::Converting);
            throw;
        }
        image->progress(*image, TProgressStage::psEnding, 100, false, TRect{}, msg::Converting);
    }

private:
    static void convert(TGIFSubImage& frame, const TGIFImage& image, const TGraphic& picture) {
        // Any other graphic draws itself into a bitmap first (a GIF gives its whole-image bitmap).
        const auto* bitmap = dynamic_cast<const TBitmap*>(&picture);
        // Declared outside the branch, since it owns the bitmap that the pointer refers to until
        // the end of the function.
        std::unique_ptr<TBitmap> drawn;
        if (!bitmap) {
            drawn = std::make_unique<TBitmap>();
            drawn->assign(&picture);
            bitmap = drawn.get();
        }
        if (bitmap->empty()) raiseGIFError(msg::ImageIsEmpty);
        // Indexed bitmaps return before the reduction settings are read, so an invalid method or
        // bit count in the image does not stop them.
        if (bitmap->pixelFormat() == TPixelFormat::pf1bit || bitmap->pixelFormat() == TPixelFormat::pf8bit) {
            takeIndexedBitmap(frame, *bitmap);
            return;
        }
        const TImportReduction reduction = importReductionOf(image);
        // setFrameSize checks this again, but only after the palette has been worked out from the
        // picture's pixels.
        if (bitmap->width() > MaxFrameSide || bitmap->height() > MaxFrameSide)
            raiseGIFError(msg::InvalidImageDimensions);
        // Kept in a local because TPaletteMapping holds a reference to the colours it is given.
        const TReductionPalette palette =
            reduction.systemColors ? systemPalette() : paletteFor({bitmap}, reduction.options);
        fillFrame(frame, TPaletteMapping(*bitmap, palette, reduction.options), false);
    }
};

}  // namespace

void installGIFPictureImporter() {
    // Static, so that the address handed to the engine stays valid after this returns; calling it
    // again installs the same object.
    static TReducingImporter importer;
    gifEngine().importer = &importer;
}

// Turns the image's numeric settings into reduction options. The bit count is read only for
// methods 3, 5 and 7, so a bad one passes unnoticed with the others; a dither number out of range
// raises whatever the method.
TImportReduction importReductionOf(const TGIFImage& image) {
    TImportReduction reduction;
    TColorReductionOptions& options = reduction.options;
    options.dither = ditherKernelOf(image.ditherMethod);
    switch (image.reductionMethod) {
        case 0:
        case 8:
            options.palette = TPaletteChoice::Octree;
            options.colors = 256;
            break;
        // The palette choice keeps its default here, so callers must test systemColors before
        // asking paletteFor for colours.
        case 1: reduction.systemColors = true; break;
        case 3:
        case 5:
            options.palette = TPaletteChoice::Grey;
            options.colors = colorsForBits(image.reductionBits);
            break;
        case 4: options.palette = TPaletteChoice::BlackWhite; break;
        case 6: options.palette = TPaletteChoice::Web; break;
        case 7:
            options.palette = TPaletteChoice::Octree;
            options.colors = colorsForBits(image.reductionBits);
            break;
        default: raiseGIFError(msg::InvalidReductionMethod);
    }
    return reduction;
}

// With usesGlobalTable the frame gets no colours of its own, and its indices count on the global
// table holding picture.palette() in the same order.
void fillFrame(TGIFSubImage& frame, const TPaletteMapping& picture, bool usesGlobalTable) {
    setFrameSize(frame, picture.width(), picture.height());
    if (!usesGlobalTable)
        for (const TReductionColor& color : picture.palette())
            frame.colorMap().addColor(rgb(color.red, color.green, color.blue));
    picture.mapInto(frame.pixels());
    // The index is -1 when the picture has no transparent entry, and the frame then gets no
    // control extension from here.
    if (picture.transparentIndex() >= 0) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control->setTransparent(true);
        control->setTransparentIndex(static_cast<std::uint8_t>(picture.transparentIndex()));
        frame.extensions().add(std::move(control));
    }
}

}  // namespace tarvo
