#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gif/ColorMap.h"
#include "gif/Format.h"
#include "gif/PainterControl.h"
#include "platform/core/ThreadList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphic.h"

namespace tarvo {

class TGIFImage;
class TGIFSubImage;
class FrameReader;
class LzwEncoder;
class LargeBlock;
class TGIFExtension;
class TGIFGraphicControlExtension;
class TGIFPainter;
class TStream;

// Paint flags: how an image is drawn and animated.
using TGIFPaintFlags = std::uint16_t;
enum : TGIFPaintFlags {
    pfThreaded = 0x001,         // animation timing runs on a painter thread
    pfTransparent = 0x002,      // honour frame transparency
    pfAnimate = 0x004,          // play the frames in sequence; otherwise draw one frame
    pfRepeat = 0x008,           // with pfAnimate, play further passes
    pfRepeatForever = 0x010,    // repeat without end whatever the loop count
    pfKeepCanvasValid = 0x020,  // stop before a composed paint once the target device context is gone
    pfDirect = 0x040,           // paint onto the target canvas, not through the composite bitmap
    pfClearOnRepeat = 0x080,    // restore frame 0's area to background before composing it
    pfTile = 0x100,             // tile the image instead of stretching it
    pfDither = 0x200,           // dither frame bitmaps
    pfAutoDither = 0x400,       // with pfDither, dither only on palette displays
};

// GIF versions as numbers; gifVersionText gives the three characters written after "GIF".
enum TGIFVersion : int { gvNone = 0, gv87a = 1, gv89a = 2 };
const char* gifVersionText(int version);

// How many pixels an image may declare, in proportion to what its file really holds. Its frames together,
// and its logical screen on its own, may cover at most
//
//     basePixels + pixelsPerDataByte x (bytes of image data read)
//
// pixels. The frames stand for their index buffers (filled where data never reaches) and the bitmaps made
// from them; the screen for every buffer that drawing and playing make at its size (the composite bitmap,
// a painter's composition, scratch and background buffers, a tool's canvas). A stream that declares more
// fails to load with "Image dimensions exceed the pixel budget", before anything of that size is made.
struct TGIFPixelBudget {
    // Any image may be this large whatever its data holds: 1 Mpix, a 1024 x 1024 picture. Together with
    // the most that 16 KiB of data can yield, it keeps what any file of 16 KiB costs under 1 GiB.
    std::int64_t basePixels = std::int64_t(1) << 20;
    // The most pixels one byte of image data can yield: a code takes 12 bits once strings grow long, and
    // yields at most 4096 pixels, so no decoder gets more than 4096 / 1.5 = 2730.7 pixels from a byte.
    std::int64_t pixelsPerDataByte = 2731;

    // The pixels allowed for so many bytes of image data; saturates instead of overflowing.
    std::int64_t allowance(std::int64_t dataBytes) const;
};

// The colour value that means "no background colour chosen".
inline constexpr TColor NoBackground = 0x1FFFFFFF;

using TGIFWarningHandler = std::function<void(TObject& sender, int severity, const std::string& message)>;
using TGIFPainterHandler = std::function<void(TGIFPainter& painter)>;

// Base of every part of a GIF that knows its image. The image reference never owns.
class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFImage* image) : gifImage_(image) {}
    const char* className() const override { return "TGIFItem"; }

    TGIFImage* gifImage() const { return gifImage_; }
    // The GIF version this item needs to be written: 87a unless a kind says otherwise.
    virtual int requiredVersion() const { return gv87a; }
    // Passes the warning to the image with this item as sender.
    virtual void reportWarning(int severity, const std::string& message);

protected:
    TGIFImage* gifImage_;
};

// Walks a list's items as the kind the list holds, for range-for; the list must not change meanwhile.
template <class Item>
class TGIFListIterator {
public:
    using Position = std::vector<std::unique_ptr<TGIFItem>>::const_iterator;
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;

    TGIFListIterator() = default;
    explicit TGIFListIterator(Position at) : at_(at) {}
    Item& operator*() const { return static_cast<Item&>(**at_); }
    Item* operator->() const { return &**this; }
    TGIFListIterator& operator++() {
        ++at_;
        return *this;
    }
    TGIFListIterator operator++(int) {
        TGIFListIterator before = *this;
        ++at_;
        return before;
    }
    bool operator==(const TGIFListIterator&) const = default;

private:
    Position at_{};
};

// Base of the engine's owning lists. A list owns its items: deleting an item or clearing the list
// destroys them. An item destroyed from outside takes itself out of its list first.
class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFImage* image) : gifImage_(image) {}
    ~TGIFList() override;
    const char* className() const override { return "TGIFList"; }

    TGIFImage* gifImage() const { return gifImage_; }
    int count() const { return static_cast<int>(items_.size()); }
    // "List index out of bounds (%d)" for a bad index.
    TGIFItem* item(int index) const;
    int indexOf(const TGIFItem* item) const;

    void deleteAt(int index);  // the item leaves the list, then is destroyed
    // Takes the item out without destroying it and returns its former index (-1 when absent). Whoever
    // calls this takes the item over; an item calls it on itself while it is being destroyed.
    int remove(TGIFItem* item);
    void clear();

    virtual void reportWarning(int severity, const std::string& message);

protected:
    int addItem(std::unique_ptr<TGIFItem> item);
    template <class Item>
    TGIFListIterator<Item> firstItem() const {
        return TGIFListIterator<Item>(items_.begin());
    }
    template <class Item>
    TGIFListIterator<Item> pastLastItem() const {
        return TGIFListIterator<Item>(items_.end());
    }

private:
    TGIFImage* gifImage_;
    std::vector<std::unique_ptr<TGIFItem>> items_;
};

// The frames of an image, in file order.
class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* className() const override { return "TGIFImageList"; }

    TGIFSubImage* frame(int index) const;
    TGIFListIterator<TGIFSubImage> begin() const { return firstItem<TGIFSubImage>(); }
    TGIFListIterator<TGIFSubImage> end() const { return pastLastItem<TGIFSubImage>(); }
    int add(std::unique_ptr<TGIFSubImage> frame);

private:
    friend class TGIFImage;

    // Reads frames until the trailer, a byte that starts no block, or the end of the stream.
    void loadFromStream(TStream& stream, TGIFImage& image);
};

// The extensions that precede one frame, in file order.
class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* className() const override { return "TGIFExtensionList"; }

    TGIFExtension* extension(int index) const;
    TGIFListIterator<TGIFExtension> begin() const { return firstItem<TGIFExtension>(); }
    TGIFListIterator<TGIFExtension> end() const { return pastLastItem<TGIFExtension>(); }
    int add(std::unique_ptr<TGIFExtension> extension);
    // Reads the extensions ahead of a frame; stops at the image separator, the trailer, the end of the
    // stream or a stray byte, leaving the stream at that byte.
    void loadFromStream(TStream& stream, TGIFSubImage& frame);
    void saveToStream(TStream& stream) const;
};

// The logical screen descriptor and the global colour table.
//
//   offset  size  field
//   0       2     screenWidth      (the image width)
//   2       2     screenHeight     (the image height)
//   4       1     screenFlags      bit 7 global table, bits 6-4 colour resolution, bit 3 sorted, bits 2-0 size
//   5       1     backgroundIndex  into the global colour table
//   6       1     aspectRatio      stored as read
class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFImage* image);
    const char* className() const override { return "TGIFHeader"; }

    std::uint16_t screenWidth = 0;
    std::uint16_t screenHeight = 0;
    std::uint8_t screenFlags = 0;
    std::uint8_t backgroundIndex = 0;
    std::uint8_t aspectRatio = 0;

    TGIFGlobalColorMap& colorMap() { return colorMap_; }
    const TGIFGlobalColorMap& colorMap() const { return colorMap_; }

    // Empties the global colour table and zeroes the screen descriptor.
    void clear();

    int bitsPerPixel() const { return colorMap_.bitsPerPixel(); }
    int colorResolution() const { return bitsPerPixel() - 1; }
    int requiredVersion() const override;

    // Signature, screen descriptor and global colour table.
    void loadFromStream(TStream& stream);
    // From another header: its colour table, then its screen descriptor. From a colour table: a cleared
    // header with those colours.
    void assign(const TPersistent* source) override;

private:
    // The image writes its header and clears it.
    friend class TGIFImage;

    void clearScreenDescriptor();
    // The flags byte a writer would store for the current global colour table.
    std::uint8_t computeScreenFlags() const;
    void saveToStream(TStream& stream, int version) const;
    // The flags byte written: table presence, size and sort flag follow the colour table; the colour
    // resolution and, without a table, the other bits stay as held.
    std::uint8_t writtenScreenFlags() const;

    TGIFGlobalColorMap colorMap_;
};

// The image descriptor of a frame, field for field as in the file.
//
//   offset  size  field
//   0       1     separator   0x2C
//   1       2     left
//   3       2     top
//   5       2     width
//   7       2     height
//   9       1     imageFlags  bit 7 local table, bit 6 interlaced, bit 5 sorted, bits 2-0 size
struct TGIFImageDescriptor {
    std::uint8_t separator = ImageSeparator;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t imageFlags = 0;
};

// A frame's pixels: a block of its own from malloc, or a slice of a block that the frames of one load share
// (PixelArena), which lives as long as the last frame holding a slice of it.
struct FramePixelRelease {
    std::shared_ptr<const LargeBlock> sharedBlock;
    void operator()(std::uint8_t* pixels) const;
};
using FramePixels = std::unique_ptr<std::uint8_t[], FramePixelRelease>;

// What drawing derives from a frame: built on first use (gif/render), released by every change that
// affects it, never written back into the GIF data.
struct TGIFFrameDrawing {
    std::unique_ptr<TBitmap> bitmap;
    std::unique_ptr<TBitmap> mask;  // 1 bit per pixel, a set bit marks a transparent pixel
    bool needMask = true;
    PalettePtr localPalette;
};

// What drawing derives from a whole image: its palette and the picture its painters compose into.
struct TGIFImageDrawing {
    PalettePtr globalPalette;
    std::unique_ptr<TBitmap> compositeBitmap;
};

// One frame: descriptor, local colour table, pixel indices and the extensions read ahead of it.
class TGIFSubImage : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage* image);
    ~TGIFSubImage() override;
    const char* className() const override { return "TGIFSubImage"; }

    // Declared before the colour map so that the caches are still there when the map's last notification
    // reaches them.
    TGIFFrameDrawing drawing;

    TGIFImageDescriptor descriptor;
    bool transparent = false;
    // The first graphic control extension made for this frame; it lives in `extensions`.
    TGIFGraphicControlExtension* graphicControl = nullptr;

    TGIFLocalColorMap& colorMap() { return colorMap_; }
    const TGIFLocalColorMap& colorMap() const { return colorMap_; }
    TGIFExtensionList& extensions() { return extensions_; }
    const TGIFExtensionList& extensions() const { return extensions_; }

    // One colour index per pixel, rows top to bottom, width bytes each; null when there is none.
    std::uint8_t* pixels() { return pixels_.get(); }
    const std::uint8_t* pixels() const { return pixels_.get(); }
    std::int64_t pixelCount() const { return pixelCount_; }

    void clear();
    bool empty() const;

    int left() const { return descriptor.left; }
    int top() const { return descriptor.top; }
    int width() const { return descriptor.width; }
    int height() const { return descriptor.height; }
    TRect boundsRect() const { return {left(), top(), left() + width(), top() + height()}; }
    void setLeft(std::uint16_t value) { setFrameBounds(value, descriptor.top, descriptor.width, descriptor.height); }
    void setTop(std::uint16_t value) { setFrameBounds(descriptor.left, value, descriptor.width, descriptor.height); }
    void setWidth(std::uint16_t value) { setFrameBounds(descriptor.left, descriptor.top, value, descriptor.height); }
    void setHeight(std::uint16_t value) { setFrameBounds(descriptor.left, descriptor.top, descriptor.width, value); }
    // Stores the bounds; a new size releases the bitmap and mask and renews the pixels (all 0), and a
    // frame reaching past the image makes the image larger.
    void setFrameBounds(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height);

    // A zero-filled buffer of width x height bytes (none for an empty area). The memory is taken zeroed
    // from the system, so a huge frame that is never written costs address space, not pages.
    void allocatePixels();
    void releasePixels();
    // Allocates when there is no buffer; "Image is empty" when the frame has no area.
    void requirePixels();
    // Row y of the pixels and the pixel (x, y); "Invalid pixel coordinates" outside the frame.
    std::uint8_t* scanLine(int y);
    std::uint8_t pixel(int x, int y);

    // The local colour table when it has entries, else the global one when that has entries, else the
    // (empty) local table.
    TGIFColorMap& activeColorMap();
    bool interlaced() const { return (descriptor.imageFlags & ImageInterlaced) != 0; }

    int bitsPerPixel() const { return colorMap_.bitsPerPixel(); }
    int colorResolution() const { return bitsPerPixel() - 1; }
    int requiredVersion() const override;

    void releaseFrameBitmap();
    void releaseMask();  // also marks the mask as needed again
    // Replaces the cached palette; a built bitmap drawn with another palette goes and the image is told.
    void setLocalPalette(PalettePtr palette);

    // Extensions, image descriptor, local colour table and image data. The frame's area is charged to its
    // image's pixel budget before its pixels are made.
    void loadFromStream(TStream& stream);
    // A deep copy of another frame (nothing of an empty one); none clears the frame. Another picture is
    // converted by the installed importer (gif/PictureImporter.h); without one, or for what is not a
    // picture, the platform's conversion error. A failed conversion leaves the frame empty.
    void assign(const TPersistent* source) override;
    // The frame's palette as drawing uses it (framePaletteOf); none without the drawing code.
    const TPalette* palette();

protected:
    // A bitmap receives a copy of the frame bitmap.
    void assignTo(TPersistent& destination) const override;

private:
    // The image writes its frames, the frame list reads them, and the reader hands them their pixels.
    friend class TGIFImage;
    friend class TGIFImageList;
    friend class FrameReader;

    void importPicture(const TPersistent* source);
    // The frames of one load share one reader.
    void loadFromStream(TStream& stream, FrameReader& reader);
    // Takes over width x height bytes that the reader has made.
    void adoptPixels(FramePixels pixels);
    // Extensions, then, for a frame with an area, descriptor, local colour table and image data; the
    // frames of one save share one encoder.
    void saveToStream(TStream& stream, LzwEncoder& encoder) const;
    // The image flags written: table presence, size and sort flag follow the local colour table; interlace
    // and the reserved bits stay as held.
    std::uint8_t writtenImageFlags() const;

    TGIFLocalColorMap colorMap_;
    TGIFExtensionList extensions_;
    FramePixels pixels_;
    std::int64_t pixelCount_ = 0;
};

// The end-of-file marker; it has no data and lives only while a stream is read or written.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    const char* className() const override { return "TGIFTrailer"; }

private:
    friend class TGIFImage;

    void loadFromStream(TStream& stream);
    void saveToStream(TStream& stream) const;
};

// A whole GIF: header, frames, settings and the painters that play it.
class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    const char* className() const override { return "TGIFImage"; }

    // --- drawing state and caches
    bool insideDraw = false;
    // Frame bitmaps, masks and palettes are built on the main thread and on painter threads alike; this
    // lock guards them and the image's own palette and composite bitmap. Whoever holds it must not wait
    // for the main thread.
    mutable std::recursive_mutex cacheLock;
    // Whether the calling thread is inside this image's palette lookup. Each thread has its own guard,
    // so a lookup on one thread never fails because another thread is inside one.
    bool insidePaletteQuery() const;
    void setInsidePaletteQuery(bool inside) const;
    TGIFImageDrawing drawing;                   // guarded by cacheLock
    TGIFPainterControl* drawPainter = nullptr;  // not owned; the painter clears it when it leaves
    TThreadList<TGIFPainterControl*> painterList;

    // --- settings (the first eight and the pixel budget start from the engine-wide defaults)
    TGIFPaintFlags paintFlags;
    std::uint8_t reductionMethod;
    std::int32_t reductionBits;
    std::uint8_t ditherMethod;
    std::uint8_t compressionMethod;
    std::uint8_t painterPriority;
    std::int32_t animationSpeed;
    std::int32_t delayUnitMs;  // milliseconds a hundredth of a frame's delay plays for
    std::int32_t forcedFrame = -1;
    TColor paintBackground = NoBackground;
    TGIFPixelBudget pixelBudget;

    TGIFWarningHandler warningHandler;
    TGIFPainterHandler startHandler;
    TGIFPainterHandler frameHandler;
    TGIFPainterHandler afterFrameHandler;
    TGIFPainterHandler loopHandler;
    TGIFPainterHandler endHandler;

    TGIFImageList& frames() { return frames_; }
    const TGIFImageList& frames() const { return frames_; }
    TGIFHeader& header() { return header_; }
    const TGIFHeader& header() const { return header_; }

    // --- the graphic
    int width() const override { return header_.screenWidth; }
    int height() const override { return header_.screenHeight; }
    // Sizes are 16-bit in a GIF: values are clamped to 0..65535. A size that would cut off a frame fails
    // with "Image width too small for contained frames" (or height) and changes nothing.
    void setWidth(int value) override;
    void setHeight(int value) override;
    bool empty() const override { return frames_.count() == 0; }
    // The image's palette as drawing realises it (imagePaletteOf); none without the drawing code.
    const TPalette* palette() override;
    void setPalette(PalettePtr palette) override;
    void draw(TCanvas& canvas, const TRect& rect) override;
    void loadFromStream(TStream& stream) override;
    // Writes the image as a GIF stream at the stream's position: the signature of the version the image
    // requires, the screen descriptor and global colour table, each frame's extensions, descriptor, local
    // colour table and LZW image data (interlaced frames in their pass order), and the trailer. A table is
    // written padded with black to hold its frames' transparent indices, and an image without a global table
    // whose frames need one gets frame 0's colours, as drawing lends them; the model stays as it is. An
    // image that cannot be written fails before anything is written: "No global or local color table
    // defined" for a frame with pixels but no colours to draw with. Progress is reported with "Saving...".
    void saveToStream(TStream& stream) override;
    // A deep copy of another image: header, frames, settings and handlers; the source's warning and
    // progress handlers serve only while the copy runs. None clears the image. Another picture becomes
    // the image's one frame (see addFrame).
    void assign(const TPersistent* source) override;

    // Stops the painters, drops the frames, the global colours and the screen size.
    void clear();
    // Appends a frame of this image and answers its index.
    int addFrame(std::unique_ptr<TGIFSubImage> frame);
    // Converts another picture into a new frame at the top left, with the importer installed
    // (gif/PictureImporter.h), which makes the screen cover it; anything that is not a picture fails
    // with "Object type not supported for operation", and a failed conversion adds nothing.
    int addFrame(const TPersistent& source);

    int requiredVersion() const;
    int bitsPerPixel() const;
    int colorResolution() const;
    // The global colour table's entry at the background index.
    TColor backgroundColor();

    // Hands a warning to warningHandler; without one the warning is dropped.
    virtual void reportWarning(TObject& sender, int severity, const std::string& message);

    // Painters: stop every one and wait for those with a thread; stop the draw painter (no wait) and
    // free the composite bitmap.
    void haltAllPainters();
    void releaseCompositeBitmap();

private:
    // A frame being read charges its area to the pixel budget.
    friend class TGIFSubImage;

    // Enlarges the logical screen to cover every frame, without notice (clamped to 16 bits).
    void growScreenToFrames();
    // The pixel budget of a load: a frame of `area` pixels whose image data holds `dataBytes` bytes is
    // about to be made; "Image dimensions exceed the pixel budget" when the frames read so far and this
    // one cover more than the data read so far allows. Clearing the image starts the count again.
    void chargeFramePixels(std::int64_t area, std::int64_t dataBytes);
    // The same for the logical screen, once every frame has been read.
    void checkScreenPixels() const;
    void checkFramesFit(int newWidth, int newHeight, const char* message) const;
    void checkWritable() const;
    int writtenVersion() const;

    // What the frames read since the last clear declared, and the image data they carried.
    std::int64_t chargedFramePixels_ = 0;
    std::int64_t chargedDataBytes_ = 0;
    // A bitmap receives a copy of the whole-image bitmap.
    void assignTo(TPersistent& destination) const override;

    // Destroyed in reverse order: the header's colour map still reaches the caches above when it goes.
    TGIFImageList frames_;
    TGIFHeader header_;
};

}  // namespace tarvo
