// One warm encode of a file, by the engine or by giflib, for counting its instructions with callgrind
// (bench/instructions.sh). The file is read and encoded once to warm the allocator and the caches, then once
// more inside measuredEncode, the only function callgrind collects. Prints the sum of frame areas.
//
//   encode_once engine|giflib FILE

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Decoders.h"
#include "bench/GiflibWriting.h"
#include "gif/GIFImage.h"
#include "platform/core/Streams.h"

namespace {

using namespace tarvo;

[[gnu::noinline]] void measuredEncode(TGIFImage& image, TMemoryStream& written) { image.saveToStream(written); }

[[gnu::noinline]] void measuredEncode(GifFileType* file) { bench::spewWithGiflib(file); }

}  // namespace

int main(int argc, char** argv) {
    const bool engine = argc == 3 && std::strcmp(argv[1], "engine") == 0;
    if (argc != 3 || (!engine && std::strcmp(argv[1], "giflib") != 0)) {
        std::fprintf(stderr, "usage: encode_once engine|giflib FILE\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = bench::readFile(argv[2]);
    bench::BorrowedBytesStream stream(bytes);
    TGIFImage image;
    image.loadFromStream(stream);
    double pixels = 0;
    for (const TGIFSubImage& frame : image.frames()) pixels += double(frame.width()) * frame.height();

    if (engine) {
        TMemoryStream warm, written;
        image.saveToStream(warm);
        measuredEncode(image, written);
    } else {
        std::vector<std::uint8_t> warm, written;
        bench::spewWithGiflib(bench::slurpedForSpewing(bytes, warm));
        measuredEncode(bench::slurpedForSpewing(bytes, written));
    }
    std::printf("%.0f\n", pixels);
    return 0;
}
