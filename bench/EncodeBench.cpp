// Encoding speed of the engine against giflib on the same frames. The engine writes an image it loaded
// beforehand (TGIFImage::saveToStream into a memory stream); giflib writes what DGifSlurp read from the same
// file (EGifSpew through EGifOpen into memory), slurped again before each of its rounds, outside the timing,
// since EGifSpew frees what it wrote. The two alternate round by round so that both see the same machine; the
// median of the rounds is reported in millions of pixels (sum of frame areas) per second.
//
//   encode_bench [--rounds N] FILE...

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Decoders.h"
#include "bench/GiflibWriting.h"
#include "gif/GIFImage.h"
#include "platform/core/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvo;
using namespace tarvo::bench;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double oursSeconds(TGIFImage& image) {
    TMemoryStream written;
    const auto start = Clock::now();
    image.saveToStream(written);
    return secondsSince(start);
}

double giflibSeconds(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> written;
    GifFileType* file = slurpedForSpewing(bytes, written);
    const auto start = Clock::now();
    spewWithGiflib(file);
    return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [rounds, files] = parseBenchArguments(argc, argv, "encode_bench");

    std::printf("%-40s %12s %12s %8s\n", "file", "ours Mpix/s", "giflib", "ratio");
    for (const std::string& name : files) {
        const std::vector<std::uint8_t> bytes = readFile(name);
        BorrowedBytesStream stream(bytes);
        TGIFImage image;
        image.loadFromStream(stream);
        double pixels = 0;
        for (const TGIFSubImage& frame : image.frames()) pixels += double(frame.width()) * frame.height();

        std::vector<double> ours, theirs;
        oursSeconds(image);  // warm the caches and the allocator for both
        giflibSeconds(bytes);
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(pixels / oursSeconds(image) / 1e6);
            theirs.push_back(pixels / giflibSeconds(bytes) / 1e6);
        }
        const double a = median(ours), b = median(theirs);
        std::printf("%-40s %12.1f %12.1f %7.2fx\n", std::filesystem::path(name).filename().c_str(), a, b, a / b);
    }
    return 0;
}
