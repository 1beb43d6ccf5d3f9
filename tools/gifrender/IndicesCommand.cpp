// gifrender indices FILE OUTDIR: each frame's colour indices as a binary PGM.

#include <filesystem>
#include <fstream>

#include "platform/core/Exceptions.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runIndices(const Arguments& arguments) {
    if (arguments.size() != 2) throw UsageError{"indices takes FILE and OUTDIR"};
    LoadedGIF loaded;
    loadGIF(arguments[0], loaded);
    const std::filesystem::path folder = arguments[1];
    std::filesystem::create_directories(folder);

    for (int i = 0; i < loaded.image.frames().count(); ++i) {
        const TGIFSubImage& frame = *loaded.image.frames().frame(i);
        if (frame.empty()) continue;  // no file, but the numbering goes on
        const std::filesystem::path path = numberedFile(folder, "frame", i, "pgm");
        std::ofstream file(path, std::ios::binary);
        file << "P5\n" << frame.width() << ' ' << frame.height() << "\n255\n";
        file.write(reinterpret_cast<const char*>(frame.pixels()), frame.pixelCount());
        if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
    }
    return 0;
}

}  // namespace tarvo::gifrender
