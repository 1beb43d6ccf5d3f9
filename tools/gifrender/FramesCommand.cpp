// gifrender frames FILE OUTDIR [--dither] [--png]: each frame's bitmap as the engine builds it, as an 8-bit
// BMP (or, with --png, a palette PNG with the bitmap's colour table), and its transparency mask, when it
// has one, as a binary PBM in which 1 marks a transparent pixel.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/render/FrameBitmap.h"
#include "platform/core/Streams.h"
#include "platform/graphics/PictureFiles.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

namespace {

// The mask's rows packed to whole bytes, as PBM wants them; the bitmap's rows are padded to 4 bytes.
std::vector<std::uint8_t> pbmRowsOf(const TBitmap& mask) {
    const std::size_t rowBytes = (static_cast<std::size_t>(mask.width()) + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(mask.height()));
    // Bits past the last pixel are not pixels: cleared, so that the files are the same from run to run.
    const int tailBits = mask.width() % 8;
    const auto lastByteMask = static_cast<std::uint8_t>(tailBits == 0 ? 0xFF : 0xFF << (8 - tailBits));
    for (int y = 0; y < mask.height(); ++y) {
        std::uint8_t* row = rows.data() + rowBytes * static_cast<std::size_t>(y);
        std::memcpy(row, mask.scanLine(y), rowBytes);
        row[rowBytes - 1] &= lastByteMask;
    }
    return rows;
}

}  // namespace

int runFrames(const Arguments& arguments) {
    bool dither = false;
    bool png = false;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--dither"))
            dither = true;
        else if (reader.is("--png"))
            png = true;
        else
            reader.takeOperand();
    }
    const Arguments& positional = reader.operands();
    if (positional.size() != 2) throw UsageError{"frames takes FILE and OUTDIR [--dither] [--png]"};
    const std::filesystem::path folder = outputFolder(positional[1], "frames");

    LoadedGIF loaded;
    loadGIF(positional[0], loaded);
    TGIFImage& image = loaded.image;
    // Dithered whatever the screen: without pfAutoDither the screen's depth is not asked.
    if (dither) image.paintFlags = static_cast<TGIFPaintFlags>((image.paintFlags | pfDither) & ~pfAutoDither);
    std::filesystem::create_directories(folder);

    for (int i = 0; i < image.frames().count(); ++i) {
        TGIFSubImage& frame = *image.frames().frame(i);
        // Asked first: making the mask may build the bitmap again.
        const bool masked = hasFrameMask(frame);
        TBitmap* bitmap = frameBitmapOf(frame);
        if (!bitmap) continue;  // an empty frame: no file, but the numbering goes on
        if (png) {
            const std::filesystem::path file = numberedFile(folder, "frame", i, image.frames().count(), "png");
            aboutFile(file.string(), [&] { writePNGFile(*bitmap, file); });
        } else {
            TMemoryStream bmp;
            bitmap->saveToStream(bmp);
            writeWholeFile(numberedFile(folder, "frame", i, image.frames().count(), "bmp"), {}, bmp.bytes());
        }
        if (masked) {
            const TBitmap& mask = *frame.drawing.mask;
            const std::string head = "P4\n" + std::to_string(mask.width()) + ' ' + std::to_string(mask.height()) + '\n';
            writeWholeFile(numberedFile(folder, "mask", i, image.frames().count(), "pbm"), head, pbmRowsOf(mask));
        }
    }
    return 0;
}

}  // namespace tarvo::gifrender
