// Reading a GIF stream into the model. The reader is tolerant at block boundaries and strict inside
// fixed-size structures: a stray byte between blocks ends the frames with a warning, a cut-off
// descriptor or colour table fails the load.

#include <algorithm>
#include <cctype>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/FrameDecoder.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"
#include "platform/core/Streams.h"

namespace tarvo {

namespace {

// "GIF" in any letter case; the version characters after it are not examined.
bool startsWithGIF(const std::uint8_t* signature) {
    return std::toupper(signature[0]) == 'G' && std::toupper(signature[1]) == 'I' && std::toupper(signature[2]) == 'F';
}

// Entries of a colour table whose size exponent is the low three bits of a flags byte.

// Reads bytes until one is not 0x00, which may pad the space between blocks. False at the end of the stream.
bool readNextBlockByte(TStream& stream, std::uint8_t& value) {
    do {
        if (!readByte(stream, value)) return false;
    } while (value == 0);
    return true;
}

// The bytes of LZW codes in the image data ahead of the stream (the minimum code size, then sub-blocks up
// to the terminator), found by stepping from one length byte to the next; the stream is left where it was.
// A sub-block cut off by the end of the stream counts what is there.
std::int64_t imageDataBytesAhead(TStream& stream) {
    const std::int64_t start = stream.position();
    const std::int64_t end = stream.size();
    std::int64_t bytes = 0;
    std::int64_t at = start + 1;
    std::uint8_t length = 0;
    stream.setPosition(at);
    while (at < end && readByte(stream, length) && length != 0) {
        const std::int64_t present = std::min<std::int64_t>(length, end - (at + 1));
        bytes += present;
        at += 1 + present;
        stream.setPosition(at);
    }
    stream.setPosition(start);
    return bytes;
}

int percentOf(std::int64_t position, std::int64_t size) {
    if (size <= 0) return 0;
    return static_cast<int>((position * 200 + size) / (2 * size));  // rounded to the nearest
}

}  // namespace

//   offset  size  field
//   0       3     "GIF" in any letter case (possibly after a 4-byte prefix)
//   3       3     version, not examined
//   6       7     logical screen descriptor
//   13      3*n   global colour table, n = 2^(size+1), when bit 7 of the screen flags is set
void TGIFHeader::loadFromStream(TStream& stream) {
    const std::int64_t start = stream.position();
    std::uint8_t signature[6];
    readExact(stream, signature, 6);
    if (!startsWithGIF(signature)) {
        // Some files carry a 4-byte prefix in front of the signature.
        stream.setPosition(start + 4);
        readExact(stream, signature, 6);
        if (!startsWithGIF(signature)) raiseGIFError(msg::InvalidSignature);
    }
    std::uint8_t screen[7];
    readExact(stream, screen, 7);
    screenWidth = wordAt(screen);
    screenHeight = wordAt(screen + 2);
    screenFlags = screen[4];
    backgroundIndex = screen[5];
    aspectRatio = screen[6];
    if (screenFlags & ScreenGlobalTable)
        colorMap_.readEntries(stream, tableSizeOf(screenFlags));
    else
        colorMap_.clear();
}

void TGIFImageList::loadFromStream(TStream& stream, TGIFImage& image) {
    std::uint8_t next = 0;
    if (!readNextBlockByte(stream, next)) return;  // no trailer; the trailer step finds nothing
    // About 70 KB of decoder tables, set up once for every frame; kept off the stack of the loading thread.
    const auto reader = std::make_unique<FrameReader>();
    while (next != TrailerMarker) {
        stepBack(stream);
        if (next != ExtensionIntroducer && next != ImageSeparator) {
            reportWarning(1, msg::UnknownBlockType);
            return;  // the trailer step reads this byte and reports it
        }
        auto frame = std::make_unique<TGIFSubImage>(&image);
        frame->loadFromStream(stream, *reader);
        add(std::move(frame));
        image.progress(*this, TProgressStage::psRunning, percentOf(stream.position(), stream.size()),
                       gifEngine().renderWhileLoading, TRect{}, msg::Loading);
        if (!readNextBlockByte(stream, next)) return;
    }
    stepBack(stream);
}

//   extensions                  any number, each starting with ExtensionIntroducer
//   image descriptor            10 bytes (see TGIFImageDescriptor)
//   local colour table          3*n bytes when bit 7 of the image flags is set
//   image data                  LZW minimum code size, data sub-blocks, 0x00
void TGIFSubImage::loadFromStream(TStream& stream) {
    const auto reader = std::make_unique<FrameReader>();
    loadFromStream(stream, *reader);
}

void TGIFSubImage::loadFromStream(TStream& stream, FrameReader& reader) {
    clear();
    extensions_.loadFromStream(stream, *this);

    // Extensions alone, before the trailer, padding or the end of the stream, still make a frame.
    std::uint8_t next = 0;
    if (!readByte(stream, next)) return;
    stepBack(stream);
    if (next == TrailerMarker || next == 0x00) return;

    std::uint8_t bytes[10];
    readExact(stream, bytes, 10);
    descriptor = {bytes[0], wordAt(bytes + 1), wordAt(bytes + 3), wordAt(bytes + 5), wordAt(bytes + 7), bytes[9]};
    if (descriptor.width == 0 || descriptor.height == 0) {
        // A frame without an area is taken to cover the logical screen.
        descriptor.height = gifImage_->header().screenHeight;
        descriptor.width = gifImage_->header().screenWidth;
        reportWarning(1, msg::ImageExceedsScreen);
    }
    if (descriptor.imageFlags & ImageLocalTable) colorMap_.readEntries(stream, tableSizeOf(descriptor.imageFlags));
    // Before anything of the frame's size is made: the area must be in proportion to the data that fills it.
    gifImage_->chargeFramePixels(std::int64_t(descriptor.width) * descriptor.height, imageDataBytesAhead(stream));
    reader.decodeFrame(*this, stream);
    if (gifEngine().renderWhileLoading && gifEngine().renderer) gifEngine().renderer->frameBitmapOf(*this);
}

void TGIFTrailer::loadFromStream(TStream& stream) {
    std::uint8_t marker = 0;
    if (readByte(stream, marker) && marker != TrailerMarker) reportWarning(1, msg::InvalidTrailer);
}

void TGIFImage::loadFromStream(TStream& stream) {
    progress(*this, TProgressStage::psStarting, 0, false, TRect{}, msg::Loading);
    clear();
    const std::int64_t start = stream.position();
    try {
        header_.loadFromStream(stream);
        frames_.loadFromStream(stream, *this);
        growScreenToFrames();
        // Everything drawing makes at the screen's size comes after the load: the data read decides it.
        checkScreenPixels();
        TGIFTrailer trailer(this);
        trailer.loadFromStream(stream);
    } catch (...) {
        // What was read stays; the stream goes back to where reading began.
        stream.setPosition(start);
        progress(*this, TProgressStage::psEnding, 0, true, TRect{}, msg::Loading);
        throw;
    }
    progress(*this, TProgressStage::psEnding, 100, true, TRect{}, msg::Loading);
}

}  // namespace tarvo
