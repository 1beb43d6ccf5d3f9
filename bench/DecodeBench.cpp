// Decoding speed of the engine against giflib on the same bytes. Both decode every frame to colour
// indices from memory; the runs of the two alternate so that both see the same machine, and the
// median of the rounds is reported in millions of pixels (sum of frame areas) per second.
//
//   decode_bench [--rounds N] FILE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Decoders.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvo::bench::decodeWithEngine;
using tarvo::bench::decodeWithGiflib;
using tarvo::bench::median;

template <typename Decode>
double megapixelsPerSecond(Decode decode, const std::vector<std::uint8_t>& bytes) {
    const auto start = Clock::now();
    const double pixels = decode(bytes);
    return pixels / std::chrono::duration<double>(Clock::now() - start).count() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [rounds, files] = tarvo::bench::parseBenchArguments(argc, argv, "decode_bench");

    std::printf("%-40s %12s %12s %8s\n", "file", "ours Mpix/s", "giflib", "ratio");
    for (const std::string& name : files) {
        const std::vector<std::uint8_t> bytes = tarvo::bench::readFile(name);
        std::vector<double> ours, theirs;
        decodeWithEngine(bytes);  // warm the caches and the allocator for both
        decodeWithGiflib(bytes);
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(megapixelsPerSecond(decodeWithEngine, bytes));
            theirs.push_back(megapixelsPerSecond(decodeWithGiflib, bytes));
        }
        const double a = median(ours), b = median(theirs);
        std::printf("%-40s %12.1f %12.1f %7.2fx\n", std::filesystem::path(name).filename().c_str(), a, b, a / b);
    }
    return 0;
}
