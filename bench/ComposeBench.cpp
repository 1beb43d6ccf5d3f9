// Composing speed: every frame of one pass composed onto the logical screen, by the engine's painter
// (image.draw with a threaded painter, no waits, the main thread running its queued calls, exactly as
// `gifrender compose` plays) and by a plain compositor over giflib's decoded frames, in the same run.
// Each side decodes the file inside the timing, as a viewer that opens and plays it does: the engine loads
// into a fresh image (and builds its frame bitmaps as the first play does), giflib slurps the file.
//
//   reference  DGifSlurp beforehand; then per frame: its colour table as 32-bit words, the pixels drawn
//              into a 32-bit screen buffer with its transparent index skipped, then its disposal: 2
//              restores the area to the background, 3 to what it held before the frame
//
// Both compose on grey 808080 and count the frames they composed; before the rounds, one untimed run of
// each hashes every composed frame, so that the table also says whether both composed the same pictures.
// "unobserved" is the engine's play again without the per-frame notification that composeFrames needs to
// see each frame, which hands one more call per frame to the main thread: the part of the cost that is
// ours, not the painter's. Rounds interleave the three; medians are shown. Mpix = frames x screen area.
//
//   compose_bench [--rounds N] FILE...

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GiflibMemory.h"
#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "gif/render/Renderer.h"
#include "platform/core/Streams.h"
#include "platform/core/Thread.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tools/gifrender/Compose.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::bench::median;

constexpr std::uint32_t Background = 0x808080;  // as 0x00RRGGBB

volatile std::uint64_t checksum = 0;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// FNV-1a over red, green, blue bytes, the same for both sides whatever their pixel layout.
struct FrameHash {
    std::uint64_t value = 14695981039346656037ull;
    void add(std::uint8_t byte) { value = (value ^ byte) * 1099511628211ull; }
};

struct Run {
    int frames = 0;
    double seconds = 0;
    std::vector<std::uint64_t> hashes;  // only when asked for
};

// --- the engine

void loadEngine(tarvo::TGIFImage& image, const std::vector<std::uint8_t>& bytes) {
    // The plain build, whatever the screen: this measures composing, not the ditherer.
    image.paintFlags = static_cast<tarvo::TGIFPaintFlags>(image.paintFlags & ~tarvo::pfDither);
    tarvo::TMemoryStream stream(bytes);
    image.loadFromStream(stream);
}

Run composeWithEngine(const std::vector<std::uint8_t>& bytes, bool hash) {
    const auto start = Clock::now();
    tarvo::TGIFImage image;
    loadEngine(image, bytes);
    tarvo::gifrender::ComposeOptions options;
    options.background = tarvo::rgb(0x80, 0x80, 0x80);
    options.flags = image.paintFlags;
    options.capturePixels = hash;
    Run run;
    tarvo::gifrender::composeFrames(image, options, [&run, hash](const tarvo::gifrender::ComposedFrame& frame) {
        ++run.frames;
        if (!hash) return;
        FrameHash h;
        for (const std::uint8_t byte : frame.rgb) h.add(byte);
        run.hashes.push_back(h.value);
    });
    run.seconds = secondsSince(start);
    return run;
}

// The same play without the per-frame notification that composeFrames needs to see each frame: one
// call handed to the main thread per frame instead of two. It counts nothing; the frames are those the
// notified run counted.
double drawUnobserved(const std::vector<std::uint8_t>& bytes) {
    const auto start = Clock::now();
    tarvo::TGIFImage image;
    loadEngine(image, bytes);
    const int width = image.width(), height = image.height();
    tarvo::TBitmap bitmap;
    bitmap.setSize(width, height);
    bitmap.canvas().brushColor = tarvo::rgb(0x80, 0x80, 0x80);
    bitmap.canvas().fillRect({0, 0, width, height});
    image.paintFlags = static_cast<tarvo::TGIFPaintFlags>(image.paintFlags & ~tarvo::pfRepeat);
    image.animationSpeed = -1;
    image.paintBackground = tarvo::rgb(0x80, 0x80, 0x80);
    image.draw(bitmap.canvas(), {0, 0, width, height});
    while (image.drawPainter) tarvo::checkSynchronize(10);
    const double seconds = secondsSince(start);
    checksum = checksum + (image.compositeBitmap ? image.compositeBitmap->scanLine(0)[0] : 0u);
    return seconds;
}

// --- the reference: giflib decodes, a plain loop composes

GifFileType* slurp(tarvo::bench::MemoryReader& reader) {
    int error = 0;
    GifFileType* file = DGifOpen(&reader, tarvo::bench::readFromMemory, &error);
    if (!file || DGifSlurp(file) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot read the file\n");
        std::exit(1);
    }
    return file;
}

Run composeWithReference(const std::vector<std::uint8_t>& bytes, bool hash) {
    const auto start = Clock::now();
    tarvo::bench::MemoryReader reader{&bytes};
    GifFileType* gif = slurp(reader);
    Run run;
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    std::vector<std::uint32_t> screen(std::size_t(width) * std::size_t(height), Background);
    std::vector<std::uint32_t> saved;
    std::uint32_t colours[256];
    for (int f = 0; f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& at = image.ImageDesc;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, f, &control);
        const ColorMapObject* map = at.ColorMap ? at.ColorMap : gif->SColorMap;
        std::fill(std::begin(colours), std::end(colours), 0u);
        for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
            colours[i] = std::uint32_t(map->Colors[i].Red) << 16 | std::uint32_t(map->Colors[i].Green) << 8 |
                         map->Colors[i].Blue;

        // The frame's part of the screen.
        const int left = std::min(at.Left, width), top = std::min(at.Top, height);
        const int right = std::min(at.Left + at.Width, width), bottom = std::min(at.Top + at.Height, height);
        const std::size_t areaWidth = std::size_t(right - left);
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            saved.resize(areaWidth * std::size_t(bottom - top));
            for (int y = top; y < bottom; ++y)
                std::memcpy(saved.data() + std::size_t(y - top) * areaWidth,
                            screen.data() + std::size_t(y) * std::size_t(width) + std::size_t(left),
                            areaWidth * sizeof(std::uint32_t));
        }
        const int transparent = control.TransparentColor;
        for (int y = top; y < bottom; ++y) {
            const GifByteType* source = image.RasterBits + std::size_t(y - at.Top) * std::size_t(at.Width);
            std::uint32_t* target = screen.data() + std::size_t(y) * std::size_t(width) + std::size_t(left);
            if (transparent == NO_TRANSPARENT_COLOR) {
                for (std::size_t x = 0; x < areaWidth; ++x) target[x] = colours[source[x]];
            } else {
                for (std::size_t x = 0; x < areaWidth; ++x)
                    if (source[x] != transparent) target[x] = colours[source[x]];
            }
        }
        ++run.frames;
        if (hash) {
            // Untimed use only: the hashing run is not one of the measured rounds.
            FrameHash h;
            for (const std::uint32_t pixel : screen) {
                h.add(std::uint8_t(pixel >> 16));
                h.add(std::uint8_t(pixel >> 8));
                h.add(std::uint8_t(pixel));
            }
            run.hashes.push_back(h.value);
        }
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = top; y < bottom; ++y)
                std::fill_n(screen.data() + std::size_t(y) * std::size_t(width) + std::size_t(left), areaWidth,
                            Background);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            for (int y = top; y < bottom; ++y)
                std::memcpy(screen.data() + std::size_t(y) * std::size_t(width) + std::size_t(left),
                            saved.data() + std::size_t(y - top) * areaWidth, areaWidth * sizeof(std::uint32_t));
        }
    }
    run.seconds = secondsSince(start);
    checksum = checksum + screen[screen.size() / 2];
    int error = 0;
    DGifCloseFile(gif, &error);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [rounds, files] = tarvo::bench::parseBenchArguments(argc, argv, "compose_bench");
    tarvo::startUpGIFEngine();
    tarvo::installGIFRenderer();

    std::printf("one pass, no waits; median of %d rounds; Mpix = frames x screen area\n", rounds);
    std::printf("ours: as gifrender compose, told of each frame; unobserved: the same play without that notice\n\n");
    std::printf("| %-36s | %9s | %6s | %9s | %8s | %10s | %9s | %8s | %6s | %10s | %4s |\n", "file", "screen",
                "frames", "ours fr/s", "Mpix/s", "unobs fr/s", "ref fr/s", "Mpix/s", "ratio", "unobs/ref", "same");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(11, '-').c_str(),
                std::string(8, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str(),
                std::string(12, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str(),
                std::string(8, '-').c_str(), std::string(12, '-').c_str(), std::string(6, '-').c_str());
    int atLeastTwice = 0;
    for (const std::string& name : files) {
        const std::vector<std::uint8_t> bytes = tarvo::bench::readFile(name);
        int width = 0, height = 0;
        {
            tarvo::TGIFImage image;
            loadEngine(image, bytes);
            width = image.width();
            height = image.height();
        }
        // The hashing runs double as the warm-up of both sides.
        const Run ourPictures = composeWithEngine(bytes, true);
        const Run theirPictures = composeWithReference(bytes, true);
        const bool same = ourPictures.hashes == theirPictures.hashes;
        drawUnobserved(bytes);

        std::vector<double> ours, unobserved, theirs;
        int frames = 0;
        for (int round = 0; round < rounds; ++round) {
            const Run a = composeWithEngine(bytes, false);
            unobserved.push_back(drawUnobserved(bytes));
            const Run b = composeWithReference(bytes, false);
            if (a.frames != b.frames) {
                std::fprintf(stderr, "%s: the engine composed %d frames, the reference %d\n", name.c_str(), a.frames,
                             b.frames);
                return 1;
            }
            frames = a.frames;
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
        }
        const double area = double(width) * double(height);
        const double oursPerSecond = frames / median(ours), theirsPerSecond = frames / median(theirs);
        const double unobservedPerSecond = frames / median(unobserved);
        const double ratio = oursPerSecond / theirsPerSecond;
        atLeastTwice += ratio >= 2 ? 1 : 0;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height);
        std::printf("| %-36s | %9s | %6d | %9.0f | %8.1f | %10.0f | %9.0f | %8.1f | %5.2fx | %9.2fx | %4s |\n",
                    std::filesystem::path(name).filename().c_str(), screen.c_str(), frames, oursPerSecond,
                    oursPerSecond * area / 1e6, unobservedPerSecond, theirsPerSecond, theirsPerSecond * area / 1e6,
                    ratio, unobservedPerSecond / theirsPerSecond, same ? "yes" : "NO");
    }
    std::printf("\nat least twice the reference: %d of %zu files\n", atLeastTwice, files.size());
    return 0;
}
