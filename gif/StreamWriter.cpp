// Writing the model as a GIF stream, the reader's counterpart. What the model holds is written as it is:
// fields the reader kept (colour resolution, reserved bits, aspect ratio, every extension's bytes) travel
// unchanged, so that reading what was written gives the same model. Only what a decoder relies on is made
// consistent with the model: the colour table flags and sizes, and the code size of the image data.

#include <algorithm>
#include <cstring>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/LzwEncoder.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Streams.h"

namespace tarvo {

namespace {

// A colour table as it is written: the entries of a map, then black up to a power of two that holds at
// least `reach` entries. A frame may make a transparent index of an entry its table does not have (the
// reader keeps that, and drawing shows such pixels as transparent all the same); a decoder takes
// transparency only from an index inside the table, so the written table grows to hold it. The map keeps
// its entries: only what is written is padded.
struct WrittenTable {
    const TGIFColorMap* map = nullptr;  // none: no table
    int reach = 0;

    int entries() const { return map ? std::max(map->count(), reach) : 0; }
    // The size exponent: 2^(exponent + 1) entries hold them all.
    int sizeExponent() const { return std::max(bitsForColors(entries()), 1) - 1; }
};

// One more than the largest transparent index of the frame's graphic controls, 0 without one: the reader
// takes transparency from each control it reads.
int transparentReach(const TGIFSubImage& frame) {
    int reach = 0;
    const TGIFExtensionList& extensions = frame.extensions();
    for (const TGIFExtension& extension : extensions) {
        const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension);
        if (control && control->transparent()) reach = std::max(reach, control->transparentIndex() + 1);
    }
    return reach;
}

// A frame with an area is written with its descriptor and image data; one without (extensions before the
// trailer) as its extensions alone.
bool hasImage(const TGIFSubImage& frame) { return frame.width() > 0 && frame.height() > 0; }

WrittenTable writtenLocalTable(const TGIFSubImage& frame) {
    if (frame.colorMap().count() == 0) return {};
    return {&frame.colorMap(), hasImage(frame) ? transparentReach(frame) : 0};
}

// The global table written: the image's own, or, when it has none and a frame has no table of its own, the
// colours drawing shows such a frame in (frame 0's local table, which it borrows), so that the file shows the
// same pictures in every decoder. Without either, no table: drawing cannot show those frames, and the save
// fails (see checkWritable).
WrittenTable writtenGlobalTable(const TGIFImage& image) {
    const TGIFColorMap* map = image.header().colorMap().count() > 0 ? &image.header().colorMap() : nullptr;
    int reach = 0;
    bool borrowing = false;
    for (const TGIFSubImage& frame : image.frames()) {
        if (!hasImage(frame) || frame.colorMap().count() > 0) continue;
        borrowing = true;
        reach = std::max(reach, transparentReach(frame));
    }
    if (!map && borrowing && image.frames().count() > 0 && image.frames().frame(0)->colorMap().count() > 0)
        map = &image.frames().frame(0)->colorMap();
    if (!map) return {};
    return {map, reach};
}

// The flags of a screen or image descriptor for the colour table actually written. `sortFlag` and the size
// come from the table; a sort flag the file carried is kept, since the reader takes colours as they stand.
// Without a table the held flags stay as they were, less the table bit.
std::uint8_t flagsForTable(std::uint8_t held, const WrittenTable& table, std::uint8_t sortFlag, std::uint8_t keep) {
    if (table.entries() == 0) return static_cast<std::uint8_t>(held & ~TablePresent);
    std::uint8_t flags = static_cast<std::uint8_t>(TablePresent | (held & keep) | table.sizeExponent());
    if (table.map->sorted() || ((held & TablePresent) && (held & sortFlag))) flags |= sortFlag;
    return flags;
}

// The entries, then black up to the power of two the flags declare.
void writeColorTable(TStream& stream, const WrittenTable& written) {
    if (written.entries() == 0) return;
    const TGIFColorMap& map = *written.map;
    std::vector<std::uint8_t> table(std::size_t(3) << (written.sizeExponent() + 1), 0);
    std::copy_n(map.entries(), std::size_t(3) * map.count(), table.begin());
    stream.writeBuffer(table.data(), static_cast<std::int64_t>(table.size()));
}

// A frame's pixels as the encoder takes them. A descriptor may have been given a larger area than the
// pixels made for it: what the pixels do not cover is written as index 0, as a copy of the frame has it.
struct FrameIndices {
    std::vector<std::uint8_t> padded;
    IndexSource source;
};

FrameIndices frameIndices(const TGIFSubImage& frame) {
    FrameIndices indices;
    const std::int64_t area = std::int64_t(frame.width()) * frame.height();
    const std::uint8_t* pixels = frame.pixels();
    if (!pixels || frame.pixelCount() < area) {
        indices.padded.assign(static_cast<std::size_t>(area), 0);
        if (pixels) std::copy_n(pixels, frame.pixelCount(), indices.padded.begin());
        pixels = indices.padded.data();
    }
    indices.source = {pixels, frame.width(), frame.height(), frame.interlaced()};
    return indices;
}

// Every index of the frame or-ed together: the highest bit is the largest index's, and eight bytes at a
// time it costs a fraction of a maximum taken byte by byte.
unsigned indexBitsOf(const IndexSource& source) {
    const std::size_t count = std::size_t(source.width) * std::size_t(source.height);
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, source.pixels + i, 8);
        bits |= word;
    }
    for (; i < count; ++i) bits |= source.pixels[i];
    for (int shift = 32; shift >= 8; shift /= 2) bits |= bits >> shift;
    return static_cast<unsigned>(bits & 0xFF);
}

// A frame of extensions alone can only be written where the file ends: anywhere else its extensions
// stand before the next image and join that image's frame when read (the reader keeps them as a frame of
// their own only when a stray byte, with a warning, cuts them off). A graphic control among them would
// take over the control of that image, its delay, disposal and transparency, and is left out.
void writeExtensionsAheadOfAnImage(const TGIFSubImage& frame, TStream& stream) {
    const TGIFExtensionList& extensions = frame.extensions();
    for (const TGIFExtension& extension : extensions)
        if (extension.extensionLabel() != GraphicControlLabel) extension.saveToStream(stream);
}

// A frame without an area that has a graphic control, ahead of an image: a file's frame of width or height
// 0 (which the reader sizes to the screen, so only a screen of no width or height leaves it so), or a graphic
// control cut off before its image. Every decoder waits its delay without drawing anything; a descriptor
// of no area is not readable by all of them, so it is written as one fully transparent pixel: its other
// extensions, one graphic control with the frame's delay and wait for user input, and a 1 x 1 image with
// a table of two blacks whose index 0 is transparent. Restoring that pixel to the background would clear
// what lies under it, where the frame drew nothing: it keeps instead.
//
//   21 F9 04 flags delay(2) 00 00     graphic control, transparent index 0
//   2C left(2) top(2) 01 00 01 00 80  descriptor, local table of 2 entries
//   00 00 00 00 00 00                 two black entries
//   02 02 44 01 00                    one index 0: clear, 0, end at code size 2
void writeTimingFrame(const TGIFSubImage& frame, const TGIFHeader& header, LzwEncoder& encoder, TStream& stream) {
    writeExtensionsAheadOfAnImage(frame, stream);
    const PlayedControl played = playedControl(frame);
    // The disposal as stored, reserved values included, except that restoring to background keeps.
    const int disposal =
        played.disposal == Disposal::RestoreBackground ? static_cast<int>(Disposal::Keep) : played.storedDisposal;
    std::uint8_t control[8] = {ExtensionIntroducer, GraphicControlLabel, 4};
    control[3] = static_cast<std::uint8_t>((disposal << ControlDisposalShift) |
                                           (played.userInput ? ControlUserInput : 0) | ControlTransparent);
    putWord(control + 4, played.delay);
    stream.writeBuffer(control, sizeof control);

    // At the frame's place when that lies on the screen, so that the screen does not grow.
    std::uint8_t descriptor[10] = {ImageSeparator};
    const auto onScreen = [](std::uint16_t at, std::uint16_t side) {
        return static_cast<std::uint16_t>(std::min<int>(at, std::max<int>(side, 1) - 1));
    };
    putWord(descriptor + 1, onScreen(frame.descriptor.left, header.screenWidth));
    putWord(descriptor + 3, onScreen(frame.descriptor.top, header.screenHeight));
    putWord(descriptor + 5, 1);
    putWord(descriptor + 7, 1);
    descriptor[9] = ImageLocalTable;
    stream.writeBuffer(descriptor, sizeof descriptor);
    const std::uint8_t blacks[6] = {};
    stream.writeBuffer(blacks, sizeof blacks);
    const std::uint8_t pixel = 0;
    encoder.encode({&pixel, 1, 1, false}, LzwEncoder::minimumCodeSizeFor(0), stream);
}

WrittenTable writtenGlobalTable(const TGIFHeader& header) {
    if (const TGIFImage* image = header.gifImage()) return writtenGlobalTable(*image);
    return {header.colorMap().count() > 0 ? &header.colorMap() : nullptr, 0};
}

}  // namespace

//   offset  size  field
//   0       6     "GIF87a" or "GIF89a"
//   6       7     screen descriptor (see TGIFHeader)
//   13      3*n   global colour table, n = 2^(size exponent + 1)
void TGIFHeader::saveToStream(TStream& stream, int version) const {
    std::uint8_t bytes[13] = {'G', 'I', 'F'};
    std::copy_n(gifVersionText(version), 3, bytes + 3);
    putWord(bytes + 6, screenWidth);
    putWord(bytes + 8, screenHeight);
    bytes[10] = writtenScreenFlags();
    bytes[11] = backgroundIndex;
    bytes[12] = aspectRatio;
    stream.writeBuffer(bytes, sizeof bytes);
    writeColorTable(stream, writtenGlobalTable(*this));
}

std::uint8_t TGIFHeader::writtenScreenFlags() const {
    const WrittenTable table = writtenGlobalTable(*this);
    std::uint8_t flags = flagsForTable(screenFlags, table, ScreenSorted, ScreenColorResolution);
    // The colour resolution tells how deep the source's colours were; flags that held no table tell nothing
    // of it, and the table's own depth stands in.
    if (table.entries() > 0 && !(screenFlags & TablePresent))
        flags = static_cast<std::uint8_t>((flags & ~ScreenColorResolution) | (table.sizeExponent() << 4));
    return flags;
}

std::uint8_t TGIFSubImage::writtenImageFlags() const {
    // Interlace and the two reserved bits are kept as held.
    return flagsForTable(descriptor.imageFlags, writtenLocalTable(*this), ImageSorted, ImageInterlaced | ImageReserved);
}

//   extensions          each as its kind writes it
//   image descriptor    10 bytes (see TGIFImageDescriptor)
//   local colour table  3*n bytes when the frame has one
//   image data          LZW minimum code size, data sub-blocks, 0x00
void TGIFSubImage::saveToStream(TStream& stream, LzwEncoder& encoder) const {
    extensions_.saveToStream(stream);
    if (!hasImage(*this)) return;
    std::uint8_t bytes[10] = {ImageSeparator};
    putWord(bytes + 1, descriptor.left);
    putWord(bytes + 3, descriptor.top);
    putWord(bytes + 5, descriptor.width);
    putWord(bytes + 7, descriptor.height);
    bytes[9] = writtenImageFlags();
    stream.writeBuffer(bytes, sizeof bytes);
    writeColorTable(stream, writtenLocalTable(*this));

    const FrameIndices indices = frameIndices(*this);
    // The code size follows the indices present, not the table: a frame that uses few entries of a large
    // table codes in fewer bits.
    encoder.encode(indices.source, LzwEncoder::minimumCodeSizeFor(indexBitsOf(indices.source)), stream);
}

void TGIFTrailer::saveToStream(TStream& stream) const { stream.writeBuffer(&TrailerMarker, 1); }

// What a decoder needs of every frame, checked before anything is written: colours for every image.
void TGIFImage::checkWritable() const {
    if (writtenGlobalTable(*this).entries() > 0) return;
    for (const TGIFSubImage& frame : frames_) {
        if (hasImage(frame) && frame.colorMap().count() == 0) raiseGIFError(msg::NoColorTable);
    }
}

// 89a as soon as anything written needs it: a frame, the header (its aspect ratio or sorted table), or a
// sort flag kept from the file, which is a 89a field as much as one the model set.
int TGIFImage::writtenVersion() const {
    constexpr std::uint8_t SortedScreenTable = ScreenGlobalTable | ScreenSorted;
    constexpr std::uint8_t SortedFrameTable = ImageLocalTable | ImageSorted;
    bool sortFlag = (header_.writtenScreenFlags() & SortedScreenTable) == SortedScreenTable;
    for (const TGIFSubImage& frame : frames_)
        sortFlag = sortFlag || (hasImage(frame) && (frame.writtenImageFlags() & SortedFrameTable) == SortedFrameTable);
    return sortFlag ? gv89a : std::max({requiredVersion(), header_.requiredVersion(), int(gv87a)});
}

void TGIFImage::saveToStream(TStream& stream) {
    progress(*this, TProgressStage::psStarting, 0, false, TRect{}, msg::Saving);
    try {
        checkWritable();
        header_.saveToStream(stream, writtenVersion());
        // About 270 KB of code tables, set up once for every frame; kept off the stack of the saving thread.
        const auto encoder = std::make_unique<LzwEncoder>();
        int lastImage = -1;
        for (int i = 0; i < frames_.count(); ++i)
            if (hasImage(*frames_.frame(i))) lastImage = i;
        for (int i = 0; i < frames_.count(); ++i) {
            const TGIFSubImage& frame = *frames_.frame(i);
            if (i < lastImage && !hasImage(frame) && playedControl(frame).present) {
                writeTimingFrame(frame, header_, *encoder, stream);
            } else if (i < lastImage && !hasImage(frame)) {
                writeExtensionsAheadOfAnImage(frame, stream);
            } else {
                frame.saveToStream(stream, *encoder);
            }
            progress(*this, TProgressStage::psRunning, mulDiv(i + 1, 100, frames_.count()), false, TRect{},
                     msg::Saving);
        }
        TGIFTrailer(this).saveToStream(stream);
    } catch (...) {
        progress(*this, TProgressStage::psEnding, 0, false, TRect{}, msg::Saving);
        throw;
    }
    progress(*this, TProgressStage::psEnding, 100, false, TRect{}, msg::Saving);
}

}  // namespace tarvo
