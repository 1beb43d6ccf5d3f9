// gifrender compose FILE OUTDIR [--background RRGGBB] [--flags HEX] [--passes N] [--png [--alpha]]: plays the
// image through the engine's draw call without waits and writes what each frame paint composed as a binary
// PPM of the image's full size, frame-0.ppm on (with --png an RGB PNG, frame-0.png on; with --alpha too an
// RGBA PNG, transparent wherever no frame has drawn), printing "index delay disposal" for each. The names
// are numbered with as many digits as the frame count times the passes has.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "gif/GIFImage.h"
#include "gif/render/FrameComposer.h"
#include "gif/render/PaintedFrames.h"
#include "gif/render/PictureBytes.h"
#include "platform/graphics/PictureFiles.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"
#include "tools/gifrender/PPMOutput.h"

namespace tarvo::gifrender {

namespace {

unsigned long parseHex(const std::string& text, std::size_t maxDigits, const char* option, const char* what) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || text.size() > maxDigits || error != std::errc() || end != text.data() + text.size())
        throw UsageError{std::string(option) + " needs " + what + ", not \"" + text + "\""};
    return value;
}

}  // namespace

int runCompose(const Arguments& arguments) {
    ComposeOptions options;
    bool png = false;
    bool alpha = false;
    bool background = false;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--background")) {
            const std::string& text = reader.value();
            if (text.size() != 6) throw UsageError{"--background needs RRGGBB, not \"" + text + "\""};
            const unsigned long value = parseHex(text, 6, "--background", "RRGGBB");
            options.background = rgb(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                     static_cast<std::uint8_t>(value));
            background = true;
        } else if (reader.is("--flags")) {
            options.flags = static_cast<TGIFPaintFlags>(parseHex(reader.value(), 4, "--flags", "a hexadecimal number"));
        } else if (reader.is("--passes")) {
            const long passes = parseCount(reader.value(), "--passes");
            if (passes < 1) throw UsageError{"--passes needs at least 1"};
            options.passes = static_cast<int>(std::min(passes, 1000000L));
        } else if (reader.is("--png")) {
            png = true;
        } else if (reader.is("--alpha")) {
            alpha = true;
        } else {
            reader.takeOperand();
        }
    }
    const Arguments& positional = reader.operands();
    if (positional.size() != 2)
        throw UsageError{
            "compose takes FILE and OUTDIR [--background RRGGBB] [--flags HEX] [--passes N] [--png [--alpha]]"};
    if (alpha && !png) throw UsageError{"--alpha needs --png"};
    if (alpha && background) throw UsageError{"--alpha and --background exclude each other"};
    const std::filesystem::path folder = outputFolder(positional[1], "compose");

    LoadedGIF loaded;
    loadGIF(positional[0], loaded);
    std::filesystem::create_directories(folder);

    // Transparency is composed over a colour that no frame draws: where a picture shows it, nothing is drawn.
    std::optional<TColor> clear;
    if (alpha) clear = options.background = undrawnColor(loaded.image);

    // Each picture goes to its file from the composition: a PPM converts only what its paint changed, a PNG
    // is deflated whole each time.
    options.capturePixels = false;
    PPMSequence pictures;
    const int frameCount = loaded.image.frames().count();
    const long long files = static_cast<long long>(frameCount) * options.passes;
    loaded.progress.begin();
    composeFrames(loaded.image, options, [&](const ComposedFrame& frame) {
        loaded.progress.show("Composing...", frameCount > 0 ? 100 * (frame.index + 1) / frameCount : 100);
        const std::filesystem::path file = numberedFile(folder, "frame", frame.paint, files, png ? "png" : "ppm");
        // A PPM's write error quotes its file already.
        if (alpha)
            aboutFile(file.string(), [&] { writePNGFile(*rgbaPictureOf(*frame.picture, clear), file); });
        else if (png)
            aboutFile(file.string(), [&] { writePNGFile(*frame.picture, file); });
        else
            pictures.write(file, frame);
        // A frame without a graphic control says 0 for both, as info says null.
        std::printf("%d %d %d\n", frame.index, frame.played.delay,
                    frame.played.present ? static_cast<int>(frame.played.disposal) : 0);
    });
    return 0;
}

}  // namespace tarvo::gifrender
