// Loads arbitrary bytes as a GIF, saves the model and loads what was written. The writer must either
// refuse the model before writing a byte, with one of its two errors and for the reason that error names,
// or write a stream that loads without a warning into the model it came from: the screen descriptor, the
// global colour table and, per frame, the descriptor, local colour table, transparent flag, pixel indices
// and every extension's bytes. Anything else ends the run with a message saying what differed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace {

using namespace tarvo;

// Images whose frames hold more pixels than this together are only loaded: the pixel budget lets 16 KiB
// declare some 47 Mpix, and encoding that many would spend the run on a few inputs.
constexpr std::int64_t MaxSavedPixels = std::int64_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "save_fuzzer: %s\n", what.c_str());
    std::abort();
}

bool hasArea(const TGIFSubImage& frame) { return frame.width() > 0 && frame.height() > 0; }

// The pixels the writer encodes: every frame's whole area.
std::int64_t framePixels(const TGIFImage& image) {
    std::int64_t pixels = 0;
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        pixels += std::int64_t(frame.width()) * frame.height();
    }
    return pixels;
}

// The colours a frame's indices refer to when it is written: its own table, else the global one.
int colorsOf(const TGIFImage& image, const TGIFSubImage& frame) {
    return frame.colorMap().count() > 0 ? frame.colorMap().count() : image.header().colorMap().count();
}

// Whether the model gives the writer the reason its error names.
bool refusalIsJustified(const TGIFImage& image, const std::string& message) {
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        if (!hasArea(frame)) continue;
        const int colors = colorsOf(image, frame);
        if (message == msg::NoColorTable && colors == 0) return true;
        if (message != msg::TransparentIndexOutsideTable) continue;
        for (int e = 0; e < frame.extensions().count(); ++e) {
            const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(frame.extensions().extension(e));
            if (control && control->transparent() && control->transparentIndex() >= colors) return true;
        }
    }
    return false;
}

// Whether descriptor flags say what the model holds: the table bit for colours, and the size that holds
// them. A load that throws can keep flags whose table never arrived; those cannot travel as they are, since
// the written flags must describe the table written, so the writer's own choice is what the reload holds.
bool flagsDescribe(std::uint8_t flags, const TGIFColorMap& map) {
    if (map.count() == 0) return (flags & 0x80) == 0;
    return (flags & 0x80) != 0 && (flags & 0x07) == std::max(map.bitsPerPixel(), 1) - 1;
}

std::uint8_t expectedScreenFlags(const TGIFHeader& header) {
    return flagsDescribe(header.screenFlags, header.colorMap()) ? header.screenFlags : header.writtenScreenFlags();
}

std::uint8_t expectedImageFlags(const TGIFSubImage& frame) {
    const std::uint8_t flags = frame.descriptor.imageFlags;
    return flagsDescribe(flags, frame.colorMap()) ? flags : frame.writtenImageFlags();
}

// The reader grows a screen that its frames reach past; a load that throws stops before it does. Only
// frames with an area are written with their bounds (see framesWritten).
std::uint16_t expectedScreenSide(const TGIFImage& image, std::uint16_t side, bool horizontal) {
    int reach = side;
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        if (!hasArea(frame)) continue;
        reach = std::max(reach, horizontal ? frame.left() + frame.width() : frame.top() + frame.height());
    }
    return static_cast<std::uint16_t>(std::min(reach, 0xFFFF));
}

std::vector<std::uint8_t> extensionBytesOf(const TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.extensions().saveToStream(stream);
    return stream.bytes();
}

using ByteSpan = std::span<const std::uint8_t>;

ByteSpan pixelsOf(const TGIFSubImage& frame) {
    if (!frame.pixels()) return {};
    return {frame.pixels(), static_cast<std::size_t>(frame.pixelCount())};
}

ByteSpan entriesOf(const TGIFColorMap& map) {
    if (map.count() == 0) return {};
    return {map.entries(), std::size_t(3) * map.count()};
}

// A frame as the reload must hold it: the frame saved for its image (none for one of extensions only), the
// bytes of its extensions, and whether it is transparent. The reader takes transparency from the graphic
// controls it reads; a load cut off inside one keeps its flags but leaves the frame opaque, so what the
// reload holds follows the controls written.
struct WrittenFrame {
    const TGIFSubImage* image = nullptr;
    std::vector<std::uint8_t> extensions;
    bool transparent = false;
};

// What the writer makes of frames without an area (see TGIFImage::saveToStream): before an image their
// extensions join that image's frame, less their graphic controls; after the last image they stay where
// the file ends, as one frame of extensions only. One without extensions leaves nothing behind.
std::vector<WrittenFrame> framesWritten(const TGIFImage& image) {
    int lastImage = -1;
    for (int i = 0; i < image.frames().count(); ++i)
        if (hasArea(*image.frames().frame(i))) lastImage = i;
    std::vector<WrittenFrame> frames;
    WrittenFrame pending;
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        const TGIFExtensionList& extensions = frame.extensions();
        for (int e = 0; e < extensions.count(); ++e) {
            const TGIFExtension& extension = *extensions.extension(e);
            if (i < lastImage && !hasArea(frame) && extension.extensionLabel() == TGIFGraphicControlExtension::Label)
                continue;
            if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension))
                pending.transparent = pending.transparent || control->transparent();
            TMemoryStream bytes;
            extension.saveToStream(bytes);
            pending.extensions.insert(pending.extensions.end(), bytes.bytes().begin(), bytes.bytes().end());
        }
        if (hasArea(frame)) {
            pending.image = &frame;
            frames.push_back(std::move(pending));
            pending = {};
        }
    }
    if (!pending.extensions.empty()) frames.push_back(std::move(pending));
    return frames;
}

// Collects the differences between the model that was saved and the one loaded from what was written.
class ModelComparison {
public:
    void image(const TGIFImage& was, const TGIFImage& is) {
        const TGIFHeader& before = was.header();
        const TGIFHeader& after = is.header();
        field("screenWidth", expectedScreenSide(was, before.screenWidth, true), after.screenWidth);
        field("screenHeight", expectedScreenSide(was, before.screenHeight, false), after.screenHeight);
        field("screenFlags", expectedScreenFlags(before), after.screenFlags);
        field("backgroundIndex", before.backgroundIndex, after.backgroundIndex);
        field("aspectRatio", before.aspectRatio, after.aspectRatio);
        colorMap("global", before.colorMap(), after.colorMap());
        const std::vector<WrittenFrame> frames = framesWritten(was);
        field("frame count", static_cast<int>(frames.size()), is.frames().count());
        for (int i = 0; i < std::min(static_cast<int>(frames.size()), is.frames().count()); ++i)
            frame("frame " + std::to_string(i) + " ", frames[static_cast<std::size_t>(i)], *is.frames().frame(i));
    }

    const std::string& differences() const { return differences_; }

private:
    template <typename T>
    void field(const std::string& name, T was, T is) {
        if (was != is)
            differences_ += "\n  " + name + ": " + std::to_string(was) + " before, " + std::to_string(is) + " after";
    }

    void bytes(const std::string& name, ByteSpan was, ByteSpan is) {
        const auto [wasAt, isAt] = std::mismatch(was.begin(), was.end(), is.begin(), is.end());
        if (wasAt == was.end() && isAt == is.end()) return;
        differences_ += "\n  " + name + ": " + std::to_string(was.size()) + " bytes before, " +
                        std::to_string(is.size()) + " after, first difference at byte " +
                        std::to_string(wasAt - was.begin());
        if (wasAt != was.end() && isAt != is.end())
            differences_ += " (" + std::to_string(*wasAt) + " before, " + std::to_string(*isAt) + " after)";
    }

    void colorMap(const std::string& name, const TGIFColorMap& was, const TGIFColorMap& is) {
        field(name + " colour count", was.count(), is.count());
        field(name + " sort flag", was.sorted(), is.sorted());
        bytes(name + " entries", entriesOf(was), entriesOf(is));
    }

    void frame(const std::string& name, const WrittenFrame& expected, const TGIFSubImage& is) {
        if (const TGIFSubImage* was = expected.image) {
            field(name + "left", was->descriptor.left, is.descriptor.left);
            field(name + "top", was->descriptor.top, is.descriptor.top);
            field(name + "width", was->descriptor.width, is.descriptor.width);
            field(name + "height", was->descriptor.height, is.descriptor.height);
            field(name + "imageFlags", expectedImageFlags(*was), is.descriptor.imageFlags);
            colorMap(name + "local", was->colorMap(), is.colorMap());
            bytes(name + "pixels", pixelsOf(*was), pixelsOf(is));
        } else {
            field(name + "of extensions only has an area", false, hasArea(is));
        }
        field(name + "transparent", expected.transparent, is.transparent);
        bytes(name + "extensions", expected.extensions, extensionBytesOf(is));
    }

    std::string differences_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const TGIFEngineSession session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream input(std::vector<std::uint8_t>(data, data + size));
    TGIFImage image;
    image.warningHandler = [](TObject&, int, const std::string&) {};
    try {
        image.loadFromStream(input);
    } catch (const Exception&) {
        // What was read before the failure stays in the image, and is what gets saved.
    }

    if (framePixels(image) > MaxSavedPixels) return 0;

    TMemoryStream written;
    try {
        image.saveToStream(written);
    } catch (const GIFException& error) {
        const std::string& message = error.message();
        if (message != msg::NoColorTable && message != msg::TransparentIndexOutsideTable)
            fail("the save failed: " + message);
        if (written.size() != 0)
            fail("the save failed with \"" + message + "\" after writing " + std::to_string(written.size()) + " bytes");
        if (!refusalIsJustified(image, message)) fail("the save refused a model it can write: " + message);
        return 0;
    } catch (const Exception& error) {
        fail("the save failed: " + error.message());
    }

    TGIFImage reloaded;
    // A load that throws keeps its screen unchecked, so the model may hold a screen the budget refuses
    // (a 13-byte file whose colour table is cut off declares 15163 x 45963). The budget guards against
    // what a file claims; here the frames were already charged by the first load and a screen costs a
    // load nothing, so the written file is read without a limit.
    reloaded.pixelBudget.basePixels = std::numeric_limits<std::int64_t>::max();
    std::string warnings;
    reloaded.warningHandler = [&warnings](TObject&, int, const std::string& message) { warnings += "\n  " + message; };
    written.setPosition(0);
    try {
        reloaded.loadFromStream(written);
    } catch (const Exception& error) {
        fail("what was written fails to load: " + error.message());
    }
    if (!warnings.empty()) fail("what was written loads with warnings:" + warnings);

    ModelComparison comparison;
    comparison.image(image, reloaded);
    if (!comparison.differences().empty()) fail("what was written loads as another model:" + comparison.differences());
    return 0;
}
