// giflib's side of the encoded size benchmark (encode_size.sh), and its judge of what was written:
//
//   giflib_recode IN OUT        writes what DGifSlurp read from IN again with EGifSpew
//   giflib_recode --same A B    "same" (exit 0) when giflib decodes A and B to the same frames: screen size,
//                               frame rectangles, interlacing, delays, disposals, and at every pixel the same
//                               colour or transparency; otherwise the first difference (exit 1)

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/GiflibWriting.h"

namespace {

using namespace tarvo::bench;

int recode(const char* in, const char* out) {
    std::vector<std::uint8_t> written;
    spewWithGiflib(slurpedForSpewing(readFile(in), written));
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    return 0;
}

GraphicsControlBlock controlOf(GifFileType* file, int frame) {
    GraphicsControlBlock control;
    DGifSavedExtensionToGCB(file, frame, &control);  // the defaults (no transparency) when there is none
    return control;
}

// What a frame shows at a pixel: its colour as 0xRRGGBB, -1 where it is transparent, and below that the index
// itself where the frame's colours do not reach it.
long shownAt(const GifFileType* file, int frame, const GraphicsControlBlock& control, std::size_t pixel) {
    const SavedImage& image = file->SavedImages[frame];
    const int index = image.RasterBits[pixel];
    if (index == control.TransparentColor) return -1;
    const ColorMapObject* colors = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    if (!colors || index >= colors->ColorCount) return -2 - index;
    const GifColorType& color = colors->Colors[index];
    return (long(color.Red) << 16) | (long(color.Green) << 8) | color.Blue;
}

// The first difference between the two decoded files, or empty.
std::string firstDifference(GifFileType* a, GifFileType* b) {
    if (a->SWidth != b->SWidth || a->SHeight != b->SHeight) return "screen size";
    if (a->ImageCount != b->ImageCount) return "frame count";
    for (int f = 0; f < a->ImageCount; ++f) {
        const GifImageDesc& da = a->SavedImages[f].ImageDesc;
        const GifImageDesc& db = b->SavedImages[f].ImageDesc;
        const std::string frame = "frame " + std::to_string(f) + ": ";
        if (da.Left != db.Left || da.Top != db.Top || da.Width != db.Width || da.Height != db.Height)
            return frame + "rectangle";
        if (da.Interlace != db.Interlace) return frame + "interlacing";
        const GraphicsControlBlock ca = controlOf(a, f), cb = controlOf(b, f);
        if (ca.DelayTime != cb.DelayTime || ca.DisposalMode != cb.DisposalMode) return frame + "timing or disposal";
        const std::size_t pixels = std::size_t(da.Width) * std::size_t(da.Height);
        for (std::size_t p = 0; p < pixels; ++p)
            if (shownAt(a, f, ca, p) != shownAt(b, f, cb, p)) return frame + "pixel " + std::to_string(p);
    }
    return "";
}

int compare(const char* first, const char* second) {
    GifFileType* a = slurpWithGiflib(readFile(first));
    GifFileType* b = slurpWithGiflib(readFile(second));
    const std::string difference = firstDifference(a, b);
    int error = 0;
    DGifCloseFile(a, &error);
    DGifCloseFile(b, &error);
    std::printf("%s\n", difference.empty() ? "same" : ("different: " + difference).c_str());
    return difference.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--same") == 0) return compare(argv[2], argv[3]);
    if (argc == 3) return recode(argv[1], argv[2]);
    std::fprintf(stderr, "usage: giflib_recode IN OUT\n       giflib_recode --same A B\n");
    return 2;
}
