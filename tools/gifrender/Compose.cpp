#include "tools/gifrender/Compose.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <exception>
#include <memory>
#include <utility>

#include "gif/Extensions.h"
#include "gif/render/DrawingEntry.h"
#include "gif/render/Painter.h"
#include "platform/core/ApplicationError.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace tarvo::gifrender {

namespace {

// The painter's errors reach the application's error handler, not the draw call: collected here for the
// length of a run, and the handler taken away again however the run ends.
class ErrorCollector {
public:
    ErrorCollector() {
        setApplicationErrorHandler([this](std::exception_ptr error) { errors_.push_back(error); });
    }
    ~ErrorCollector() { setApplicationErrorHandler({}); }
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    void rethrowFirst() const {
        if (!errors_.empty()) std::rethrow_exception(errors_.front());
    }

private:
    // Only the main thread calls the handler.
    std::vector<std::exception_ptr> errors_;
};

// The handlers capture the caller's locals: they must not outlive the run in the image.
struct RunHandlers {
    TGIFImage& image;
    void clear() {
        image.afterFrameHandler = nullptr;
        image.loopHandler = nullptr;
    }
    ~RunHandlers() { clear(); }
};

// A painter's thread goes on for a moment after drawPainter went null: it returns from handing its detach
// to this thread and then deletes the painter. A program that ended meanwhile would tear down the main
// thread's hand-off state under it. The painter's copies of the image's handlers die with it, so a token
// they alone still hold tells when it is gone.
void waitUntilGone(const std::weak_ptr<void>& token) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!token.expired() && std::chrono::steady_clock::now() < deadline) checkSynchronize(1);
}

ComposedFrame describe(const TGIFImage& image, int index) {
    ComposedFrame frame;
    frame.index = index;
    const TGIFSubImage& played = *image.frames().frame(index);
    const PlayedControl control = playedControl(played);
    frame.delay = control.delay;
    // The disposal the painter plays with; 0 still says that the frame has no graphic control at all.
    if (control.present) frame.disposal = static_cast<int>(control.disposal);
    return frame;
}

// count 32-bit pixels (blue, green, red, unused) as red, green, blue bytes: four pixels make three words.
void wordsToRgb(const std::uint32_t* in, int count, std::uint8_t* out) {
    // A pixel's red, green, blue as the low three bytes of a word, in memory order.
    auto rgbOf = [](std::uint32_t pixel) {
        return ((pixel >> 16) & 0xFFu) | (pixel & 0xFF00u) | ((pixel & 0xFFu) << 16);
    };
    int i = 0;
    for (; i + 4 <= count; i += 4, out += 12) {
        const std::uint32_t a = rgbOf(in[i]), b = rgbOf(in[i + 1]), c = rgbOf(in[i + 2]), d = rgbOf(in[i + 3]);
        const std::uint32_t words[3] = {a | (b << 24), (b >> 8) | (c << 16), (c >> 16) | (d << 8)};
        std::memcpy(out, words, sizeof words);
    }
    for (; i < count; ++i, out += 3) {
        out[0] = static_cast<std::uint8_t>(in[i] >> 16);
        out[1] = static_cast<std::uint8_t>(in[i] >> 8);
        out[2] = static_cast<std::uint8_t>(in[i]);
    }
}

// Columns [left, right) of row y of the picture as red, green, blue bytes.
void rgbRun(const TBitmap& picture, int y, int left, int right, std::uint8_t* out) {
    if (picture.pixelFormat() == TPixelFormat::pf32bit) {
        wordsToRgb(reinterpret_cast<const std::uint32_t*>(picture.scanLine(y)) + left, right - left, out);
        return;
    }
    for (int x = left; x < right; ++x) {
        const TColor colour = picture.pixelColor(x, y);
        *out++ = redOf(colour);
        *out++ = greenOf(colour);
        *out++ = blueOf(colour);
    }
}

// Row y of the picture as red, green, blue bytes.
void rgbRow(const TBitmap& picture, int y, std::uint8_t* out) { rgbRun(picture, y, 0, picture.width(), out); }

// "P6\n<w> <h>\n255\n": the header of a binary PPM.
std::string ppmHeader(int width, int height) {
    return "P6\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n255\n";
}

void capture(const TBitmap& picture, ComposedFrame& frame) {
    const std::size_t rowBytes = std::size_t(frame.width) * 3;
    frame.rgb.resize(rowBytes * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) rgbRow(picture, y, frame.rgb.data() + rowBytes * std::size_t(y));
}

}  // namespace

void composeFrames(TGIFImage& image, const ComposeOptions& options, const ComposedFrameSink& sink) {
    const int width = image.width();
    const int height = image.height();
    TBitmap canvasBitmap;
    canvasBitmap.setPixelFormat(TPixelFormat::pf32bit);
    canvasBitmap.setSize(width, height);
    TCanvas& canvas = canvasBitmap.canvas();
    canvas.brushColor = options.background;
    canvas.fillRect({0, 0, width, height});

    if (options.flags) image.paintFlags = *options.flags;
    if (options.passes == 1) image.paintFlags = static_cast<TGIFPaintFlags>(image.paintFlags & ~pfRepeat);
    image.animationSpeed = options.speed;
    image.paintBackground = options.background;

    const int frameCount = image.frames().count();
    if (frameCount == 0) return;
    if (frameCount == 1 || !(image.paintFlags & pfAnimate)) {
        // Drawn directly, without a painter and so without notifications: reported from the canvas.
        image.draw(canvas, {0, 0, width, height});
        const int forced = image.forcedFrame;
        ComposedFrame frame = describe(image, forced >= 0 && forced < frameCount ? forced : 0);
        frame.width = width;
        frame.height = height;
        frame.changed = {TRect{0, 0, width, height}};
        if (options.capturePixels) capture(canvasBitmap, frame);
        frame.picture = &canvasBitmap;
        sink(frame);
        return;
    }

    ErrorCollector errors;
    RunHandlers handlers{image};
    int paints = 0;
    int passesStarted = 1;
    image.afterFrameHandler = [&](TGIFPainter& painter) {
        ComposedFrame frame = describe(image, painter.currentFrame);
        frame.paint = paints++;
        frame.computedWaitMs = painter.lastComputedWaitMs();
        // The composition lives in the composite bitmap, unless the painter paints straight onto the canvas.
        const TBitmap& picture = image.compositeBitmap ? *image.compositeBitmap : canvasBitmap;
        frame.width = picture.width();
        frame.height = picture.height();
        const TRect whole{0, 0, frame.width, frame.height};
        if (frame.paint == 0) {
            frame.changed = {whole};
        } else {
            for (const TRect& area : painter.lastPaintAreas())
                if (const TRect part = intersectRects(area, whole); !part.isEmpty()) frame.changed.push_back(part);
        }
        if (options.capturePixels) capture(picture, frame);
        frame.picture = &picture;
        if (options.frameLimit > 0 && paints >= options.frameLimit) painter.requestStop();
        sink(frame);
    };
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<void> painterToken = token;
    // Called as each pass after the first begins.
    image.loopHandler = [&, token = std::move(token)](TGIFPainter& painter) {
        if (options.passes > 0 && ++passesStarted > options.passes) painter.requestStop();
    };

    try {
        image.draw(canvas, {0, 0, width, height});
    } catch (...) {
        // The handlers must not run once this frame of the stack is gone.
        haltDrawPainter(image);
        throw;
    }
    // The painter composes every further frame in calls it hands to this thread; it clears drawPainter as
    // it detaches, after it has handed over any error that ended its run.
    while (image.drawPainter) checkSynchronize(10);
    handlers.clear();
    waitUntilGone(painterToken);
    errors.rethrowFirst();
}

void writePPM(const std::filesystem::path& path, const TBitmap& picture) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string header = ppmHeader(picture.width(), picture.height());
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    const std::size_t rowBytes = std::size_t(picture.width()) * 3;
    constexpr int RowsPerWrite = 64;
    std::vector<std::uint8_t> rows(rowBytes * RowsPerWrite);
    for (int y = 0; y < picture.height(); y += RowsPerWrite) {
        const int count = std::min(RowsPerWrite, picture.height() - y);
        for (int i = 0; i < count; ++i) rgbRow(picture, y + i, rows.data() + rowBytes * std::size_t(i));
        file.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rowBytes * count));
    }
    file.close();
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

void PPMSequence::write(const std::filesystem::path& path, const ComposedFrame& frame) {
    const TBitmap& picture = *frame.picture;
    const bool sameSize = picture.width() == width_ && picture.height() == height_;
    if (first_ || !sameSize) {
        // A still image, or the first picture of a run, is written as it is.
        first_ = false;
        width_ = picture.width();
        height_ = picture.height();
        file_.clear();
        writePPM(path, picture);
        return;
    }
    const std::size_t rowBytes = std::size_t(width_) * 3;
    const TRect whole{0, 0, width_, height_};
    std::vector<TRect> updates;
    for (const TRect& area : frame.changed) updates.push_back(intersectRects(area, whole));
    if (file_.empty()) {
        // The second picture: from here on the file is kept, and so the whole picture converted once.
        const std::string header = ppmHeader(width_, height_);
        headerSize_ = header.size();
        file_.resize(headerSize_ + rowBytes * std::size_t(height_));
        std::memcpy(file_.data(), header.data(), headerSize_);
        updates = {whole};
    }
    for (const TRect& update : updates)
        for (int y = update.top; y < update.bottom; ++y)
            rgbRun(picture, y, update.left, update.right,
                   file_.data() + headerSize_ + rowBytes * std::size_t(y) + std::size_t(update.left) * 3);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(file_.data()), static_cast<std::streamsize>(file_.size()));
    file.close();
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

}  // namespace tarvo::gifrender
