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

// The size exponent of the table a map is written as: 2^(exponent + 1) entries hold all of its colours.
int tableSizeExponent(const TGIFColorMap& map) { return std::max(map.bitsPerPixel(), 1) - 1; }

// The flags of a screen or image descriptor for the colour table actually written. `sortFlag` and the size
// come from the map; a sort flag the file carried is kept, since the reader takes colours as they stand.
// Without a table the held flags stay as they were, less the table bit.
std::uint8_t flagsForTable(std::uint8_t held, const TGIFColorMap& map, std::uint8_t sortFlag, std::uint8_t keep) {
    if (map.count() == 0) return static_cast<std::uint8_t>(held & ~TablePresent);
    std::uint8_t flags = static_cast<std::uint8_t>(TablePresent | (held & keep) | tableSizeExponent(map));
    if (map.sorted() || ((held & TablePresent) && (held & sortFlag))) flags |= sortFlag;
    return flags;
}

// The entries, then black up to the power of two the flags declare.
void writeColorTable(TStream& stream, const TGIFColorMap& map) {
    if (map.count() == 0) return;
    std::vector<std::uint8_t> table(std::size_t(3) << (tableSizeExponent(map) + 1), 0);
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

// A frame with an area is written with its descriptor and image data; one without (extensions before the
// trailer) as its extensions alone.
bool hasImage(const TGIFSubImage& frame) { return frame.width() > 0 && frame.height() > 0; }

// A frame of extensions alone can only be written where the file ends: anywhere else its extensions
// stand before the next image and join that image's frame when read (the reader keeps them as a frame of
// their own only when a stray byte, with a warning, cuts them off). A graphic control among them would
// take over the control of that image, its delay, disposal and transparency, and is left out.
void writeExtensionsAheadOfAnImage(const TGIFSubImage& frame, TStream& stream) {
    const TGIFExtensionList& extensions = frame.extensions();
    for (int i = 0; i < extensions.count(); ++i)
        if (extensions.extension(i)->extensionLabel() != GraphicControlLabel)
            extensions.extension(i)->saveToStream(stream);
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
    writeColorTable(stream, colorMap_);
}

std::uint8_t TGIFHeader::writtenScreenFlags() const {
    std::uint8_t flags = flagsForTable(screenFlags, colorMap_, ScreenSorted, ScreenColorResolution);
    // The colour resolution tells how deep the source's colours were; flags that held no table tell nothing
    // of it, and the table's own depth stands in.
    if (colorMap_.count() > 0 && !(screenFlags & TablePresent))
        flags = static_cast<std::uint8_t>((flags & ~ScreenColorResolution) | (computeScreenFlags() & ScreenColorResolution));
    return flags;
}

std::uint8_t TGIFSubImage::writtenImageFlags() const {
    // Interlace and the two reserved bits are kept as held.
    return flagsForTable(descriptor.imageFlags, colorMap_, ImageSorted, ImageInterlaced | ImageReserved);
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
    writeColorTable(stream, colorMap_);

    const FrameIndices indices = frameIndices(*this);
    // The code size follows the indices present, not the table: a frame that uses few entries of a large
    // table codes in fewer bits.
    encoder.encode(indices.source, LzwEncoder::minimumCodeSizeFor(indexBitsOf(indices.source)), stream);
}

void TGIFTrailer::saveToStream(TStream& stream) const { stream.writeBuffer(&TrailerMarker, 1); }

// What a decoder needs of every frame, checked before anything is written.
void TGIFImage::checkWritable() const {
    const int globalColors = header_.colorMap().count();
    for (int i = 0; i < frames_.count(); ++i) {
        const TGIFSubImage& frame = *frames_.frame(i);
        if (!hasImage(frame)) continue;
        const int colors = frame.colorMap().count() > 0 ? frame.colorMap().count() : globalColors;
        if (colors == 0) raiseGIFError(msg::NoColorTable);
        // Every graphic control written counts, as the reader takes transparency from each it reads.
        const TGIFExtensionList& extensions = frame.extensions();
        for (int e = 0; e < extensions.count(); ++e) {
            const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.extension(e));
            if (control && control->transparent() && control->transparentIndex() >= colors)
                raiseGIFError(msg::TransparentIndexOutsideTable);
        }
    }
}

// 89a as soon as anything written needs it: a frame, the header (its aspect ratio or sorted table), or a
// sort flag kept from the file, which is a 89a field as much as one the model set.
int TGIFImage::writtenVersion() const {
    bool sortFlag = (header_.writtenScreenFlags() & (ScreenGlobalTable | ScreenSorted)) == (ScreenGlobalTable | ScreenSorted);
    for (int i = 0; i < frames_.count() && !sortFlag; ++i) {
        const TGIFSubImage& frame = *frames_.frame(i);
        sortFlag = hasImage(frame) && (frame.writtenImageFlags() & (ImageLocalTable | ImageSorted)) == (ImageLocalTable | ImageSorted);
    }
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
            if (i < lastImage && !hasImage(frame)) {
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
