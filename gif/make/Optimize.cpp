#include "gif/make/Optimize.h"
#include "gif/make/OptimizeLettingGo.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "gif/make/ColorTables.h"
#include "gif/make/EncodedSize.h"
#include "gif/make/FrameOptimizer.h"
#include "gif/make/ScreenStates.h"
#include "gif/make/TableLayout.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Streams.h"

namespace tarvo {

namespace {

// The image's progress listener, silenced while the image is saved and loaded as a step of optimising.
class QuietProgress {
public:
    explicit QuietProgress(TGIFImage& image) : image_(image), listener_(std::exchange(image.onProgress, nullptr)) {}
    ~QuietProgress() { image_.onProgress = std::move(listener_); }
    QuietProgress(const QuietProgress&) = delete;
    QuietProgress& operator=(const QuietProgress&) = delete;

private:
    TGIFImage& image_;
    TProgressHandler listener_;
};

// The image as the writer writes it.
std::unique_ptr<TMemoryStream> savedImage(TGIFImage& image) {
    const QuietProgress quiet(image);
    auto saved = std::make_unique<TMemoryStream>();
    image.saveToStream(*saved);
    return saved;
}

void restore(TGIFImage& image, TMemoryStream& saved) {
    const QuietProgress quiet(image);
    saved.setPosition(0);
    image.loadFromStream(saved);
}

// Frames after the played ones are never shown. The frames are made again only when those are extensions
// alone (as a file that ends in a stray byte leaves them), which stay as they are after the new frames.
// A screen without an area (a load cut short keeps the one the header declared) shows nothing to make frames
// against, not even the one pixel a frame keeps.
bool framesCanBeMadeAgain(const TGIFImage& image) {
    if (image.width() <= 0 || image.height() <= 0) return false;
    const int played = playedFrameCount(image);
    if (played == 0 || !playedFramesHaveColors(image)) return false;
    for (int i = played; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        if (frame.width() > 0 && frame.height() > 0) return false;
    }
    return true;
}

TColor colorOf(ScreenPixel pixel) {
    return rgb(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
               static_cast<std::uint8_t>(pixel));
}

void setColors(TGIFColorMap& map, const std::vector<ScreenPixel>& colors) {
    map.clear();
    for (const ScreenPixel color : colors) map.addColor(colorOf(color));
}

// The global table's colour at the background index, or none.
std::optional<ScreenPixel> backgroundColorOf(const TGIFHeader& header) {
    const TGIFGlobalColorMap& map = header.colorMap();
    if (header.backgroundIndex >= map.count()) return std::nullopt;
    const std::uint8_t* entry = map.entries() + 3 * header.backgroundIndex;
    return ScreenPixel(entry[0]) << 16 | ScreenPixel(entry[1]) << 8 | entry[2];
}

bool isGraphicControl(const TGIFExtension& extension) { return extension.extensionLabel() == GraphicControlLabel; }

// One graphic control says what a made frame needs: its delay, the disposal chosen for it, its transparent
// index, and a wait for user input that its frame had. A frame that needs none of these goes without.
bool needsGraphicControl(const TGIFSubImage& frame, const OptimizedFrame& made, int transparentIndex) {
    return made.delay > 0 || transparentIndex >= 0 || made.disposal != Disposal::Keep || playedControl(frame).userInput;
}

void setGraphicControl(TGIFSubImage& frame, const OptimizedFrame& made, int transparentIndex) {
    const bool needed = needsGraphicControl(frame, made, transparentIndex);
    const bool userInput = playedControl(frame).userInput;
    TGIFExtensionList& extensions = frame.extensions();
    int first = -1;
    for (int i = extensions.count() - 1; i >= 0; --i) {
        if (!isGraphicControl(*extensions.extension(i))) continue;
        if (first >= 0) extensions.deleteAt(first);
        first = i;
    }
    if (!needed) {
        if (first >= 0) extensions.deleteAt(first);
        return;
    }
    TGIFGraphicControlExtension* control = nullptr;
    if (first >= 0) {
        control = static_cast<TGIFGraphicControlExtension*>(extensions.extension(first));
    } else {
        auto added = std::make_unique<TGIFGraphicControlExtension>(&frame);
        control = added.get();
        extensions.add(std::move(added));
    }
    control->controlBlock.controlFlags = static_cast<std::uint8_t>(
        (control->controlBlock.controlFlags & ControlReserved) | (userInput ? ControlUserInput : 0));
    control->setDisposal(static_cast<int>(made.disposal));
    control->setTransparent(transparentIndex >= 0);
    control->setDelay(made.delay);
    control->controlBlock.transparentIndex = static_cast<std::uint8_t>(std::max(transparentIndex, 0));
}

void rewriteFrame(TGIFSubImage& frame, const OptimizedFrame& made, const FrameTable& table) {
    const TRect& area = made.area;
    // Rows go top to bottom: interlacing only reorders them, at a cost in LZW strings. The new table is in
    // no order of importance.
    frame.descriptor.imageFlags =
        static_cast<std::uint8_t>(frame.descriptor.imageFlags & ~(ImageInterlaced | ImageSorted));
    frame.setFrameBounds(static_cast<std::uint16_t>(area.left), static_cast<std::uint16_t>(area.top),
                         static_cast<std::uint16_t>(area.width()), static_cast<std::uint16_t>(area.height()));
    if (!frame.pixels() || frame.pixelCount() != std::int64_t(made.pixels.indices.size())) frame.allocatePixels();
    std::copy(made.pixels.indices.begin(), made.pixels.indices.end(), frame.pixels());
    setColors(frame.colorMap(), table.localColors);
    frame.setLocalPalette(nullptr);
    frame.releaseFrameBitmap();
    frame.releaseMask();
    setGraphicControl(frame, made, table.transparentIndex);
}

// The bytes the writer writes of the image as it stands.
std::int64_t writtenBytes(TGIFImage& image) {
    const QuietProgress quiet(image);
    ByteCounter counter;
    image.saveToStream(counter);
    return counter.written;
}

std::int64_t writtenBytes(const TGIFExtension& extension) {
    ByteCounter counter;
    extension.saveToStream(counter);
    return counter.written;
}

// The bytes the writer would write of the image with the made frames in place of the played ones.
std::int64_t writtenBytes(const TGIFImage& image, int played, const std::vector<OptimizedFrame>& made,
                          const TableLayout& layout) {
    constexpr std::int64_t Signature = 6, ScreenDescriptor = 7, ImageDescriptor = 10, GraphicControl = 8, Trailer = 1;
    std::int64_t bytes = Signature + ScreenDescriptor + colorTableBytes(int(layout.globalColors.size())) + Trailer;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(made[i].source);
        const FrameTable& table = layout.frames[i];
        const TGIFExtensionList& extensions = frame.extensions();
        for (const TGIFExtension& extension : extensions)
            if (!isGraphicControl(extension)) bytes += writtenBytes(extension);
        if (needsGraphicControl(frame, made[i], table.transparentIndex)) bytes += GraphicControl;
        bytes += ImageDescriptor + colorTableBytes(int(table.localColors.size())) + table.imageDataBytes;
    }
    for (int i = played; i < image.frames().count(); ++i) {
        const TGIFExtensionList& extensions = image.frames().frame(i)->extensions();
        for (const TGIFExtension& extension : extensions) bytes += writtenBytes(extension);
    }
    return bytes;
}

// The made frames take the place of the played ones: each rewrites the frame it came from (and lets go of
// its pixels, so that no frame is held twice), and the frames merged into others go.
void replaceFrames(TGIFImage& image, int played, std::vector<OptimizedFrame>& made, const TableLayout& layout) {
    image.haltAllPainters();
    TGIFHeader& header = image.header();
    const std::optional<ScreenPixel> background = backgroundColorOf(header);
    setColors(header.colorMap(), layout.globalColors);
    header.screenFlags = static_cast<std::uint8_t>(header.screenFlags & ~ScreenSorted);
    const auto found = background ? std::find(layout.globalColors.begin(), layout.globalColors.end(), *background)
                                  : layout.globalColors.end();
    header.backgroundIndex =
        static_cast<std::uint8_t>(found == layout.globalColors.end() ? 0 : found - layout.globalColors.begin());

    std::vector<bool> kept(std::size_t(played), false);
    for (std::size_t i = 0; i < made.size(); ++i) {
        rewriteFrame(*image.frames().frame(made[i].source), made[i], layout.frames[i]);
        std::vector<std::uint8_t>().swap(made[i].pixels.indices);
        kept[std::size_t(made[i].source)] = true;
    }
    for (int i = played - 1; i >= 0; --i)
        if (!kept[std::size_t(i)]) image.frames().deleteAt(i);
    image.setPalette(nullptr);
    image.releaseCompositeBitmap();
}

// A loader takes a screen only as large as the image data pays for (the pixel budget). Shorter data must not
// make a file it refuses, as the small frames of a large screen could once optimised: nothing is kept that
// fails this. `dataBytes` counts what the loader counts, the sub-blocks' bytes without their lengths.
bool dataPaysForScreen(const TGIFImage& image, std::int64_t dataBytes) {
    return std::int64_t(image.width()) * image.height() <= image.pixelBudget.allowance(dataBytes);
}

// The least image data a frame written in `written` bytes (code size, sub-blocks with their lengths, the
// terminator) holds.
std::int64_t leastDataIn(std::int64_t written) {
    return std::max<std::int64_t>(0, written - 2 - (written + 254) / 255);
}

// The least image data the frames can be written in: no code yields more than the budget's pixels per byte.
std::int64_t leastDataOfFrames(const TGIFImage& image) {
    const std::int64_t perByte = image.pixelBudget.pixelsPerDataByte;
    if (perByte <= 0) return 0;
    std::int64_t bytes = 0;
    for (const TGIFSubImage& frame : image.frames()) bytes += frame.pixelCount() / perByte;
    return bytes;
}

// Makes the frames again and puts them in place when that makes the file smaller than `original` bytes;
// false when they cannot be made or would not be smaller. The image is then as it was, unless the frames
// were let go of as they were read (letGo): then the played frames after frame 0 may have lost their pixels.
bool makeFramesAgain(TGIFImage& image, std::int64_t original, bool letGo) {
    if (!framesCanBeMadeAgain(image)) return false;
    const int frameCount = image.frames().count();
    const int played = playedFrameCount(image);
    std::optional<std::vector<OptimizedFrame>> made = optimizeFrames(image, [&](int index) {
        if (letGo && index >= 2) image.frames().frame(index - 1)->releasePixels();
        image.progress(image, TProgressStage::psRunning, mulDiv(index + 1, 100, frameCount), false, TRect{},
                       msg::Optimizing);
    });
    if (!made) return false;
    const TableLayout layout = layOutTables(*made);
    if (writtenBytes(image, played, *made, layout) >= original) return false;
    std::int64_t dataBytes = 0;
    for (const FrameTable& table : layout.frames) dataBytes += leastDataIn(table.imageDataBytes);
    if (!dataPaysForScreen(image, dataBytes)) return false;
    replaceFrames(image, played, *made, layout);
    return true;
}

// A frame with pixels but no table of its own, in an image without a global table, is drawn and written in
// frame 0's colours: that table cannot be reordered or cut for frame 0 alone.
bool aFrameBorrowsFrameZerosColors(const TGIFImage& image) {
    if (image.header().colorMap().count() > 0) return false;
    for (int i = 1; i < image.frames().count(); ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        if (frame.width() > 0 && frame.height() > 0 && frame.colorMap().count() == 0) return true;
    }
    return false;
}

// The tables as they stand optimised, unless that makes the file larger: the image is then read back from
// the file it made before.
void optimizeTablesAsTheyStand(TGIFImage& image) {
    if (aFrameBorrowsFrameZerosColors(image)) return;
    const std::unique_ptr<TMemoryStream> saved = savedImage(image);
    optimizeColorTables(image);
    if (writtenBytes(image) > saved->size() || !dataPaysForScreen(image, leastDataOfFrames(image)))
        restore(image, *saved);
}

// Runs a step of optimising between the progress reports that start and end it.
template <typename Step>
auto reportingProgress(TGIFImage& image, Step&& step) {
    image.progress(image, TProgressStage::psStarting, 0, false, TRect{}, msg::Optimizing);
    try {
        auto result = step();
        image.changed(image);
        image.progress(image, TProgressStage::psEnding, 100, false, TRect{}, msg::Optimizing);
        return result;
    } catch (...) {
        image.progress(image, TProgressStage::psEnding, 0, false, TRect{}, msg::Optimizing);
        throw;
    }
}

}  // namespace

void optimizeImage(TGIFImage& image) {
    reportingProgress(image, [&] {
        // Nothing is kept that makes the file larger than the writer makes it now. The frames made again
        // come with tables of their own; only frames left as they were have their tables optimised.
        if (!makeFramesAgain(image, writtenBytes(image), false)) optimizeTablesAsTheyStand(image);
        return true;
    });
}

bool optimizeFramesLettingGo(TGIFImage& image) {
    return reportingProgress(image, [&] { return makeFramesAgain(image, writtenBytes(image), true); });
}

void optimizeTables(TGIFImage& image) {
    reportingProgress(image, [&] {
        optimizeTablesAsTheyStand(image);
        return true;
    });
}

}  // namespace tarvo
