// gifframes FILE.gif FRAME OUT.png: lists the frames of a GIF and writes frame FRAME as the viewer sees it
// (composed over the frames before it, on mid grey) as a PNG. Built against the installed package.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <string>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Version.h"
#include "gif/render/Painter.h"
#include "gif/session/EngineSession.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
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

// Plays the image onto a picture of its size, on this thread and at the highest speed (each delay becomes a
// millisecond), and stops once frame `index` has been painted: the picture then shows that frame composed
// as a viewer shows it.
std::unique_ptr<tarvo::TBitmap> composeFrame(tarvo::TGIFImage& image, int index) {
    auto picture = std::make_unique<tarvo::TBitmap>();
    picture->setPixelFormat(tarvo::TPixelFormat::pf32bit);
    picture->setSize(image.width(), image.height());
    const tarvo::TRect whole{0, 0, image.width(), image.height()};
    const tarvo::TColor grey = tarvo::rgb(0x80, 0x80, 0x80);
    picture->canvas().brushColor = grey;
    picture->canvas().fillRect(whole);

    image.paintFlags = tarvo::pfAnimate | tarvo::pfTransparent | tarvo::pfDirect;
    image.paintBackground = grey;
    image.animationSpeed = std::numeric_limits<std::int32_t>::max();  // percent of the file's speed
    image.afterFrameHandler = [index](tarvo::TGIFPainter& painter) {
        if (painter.currentFrame == index) painter.requestStop();
    };
    image.draw(picture->canvas(), whole);
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gifframes FILE.gif FRAME OUT.png  (Tarvo U %s)\n", tarvo::TarvoVersion);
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

        const int index = std::stoi(argv[2]);
        if (index < 0 || index >= image.frames().count()) {
            std::fprintf(stderr, "no frame %d\n", index);
            return 1;
        }
        tarvo::writePNGFile(*composeFrame(image, index), argv[3]);
        std::printf("frame %d composed: %s\n", index, argv[3]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gifframes: %s\n", error.what());
        return 1;
    }
}
