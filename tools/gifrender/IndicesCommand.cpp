// gifrender indices FILE OUTDIR: each frame's colour indices as a binary PGM.

#include <filesystem>
#include <string>

#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

// Operands are checked before loading, and the GIF is loaded before the folder is made, so a usage
// error or a GIF that fails to load leaves no new folder behind.
int runIndices(const Arguments& arguments) {
    const Arguments operands = operandsOf(arguments);
    if (operands.size() != 2) throw UsageError{"indices takes FILE and OUTDIR"};
    const std::filesystem::path folder = outputFolder(operands[1], "indices");
    LoadedGIF loaded;
    loadGIF(operands[0], loaded);
    std::filesystem::create_directories(folder);

    for (int i = 0; i < loaded.image.frames().count(); ++i) {
        const TGIFSubImage& frame = *loaded.image.frames().frame(i);
        if (frame.empty()) continue;  // no file, but the numbering goes on
        // The header gives 255 as the largest sample, so a sample is one byte and index 3 is
        // stored as byte 3, a very dark grey whatever colour it stands for.
        const std::string head =
            "P5\n" + std::to_string(frame.width()) + ' ' + std::to_string(frame.height()) + "\n255\n";
        writeWholeFile(numberedFile(folder, "frame", i, loaded.image.frames().count(), "pgm"), head,
                       {frame.pixels(), static_cast<std::size_t>(frame.pixelCount())});
    }
    return 0;
}

}  // namespace tarvo::gifrender
