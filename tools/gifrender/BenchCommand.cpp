// gifrender bench FILE [--repeat N]: decoding speed from memory, in millions of pixels per second.

#include <chrono>
#include <cstdio>

#include "gif/GIFImage.h"
#include "platform/core/Streams.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runBench(const Arguments& arguments) {
    long repeat = 10;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--repeat"))
            repeat = parseCount(reader.value(), "--repeat");
        else
            reader.takeOperand();
    }
    // Both checks come before the file is read, so a bad command line is reported even when FILE
    // does not exist.
    if (reader.operands().size() != 1) throw UsageError{"bench takes FILE [--repeat N]"};
    if (repeat < 1) throw UsageError{"--repeat needs at least 1"};

    const std::string& fileName = reader.operands()[0];
    // The whole file is in memory before the clock starts, so reading it does not count towards
    // the speed.
    TMemoryStream stream(readWholeFile(fileName));
    TGIFImage image;
    double pixels = 0;
    const auto start = std::chrono::steady_clock::now();
    aboutFile(fileName, [&] {
        for (long run = 0; run < repeat; ++run) {
            // The load before left the position past the data it read; each run has to start from
            // the first byte.
            stream.setPosition(0);
            image.loadFromStream(stream);
            for (const tarvo::TGIFSubImage& frame : image.frames()) pixels += static_cast<double>(frame.pixelCount());
        }
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Three runs over two frames of 5000 pixels make 30000 pixels; in 0.01 s that prints 3.0.
    std::printf("decode_mpix_per_s %.1f\n", pixels / seconds / 1e6);
    return 0;
}

}  // namespace tarvo::gifrender
