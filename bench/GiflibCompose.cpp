// giflib_compose FILE OUTDIR: the whole-process reference of `gifrender compose`. giflib slurps the file,
// the plain compositor of GiflibCompositor.h composes every frame on grey 808080, and each composed picture
// goes to OUTDIR/frame-N.ppm as a binary PPM of the screen's size, numbered with the digits of the frame
// count, the same files gifrender compose writes; one "index delay disposal" line per frame on standard
// output, as gifrender prints. compose_e2e.sh times both programs and checks that they wrote the same
// files. A benchmark peer, not a test.

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/GiflibCompositor.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: giflib_compose FILE OUTDIR\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot read %s\n", argv[1]);
        return 1;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);

    const int width = gif->SWidth;
    const int height = gif->SHeight;
    const std::string header = "P6\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    bool written = true;
    const int digits = static_cast<int>(std::to_string(gif->ImageCount).size());
    tarvo::bench::composeGiflibFrames(gif, 0x808080u, [&](const tarvo::bench::GiflibFrame& frame) {
        std::uint8_t* out = rgb.data();
        for (const std::uint32_t pixel : frame.screen) {
            *out++ = std::uint8_t(pixel >> 16);
            *out++ = std::uint8_t(pixel >> 8);
            *out++ = std::uint8_t(pixel);
        }
        char name[32];
        std::snprintf(name, sizeof name, "frame-%0*d.ppm", digits, frame.index);
        std::FILE* file = std::fopen((folder / name).c_str(), "wb");
        if (!file) {
            written = false;
            return;
        }
        std::fwrite(header.data(), 1, header.size(), file);
        std::fwrite(rgb.data(), 1, rgb.size(), file);
        written = std::fclose(file) == 0 && written;
        std::printf("%d %d %d\n", frame.index, frame.control.DelayTime, frame.control.DisposalMode);
    });
    DGifCloseFile(gif, &error);
    if (!written) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
