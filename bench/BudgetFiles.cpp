// Writes the files of the pixel budget benchmark (bench/budget_bench.sh) into a folder:
//   hostile/   tiny files that declare gigapixels (the reader's tests use the same ones)
//   mutated/   the suite's files with their first frame declaring 32768 x 32768, interlaced
//   real/      what must keep working: a 16384 x 16384 frame of one colour and 1,000 frames of 1920 x 1080,
//              every pixel coded as densely as LZW allows, so that no real file holds less data per pixel
//   limit/     a file of at most 16 KiB that declares all that the budget allows it, and plays with every
//              buffer drawing makes: the most memory a 16 KiB file can cost
//
//   budget_files OUTDIR SUITEDIR

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gif/GIFImage.h"
#include "tests/support/HostileGifs.h"

namespace {

using namespace tarvo::testing;
namespace fs = std::filesystem;

void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<Rgb> fourColors{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};

Bytes solidFrames(std::uint16_t width, std::uint16_t height, int frames) {
    GifBuilder gif;
    gif.header().screen(width, height).globalColors(fourColors);
    if (frames > 1) gif.netscapeLoop(0);
    for (int i = 0; i < frames; ++i) {
        if (frames > 1) gif.graphicControl({.disposal = 1, .delay = 4});
        gif.image(0, 0, width, height);
        gif.imageData(2, lzwLongestRun(std::uint64_t(width) * height, static_cast<std::uint8_t>(1 + i % 3), 2));
    }
    return gif.trailer().bytes();
}

// Frame 0 covers the whole screen, is transparent, restores to previous and carries all the data there is
// room for (a few pixels, then padding that the decoder skips but the budget counts); frame 1 is one pixel
// that restores to background. Every buffer of a painter is made: composition, scratch and background.
Bytes largestWithin16KiB() {
    constexpr std::size_t FileLimit = 16 * 1024;
    const tarvo::TGIFPixelBudget budget;
    for (std::size_t dataBytes = FileLimit;; --dataBytes) {
        Bytes data = lzwEncode(Bytes{0, 2, 3}, 2);
        data.resize(dataBytes, 0);
        const std::uint16_t width = 8192;
        const auto height = static_cast<std::uint16_t>((budget.allowance(std::int64_t(dataBytes)) - 1) / width);
        GifBuilder gif;
        gif.header().screen(width, height).globalColors(fourColors).netscapeLoop(0);
        gif.graphicControl({.disposal = 3, .delay = 4, .transparentIndex = 1}).image(0, 0, width, height);
        gif.imageData(2, data);
        gif.graphicControl({.disposal = 2, .delay = 4}).image(0, 0, 1, 1).pixels(Bytes{2}, {.minCodeSize = 2});
        Bytes bytes = gif.trailer().bytes();
        if (bytes.size() <= FileLimit) return bytes;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: budget_files OUTDIR SUITEDIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    for (const HostileGif& gif : hostileGifs()) write(out / "hostile" / (gif.name + ".gif"), gif.bytes);
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        if (entry.path().extension() != ".gif") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        write(out / "mutated" / entry.path().filename(), withFirstFrameDeclaring(original, 32768, 32768, true));
    }
    write(out / "real" / "solid_16384x16384.gif", solidFrames(16384, 16384, 1));
    write(out / "real" / "solid_1000x1920x1080.gif", solidFrames(1920, 1080, 1000));
    write(out / "limit" / "largest_within_16KiB.gif", largestWithin16KiB());
    return 0;
}
