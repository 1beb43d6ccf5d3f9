// gifframes FILE.gif FRAME OUT.png [--alpha]: lists the frames of a GIF and writes frame FRAME as a viewer
// shows it (composed over the frames before it, on mid grey, or with --alpha transparent where no frame has
// drawn) as a PNG. Built against the installed package.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Version.h"
#include "gif/render/FrameComposer.h"
#include "gif/session/EngineSession.h"
#include "platform/graphics/PictureFiles.h"

namespace {

void printFrames(const tarvo::TGIFImage& image) {
    std::printf("%d x %d, %d frames\n", image.width(), image.height(), image.frames().count());
    for (int i = 0; i < image.frames().count(); ++i) {
        const tarvo::TGIFSubImage& frame = *image.frames().frame(i);
        // How the frame plays, as every part of the engine reads it; 0 for a frame without a graphic control.
        const tarvo::PlayedControl played = tarvo::playedControl(frame);
        std::printf("frame %d: %d x %d at %d,%d, delay %d, disposal %d\n", i, frame.width(), frame.height(),
                    frame.left(), frame.top(), played.delay, played.present ? static_cast<int>(played.disposal) : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool alpha = argc == 5 && std::string(argv[4]) == "--alpha";
    if (argc != 4 && !alpha) {
        std::fprintf(stderr, "usage: gifframes FILE.gif FRAME OUT.png [--alpha]  (Tarvo U %s)\n", tarvo::TarvoVersion);
        return 2;
    }
    try {
        const tarvo::TGIFEngineSession session;
        tarvo::TGIFImage image;
        image.warningHandler = [](tarvo::TObject&, int, const std::string& message) {
            std::fprintf(stderr, "warning: %s\n", message.c_str());
        };
        image.loadFromFile(argv[1]);
        printFrames(image);

        // Composed on this thread, through the engine's own compositing; a frame the image does not show
        // raises "Frame index out of range".
        const int index = std::stoi(argv[2]);
        const std::optional<tarvo::TColor> background =
            alpha ? std::nullopt : std::optional<tarvo::TColor>(tarvo::rgb(0x80, 0x80, 0x80));
        tarvo::writePNGFile(*tarvo::composeFrameRGBA(image, index, background), argv[3]);
        std::printf("frame %d composed: %s\n", index, argv[3]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gifframes: %s\n", error.what());
        return 1;
    }
}
