// Loads arbitrary bytes as a GIF, saves the model and loads what was written. The writer must either
// refuse the model before writing a byte, with its one error and for the reason that error names, or write
// a stream that loads without a warning into the model it came from: the screen descriptor, the global
// colour table and, per frame, the descriptor, local colour table, transparent flag, pixel indices and
// every extension's bytes. Where the writer must write more than the model holds, the reload holds that
// too: tables padded with black to hold transparent indices, frame 0's table as the global one for frames
// without colours, one transparent pixel for a frame without an area that keeps its delay. Anything else
// ends the run with a message saying what differed.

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
#include "gif/Format.h"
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
    for (const TGIFSubImage& frame : image.frames()) {
        pixels += std::int64_t(frame.width()) * frame.height();
    }
    return pixels;
}

// Whether the model gives the writer the reason its error names: a frame with pixels, without a table of
// its own, in an image without a global table, whose frame 0 has no colours to lend it either.
bool refusalIsJustified(const TGIFImage& image, const std::string& message) {
    if (message != msg::NoColorTable || image.header().colorMap().count() > 0) return false;
    if (image.frames().count() == 0 || image.frames().frame(0)->colorMap().count() > 0) return false;
    for (const TGIFSubImage& frame : image.frames()) {
        if (hasArea(frame) && frame.colorMap().count() == 0) return true;
    }
    return false;
}

// One more than the largest transparent index of the frame's graphic controls; 0 without one.
int transparentReach(const TGIFSubImage& frame) {
    int reach = 0;
    for (const TGIFExtension& extension : frame.extensions()) {
        const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension);
        if (control && control->transparent()) reach = std::max(reach, control->transparentIndex() + 1);
    }
    return reach;
}

using ByteSpan = std::span<const std::uint8_t>;

ByteSpan entriesOf(const TGIFColorMap& map) {
    if (map.count() == 0) return {};
    return {map.entries(), std::size_t(3) * map.count()};
}

// A colour table as the reload must hold it: a map's entries, then black up to the power of two that holds
// the transparent indices of the frames drawn with it (a reader reads the whole table the flags declare).
struct ExpectedTable {
    std::vector<std::uint8_t> entries;
    bool sorted = false;

    int count() const { return static_cast<int>(entries.size() / 3); }
};

ExpectedTable expectedTable(const TGIFColorMap* map, int reach) {
    if (!map || map->count() == 0) return {};
    int size = 2;
    while (size < std::max(map->count(), reach)) size *= 2;
    ExpectedTable table{std::vector<std::uint8_t>(std::size_t(3) * size, 0), map->sorted()};
    const ByteSpan entries = entriesOf(*map);
    std::copy(entries.begin(), entries.end(), table.entries.begin());
    return table;
}

// The global table, or, when there is none and a frame with pixels has no table of its own, frame 0's,
// which drawing lends it.
ExpectedTable expectedGlobalTable(const TGIFImage& image) {
    const TGIFColorMap* map = &image.header().colorMap();
    int reach = 0;
    bool borrowing = false;
    for (const TGIFSubImage& frame : image.frames()) {
        if (!hasArea(frame) || frame.colorMap().count() > 0) continue;
        borrowing = true;
        reach = std::max(reach, transparentReach(frame));
    }
    if (map->count() == 0 && borrowing) map = &image.frames().frame(0)->colorMap();
    return expectedTable(map, reach);
}

ExpectedTable expectedLocalTable(const TGIFSubImage& frame) {
    return expectedTable(&frame.colorMap(), transparentReach(frame));
}

// The size exponent of the flags that declare the table: 2^(exponent + 1) entries.
int sizeExponentOf(const ExpectedTable& table) {
    int exponent = 0;
    while ((2 << exponent) < table.count()) ++exponent;
    return exponent;
}

// Whether descriptor flags say what the reload holds: the table bit for colours, and the size that holds
// them. A load that throws can keep flags whose table never arrived, and a table may be written larger
// than the model's; those flags cannot travel as they are, since the written flags must describe the
// table written.
bool flagsDescribe(std::uint8_t flags, const ExpectedTable& table) {
    if (table.count() == 0) return (flags & TablePresent) == 0;
    return (flags & TablePresent) != 0 && (flags & TableSizeBits) == sizeExponentOf(table);
}

// The flags written in place of held ones that do not describe the table: without a table, the held flags
// less the table bit; with one, its bit and size, the sort flag when the table is sorted or the held flags
// had a table and said so, and the bits in `kept` as held.
std::uint8_t flagsWrittenFor(std::uint8_t held, const ExpectedTable& table, std::uint8_t sortFlag, std::uint8_t kept) {
    if (table.count() == 0) return static_cast<std::uint8_t>(held & ~TablePresent);
    auto flags = static_cast<std::uint8_t>(TablePresent | (held & kept) | sizeExponentOf(table));
    if (table.sorted || ((held & TablePresent) && (held & sortFlag))) flags |= sortFlag;
    return flags;
}

std::uint8_t expectedScreenFlags(const TGIFImage& image) {
    const std::uint8_t held = image.header().screenFlags;
    const ExpectedTable table = expectedGlobalTable(image);
    if (flagsDescribe(held, table)) return held;
    std::uint8_t flags = flagsWrittenFor(held, table, ScreenSorted, ScreenColorResolution);
    // Flags that held no table tell nothing of how deep the colours were: the table's own size stands in.
    if (table.count() > 0 && !(held & TablePresent))
        flags = static_cast<std::uint8_t>((flags & ~ScreenColorResolution) | (sizeExponentOf(table) << 4));
    return flags;
}

std::uint8_t expectedImageFlags(const TGIFSubImage& frame) {
    const std::uint8_t held = frame.descriptor.imageFlags;
    const ExpectedTable table = expectedLocalTable(frame);
    if (flagsDescribe(held, table)) return held;
    return flagsWrittenFor(held, table, ImageSorted, ImageInterlaced | ImageReserved);
}

std::vector<std::uint8_t> extensionBytesOf(const TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.extensions().saveToStream(stream);
    return stream.bytes();
}

ByteSpan pixelsOf(const TGIFSubImage& frame) {
    if (!frame.pixels()) return {};
    return {frame.pixels(), static_cast<std::size_t>(frame.pixelCount())};
}

// A frame as the reload must hold it: the frame saved for its image (none for one of extensions only, or for
// one transparent pixel standing in for a frame without an area), the bytes of its extensions, and whether
// it is transparent. The reader takes transparency from the graphic controls it reads; a load cut off
// inside one keeps its flags but leaves the frame opaque, so what the reload holds follows the controls
// written.
struct WrittenFrame {
    const TGIFSubImage* image = nullptr;
    bool transparentPixel = false;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::vector<std::uint8_t> extensions;
    bool transparent = false;
};

const TGIFGraphicControlExtension* lastControlOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* last = nullptr;
    for (const TGIFExtension& extension : frame.extensions())
        if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) last = control;
    return last;
}

// The one graphic control of a transparent pixel that stands in for a frame without an area: the frame's
// delay and wait for user input, transparent index 0, and its last control's disposal unless that restores
// to background, which would clear the pixel's place: it keeps then.
std::vector<std::uint8_t> transparentPixelControl(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* last = lastControlOf(frame);
    const TGIFGraphicControlExtension* timing = frame.graphicControl ? frame.graphicControl : last;
    const int disposal = last->disposal() == 2 ? 1 : last->disposal();
    const auto flags = static_cast<std::uint8_t>(disposal << 2 | (timing->userInput() ? 2 : 0) | 1);
    return {0x21,
            0xF9,
            4,
            flags,
            static_cast<std::uint8_t>(timing->delay() & 0xFF),
            static_cast<std::uint8_t>(timing->delay() >> 8),
            0,
            0};
}

// What the writer makes of frames without an area (see TGIFImage::saveToStream): before an image, one with
// a graphic control becomes one transparent pixel on the screen, its other extensions kept before a control
// of its own; the extensions of one without join the next image's frame. After the last image they stay
// where the file ends, as one frame of extensions only. One without extensions leaves nothing behind.
std::vector<WrittenFrame> framesWritten(const TGIFImage& image) {
    int lastImage = -1;
    for (int i = 0; i < image.frames().count(); ++i)
        if (hasArea(*image.frames().frame(i))) lastImage = i;
    std::vector<WrittenFrame> frames;
    WrittenFrame pending;
    for (int i = 0; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        const bool aheadOfAnImage = i < lastImage && !hasArea(frame);
        const TGIFExtensionList& extensions = frame.extensions();
        for (const TGIFExtension& extension : extensions) {
            if (aheadOfAnImage && extension.extensionLabel() == TGIFGraphicControlExtension::Label) continue;
            if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension))
                pending.transparent = pending.transparent || control->transparent();
            TMemoryStream bytes;
            extension.saveToStream(bytes);
            pending.extensions.insert(pending.extensions.end(), bytes.bytes().begin(), bytes.bytes().end());
        }
        if (aheadOfAnImage && lastControlOf(frame)) {
            const std::vector<std::uint8_t> control = transparentPixelControl(frame);
            pending.extensions.insert(pending.extensions.end(), control.begin(), control.end());
            pending.transparentPixel = true;
            pending.transparent = true;
            const auto onScreen = [](int at, int side) {
                return static_cast<std::uint16_t>(std::min(at, std::max(side, 1) - 1));
            };
            pending.left = onScreen(frame.left(), image.header().screenWidth);
            pending.top = onScreen(frame.top(), image.header().screenHeight);
        }
        if (hasArea(frame)) pending.image = &frame;
        if (pending.image || pending.transparentPixel) {
            frames.push_back(std::move(pending));
            pending = {};
        }
    }
    if (!pending.extensions.empty()) frames.push_back(std::move(pending));
    return frames;
}

// The reader grows a screen that its frames reach past; a load that throws stops before it does. Only
// what is written with an area counts (see framesWritten).
std::uint16_t expectedScreenSide(const TGIFImage& image, std::uint16_t side, bool horizontal) {
    int reach = side;
    for (const WrittenFrame& frame : framesWritten(image)) {
        if (frame.transparentPixel) {
            reach = std::max(reach, (horizontal ? frame.left : frame.top) + 1);
        } else if (frame.image) {
            const TGIFSubImage& held = *frame.image;
            reach = std::max(reach, horizontal ? held.left() + held.width() : held.top() + held.height());
        }
    }
    return static_cast<std::uint16_t>(std::min(reach, 0xFFFF));
}

// Collects the differences between the model that was saved and the one loaded from what was written.
class ModelComparison {
public:
    void image(const TGIFImage& was, const TGIFImage& is) {
        const TGIFHeader& before = was.header();
        const TGIFHeader& after = is.header();
        field("screenWidth", expectedScreenSide(was, before.screenWidth, true), after.screenWidth);
        field("screenHeight", expectedScreenSide(was, before.screenHeight, false), after.screenHeight);
        field("screenFlags", expectedScreenFlags(was), after.screenFlags);
        field("backgroundIndex", before.backgroundIndex, after.backgroundIndex);
        field("aspectRatio", before.aspectRatio, after.aspectRatio);
        colorMap("global", expectedGlobalTable(was), after.colorMap());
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

    void colorMap(const std::string& name, const ExpectedTable& was, const TGIFColorMap& is) {
        field(name + " colour count", was.count(), is.count());
        field(name + " sort flag", was.sorted, is.sorted());
        bytes(name + " entries", was.entries, entriesOf(is));
    }

    void frame(const std::string& name, const WrittenFrame& expected, const TGIFSubImage& is) {
        if (const TGIFSubImage* was = expected.image) {
            field(name + "left", was->descriptor.left, is.descriptor.left);
            field(name + "top", was->descriptor.top, is.descriptor.top);
            field(name + "width", was->descriptor.width, is.descriptor.width);
            field(name + "height", was->descriptor.height, is.descriptor.height);
            field(name + "imageFlags", expectedImageFlags(*was), is.descriptor.imageFlags);
            colorMap(name + "local", expectedLocalTable(*was), is.colorMap());
            bytes(name + "pixels", pixelsOf(*was), pixelsOf(is));
        } else if (expected.transparentPixel) {
            field(name + "left", expected.left, is.descriptor.left);
            field(name + "top", expected.top, is.descriptor.top);
            field(name + "width", 1, is.width());
            field(name + "height", 1, is.height());
            field(name + "imageFlags", std::uint8_t{0x80}, is.descriptor.imageFlags);
            colorMap(name + "local", {std::vector<std::uint8_t>(6, 0), false}, is.colorMap());
            bytes(name + "pixels", std::vector<std::uint8_t>{0}, pixelsOf(is));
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
        if (message != msg::NoColorTable) fail("the save failed: " + message);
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
