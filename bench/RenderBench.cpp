// What it costs to get a decoded frame onto the screen, next to what decoding costs, on the same files in
// the same run. Per file, each round measures in turn:
//
//   decode    loadFromStream from memory, all frames                      Mpix = sum of frame areas
//   build     frameBitmapOf + hasFrameMask of every frame, caches freed    Mpix = sum of frame areas
//             beforehand (the plain build a true-colour screen gets)
//   draw 1:1  drawFrame of every frame, opaque, onto a 32-bit bitmap of    Mpix = sum of frame areas
//             the screen's size
//   draw 2x   the same onto a bitmap twice the screen's size               Mpix = destination pixels
//   memcpy    copying each frame's indices: the ceiling of any build       Mpix = sum of frame areas
//
// The rounds interleave the five so that all see the same machine; the median of the rounds is shown.
//
//   render_bench [--rounds N] FILE...

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "gif/GIFImage.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::TBitmap;
using tarvo::TGIFImage;
using tarvo::TGIFSubImage;
using tarvo::bench::median;
using tarvo::bench::readFile;

// Every measured loop feeds a value read from its result in here, so that none of them can be dropped.
volatile std::uint64_t checksum = 0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double frameAreas(TGIFImage& image) {
    double pixels = 0;
    for (const tarvo::TGIFSubImage& frame : image.frames()) pixels += double(frame.pixelCount());
    return pixels;
}

// The drawing bitmap and the pixels that drawing every frame into it writes.
struct DrawTarget {
    TBitmap bitmap;
    tarvo::TRect rect;
    double pixels = 0;

    DrawTarget(TGIFImage& image, int scale) : rect{0, 0, image.width() * scale, image.height() * scale} {
        bitmap.setPixelFormat(tarvo::TPixelFormat::pf32bit);
        bitmap.setSize(rect.width(), rect.height());
        for (const tarvo::TGIFSubImage& frame : image.frames()) {
            const tarvo::TRect part = tarvo::frameRectIn(frame, rect);
            pixels += double(part.width()) * double(part.height());
        }
    }
};

class FileBench {
public:
    explicit FileBench(const std::string& name) : source_(readFile(name)) {
        load(image_);
        pixels_ = frameAreas(image_);
        std::size_t largest = 0;
        for (const tarvo::TGIFSubImage& frame : image_.frames())
            largest = std::max(largest, std::size_t(frame.pixelCount()));
        copy_.resize(largest);
        oneToOne_ = std::make_unique<DrawTarget>(image_, 1);
        doubled_ = std::make_unique<DrawTarget>(image_, 2);
    }

    // Into the same image every round, as a player that reloads would: the old frames go inside the timing
    // and their memory is used again, the kinder case for decoding.
    double decode() {
        const auto start = Clock::now();
        load(decoded_);
        const double seconds = secondsSince(start);
        checksum = checksum + std::uint64_t(decoded_.frames().count());
        return pixels_ / seconds / 1e6;
    }

    double build() {
        for (TGIFSubImage& frame : image_.frames()) {
            frame.releaseFrameBitmap();
            frame.releaseMask();
        }
        std::uint64_t sum = 0;
        const auto start = Clock::now();
        for (TGIFSubImage& frame : image_.frames()) {
            const TBitmap* bitmap = tarvo::frameBitmapOf(frame);
            sum += tarvo::hasFrameMask(frame) ? 1 : 0;
            if (bitmap) sum += bitmap->scanLine(bitmap->height() - 1)[0];
        }
        const double seconds = secondsSince(start);
        checksum = checksum + sum;
        return pixels_ / seconds / 1e6;
    }

    // Frame bitmaps are already built by build() when this runs: only the drawing is timed.
    double draw(DrawTarget& target) {
        tarvo::TCanvas& canvas = target.bitmap.canvas();
        const auto start = Clock::now();
        for (const tarvo::TGIFSubImage& frame : image_.frames())
            tarvo::drawFrame(frame, canvas, target.rect, false, false);
        const double seconds = secondsSince(start);
        checksum = checksum + target.bitmap.scanLine(target.bitmap.height() / 2)[0];
        return target.pixels / seconds / 1e6;
    }
    double drawOneToOne() { return draw(*oneToOne_); }
    double drawDoubled() { return draw(*doubled_); }

    double copy() {
        std::uint64_t sum = 0;
        const auto start = Clock::now();
        for (const TGIFSubImage& frame : image_.frames()) {
            if (frame.empty()) continue;
            std::memcpy(copy_.data(), frame.pixels(), std::size_t(frame.pixelCount()));
            sum += copy_[std::size_t(frame.pixelCount()) - 1];
        }
        const double seconds = secondsSince(start);
        checksum = checksum + sum;
        return pixels_ / seconds / 1e6;
    }

private:
    void load(TGIFImage& image) {
        // The plain build, whatever the screen: this measures it, not the ditherer.
        image.paintFlags = static_cast<tarvo::TGIFPaintFlags>(image.paintFlags & ~tarvo::pfDither);
        source_.setPosition(0);
        image.loadFromStream(source_);
    }

    tarvo::TMemoryStream source_;
    TGIFImage image_;
    TGIFImage decoded_;
    double pixels_ = 0;
    std::vector<std::uint8_t> copy_;
    std::unique_ptr<DrawTarget> oneToOne_;
    std::unique_ptr<DrawTarget> doubled_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto [rounds, files] = tarvo::bench::parseBenchArguments(argc, argv, "render_bench");
    const tarvo::TGIFEngineSession session;

    std::printf("Mpix/s, median of %d rounds\n\n", rounds);
    std::printf("| %-36s | %9s | %9s | %12s | %9s | %9s | %9s |\n", "file", "decode", "build", "build/decode",
                "draw 1:1", "draw 2x", "memcpy");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(14, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    int buildKeepsUp = 0, drawFastEnough = 0;
    for (const std::string& name : files) {
        FileBench bench(name);
        // Two rounds unrecorded: the first pays for fresh pages and the allocator's first growth, which
        // only the first build of a frame in a process sees.
        for (int round = 0; round < 2; ++round) {
            bench.decode();
            bench.build();
            bench.drawOneToOne();
            bench.drawDoubled();
            bench.copy();
        }
        std::vector<double> decode, build, oneToOne, doubled, copy;
        for (int round = 0; round < rounds; ++round) {
            decode.push_back(bench.decode());
            build.push_back(bench.build());
            oneToOne.push_back(bench.drawOneToOne());
            doubled.push_back(bench.drawDoubled());
            copy.push_back(bench.copy());
        }
        const double d = median(decode), b = median(build), one = median(oneToOne);
        buildKeepsUp += b >= d ? 1 : 0;
        drawFastEnough += one > 1000 ? 1 : 0;
        std::printf("| %-36s | %9.1f | %9.1f | %11.2fx | %9.1f | %9.1f | %9.1f |\n",
                    std::filesystem::path(name).filename().c_str(), d, b, b / d, one, median(doubled), median(copy));
    }
    std::printf("\nbuild at least as fast as decode: %d of %zu files; draw 1:1 above 1000 Mpix/s: %d of %zu files\n",
                buildKeepsUp, files.size(), drawFastEnough, files.size());
    return 0;
}
