// gifrender make OUT FRAME... [--delay N] [--loop N] [--colors N] [--palette KIND] [--dither KERNEL]
// [--no-serpentine]: writes an animation of full-colour pictures (PNG, PPM or BMP, all of one size),
// reduced to one shared palette and optimised. OUT is replaced only once the whole file is written.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gif/make/AnimationMaker.h"
#include "gif/make/Optimize.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

namespace {

template <typename Choice>
Choice parseChoice(const std::map<std::string, Choice>& choices, const std::string& text, const char* option) {
    const auto found = choices.find(text);
    if (found != choices.end()) return found->second;
    std::string names;
    for (const auto& [name, choice] : choices) names += (names.empty() ? "" : "|") + name;
    throw UsageError{std::string(option) + " needs " + names + ", not \"" + text + "\""};
}

const std::map<std::string, TPaletteChoice> Palettes = {{"octree", TPaletteChoice::Octree},
                                                        {"web", TPaletteChoice::Web},
                                                        {"grey", TPaletteChoice::Grey},
                                                        {"bw", TPaletteChoice::BlackWhite}};

const std::map<std::string, TDitherKernel> Dithers = {{"none", TDitherKernel::None},
                                                      {"fs", TDitherKernel::FloydSteinberg},
                                                      {"jjn", TDitherKernel::JarvisJudiceNinke},
                                                      {"stucki", TDitherKernel::Stucki},
                                                      {"burkes", TDitherKernel::Burkes},
                                                      {"sierra", TDitherKernel::Sierra},
                                                      {"stevenson-arce", TDitherKernel::StevensonArce},
                                                      {"shiau-fan", TDitherKernel::ShiauFan}};

std::uint16_t parseWord(const std::string& text, const char* option) {
    const long value = parseCount(text, option);
    if (value > 65535) throw UsageError{std::string(option) + " needs at most 65535"};
    return static_cast<std::uint16_t>(value);
}

}  // namespace

int runMake(const Arguments& arguments) {
    Arguments positional;
    TAnimationSettings settings;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--delay" && hasValue) {
            settings.delay = parseWord(arguments[++i], "--delay");
        } else if (argument == "--loop" && hasValue) {
            settings.loops = parseWord(arguments[++i], "--loop");
        } else if (argument == "--colors" && hasValue) {
            const long colors = parseCount(arguments[++i], "--colors");
            if (colors < 2 || colors > 256) throw UsageError{"--colors needs 2 to 256"};
            settings.reduction.colors = static_cast<int>(colors);
        } else if (argument == "--palette" && hasValue) {
            settings.reduction.palette = parseChoice(Palettes, arguments[++i], "--palette");
        } else if (argument == "--dither" && hasValue) {
            settings.reduction.dither = parseChoice(Dithers, arguments[++i], "--dither");
        } else if (argument == "--no-serpentine") {
            settings.reduction.serpentine = false;
        } else if (argument.starts_with("--")) {
            throw UsageError{"unknown option \"" + argument + "\""};
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2) throw UsageError{"make takes OUT and at least one FRAME"};

    ProgressLine progress;
    progress.begin();
    std::vector<std::unique_ptr<TBitmap>> pictures;
    std::vector<const TBitmap*> frames;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        progress.show("Reading pictures...", int(100 * (i - 1) / (positional.size() - 1)));
        try {
            pictures.push_back(readPictureFile(positional[i]));
        } catch (const EInvalidGraphic& error) {
            // Among many pictures, say which one is not a picture (a missing file's error names it already).
            throw EInvalidGraphic(positional[i] + ": " + error.message());
        }
        frames.push_back(pictures.back().get());
    }
    progress.end();
    TGIFImage image;
    progress.follow(image);
    makeAnimation(image, frames, settings);
    pictures.clear();  // the frames hold what is needed from here on
    optimizeImage(image);
    image.saveToFile(positional[0]);
    return 0;
}

}  // namespace tarvo::gifrender
