// One warm decode of a file, by the engine or by giflib, for counting its instructions with callgrind
// (bench/instructions.sh). The file is decoded once to warm the allocator and the caches, then once more
// inside measuredDecode, the only function callgrind collects. Prints the sum of frame areas.
//
//   decode_once engine|giflib FILE

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Decoders.h"

namespace {

using Decode = double (*)(const std::vector<std::uint8_t>&);

[[gnu::noinline]] double measuredDecode(Decode decode, const std::vector<std::uint8_t>& bytes) { return decode(bytes); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "engine") != 0 && std::strcmp(argv[1], "giflib") != 0)) {
        std::fprintf(stderr, "usage: decode_once engine|giflib FILE\n");
        return 2;
    }
    const Decode decode =
        std::strcmp(argv[1], "engine") == 0 ? tarvo::bench::decodeWithEngine : tarvo::bench::decodeWithGiflib;
    const std::vector<std::uint8_t> bytes = tarvo::bench::readFile(argv[2]);
    decode(bytes);
    std::printf("%.0f\n", measuredDecode(decode, bytes));
    return 0;
}
