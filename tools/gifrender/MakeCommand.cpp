// gifrender make OUT FRAME... [--delay N | --fps N] [--loop N] [--colors N] [--palette KIND] [--dither KERNEL]
// [--no-serpentine] [--force]: writes an animation of full-colour pictures (PNG, PPM or BMP files, runs of PPM
// images and YUV4MPEG2 video, all of one size), reduced to one shared palette and optimised. Each FRAME is read a
// picture at a time and each picture handed to the maker and dropped, so a clip is never held here. OUT is
// replaced only once the whole file is written; it is never one of the FRAMEs, and a picture or video only with
// --force.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gif/make/AnimationMaker.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "platform/graphics/PictureSequence.h"
#include "tools/gifrender/ArgumentReader.h"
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
                                                      {"shiau-fan", TDitherKernel::ShiauFan},
                                                      {"bayer", TDitherKernel::Bayer},
                                                      {"blue-noise", TDitherKernel::BlueNoise}};

std::uint16_t parseWord(const std::string& text, const char* option) {
    const long value = parseCount(text, option);
    if (value > 65535) throw UsageError{std::string(option) + " needs at most 65535"};
    return static_cast<std::uint16_t>(value);
}

// Frames a second, a decimal number such as 29.97.
double parseFramesPerSecond(const std::string& text) {
    constexpr double Most = 1000;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0 && value <= Most))
        throw UsageError{"--fps needs a number above 0 and at most 1000, not \"" + text + "\""};
    return value;
}

// A FRAME's bytes: a file read where it likes, standard input, a FIFO or a pipe (bash's <(command)) read in order.
std::unique_ptr<TStream> openFrame(const std::string& fileName) {
    if (fileName == "-") return std::make_unique<TDescriptorStream>(STDIN_FILENO);
    struct stat status {};
    if (::stat(fileName.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)))
        return std::make_unique<TDescriptorStream>(fileName);
    return std::make_unique<TFileStream>(fileName);
}

// Where a file is, whatever it is called: "-" is the standard stream the command uses for it.
std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& fileName, int standardStream) {
    struct stat status {};
    const int result = fileName == "-" ? ::fstat(standardStream, &status) : ::stat(fileName.c_str(), &status);
    if (result != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

// The format of the picture the file holds, if it is one that make reads; null for anything else (a GIF,
// another file, none at all).
const char* pictureFormatIn(const std::string& fileName) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    std::array<std::uint8_t, 4> first{};
    std::ifstream file(fileName, std::ios::binary);
    file.read(reinterpret_cast<char*>(first.data()), static_cast<std::streamsize>(first.size()));
    return pictureFormatOf(std::span(first.data(), static_cast<std::size_t>(file.gcount())));
}

// Before anything is touched: a forgotten OUT (make *.png) would turn the first picture into a GIF. OUT may
// never be one of the pictures, however it is spelt; a picture of another kind only with --force.
void refuseToOverwrite(const std::string& out, const Arguments& inputs, bool force) {
    const auto target = identityOf(out, STDOUT_FILENO);
    if (target) {
        for (const std::string& input : inputs)
            if (identityOf(input, STDIN_FILENO) == target)
                throw FileError{out, "refusing to write the GIF over one of its pictures"};
    }
    if (out == "-" || force) return;
    if (const char* format = pictureFormatIn(out))
        throw FileError{out, std::string("refusing to write a GIF over a ") + format + " picture (--force allows it)"};
}

// A number of an option within its range, or the usage error that says the range.
int parseBounded(const std::string& text, const char* option, int least, int most) {
    const long value = parseCount(text, option);
    if (value < least || value > most)
        throw UsageError{std::string(option) + " needs " + std::to_string(least) + " to " + std::to_string(most)};
    return static_cast<int>(value);
}

}  // namespace

int runMake(const Arguments& arguments) {
    TAnimationSettings settings;
    settings.optimize = true;
    int quality = DefaultQuality;
    // What --quality chooses, unless said outright, in whichever order the options come.
    std::optional<int> colors, ditherStrength, stillTolerance;
    bool force = false;
    bool delayGiven = false;
    bool rateGiven = false;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--quality")) {
            quality = parseBounded(reader.value(), "--quality", 1, 100);
        } else if (reader.is("--colors")) {
            colors = parseBounded(reader.value(), "--colors", 2, 256);
        } else if (reader.is("--dither-strength")) {
            ditherStrength = parseBounded(reader.value(), "--dither-strength", 0, 100);
        } else if (reader.is("--still-tolerance")) {
            stillTolerance = parseBounded(reader.value(), "--still-tolerance", 0, 255);
        } else if (reader.is("--threads")) {
            settings.threads = parseBounded(reader.value(), "--threads", 0, 256);
        } else if (reader.is("--delay")) {
            settings.delay = parseWord(reader.value(), "--delay");
            delayGiven = true;
        } else if (reader.is("--fps")) {
            settings.framesPerSecond = parseFramesPerSecond(reader.value());
            rateGiven = true;
        } else if (reader.is("--loop")) {
            settings.loops = parseWord(reader.value(), "--loop");
        } else if (reader.is("--palette")) {
            settings.reduction.palette = parseChoice(Palettes, reader.value(), "--palette");
        } else if (reader.is("--dither")) {
            settings.reduction.dither = parseChoice(Dithers, reader.value(), "--dither");
        } else if (reader.is("--no-serpentine")) {
            settings.reduction.serpentine = false;
        } else if (reader.is("--force")) {
            force = true;
        } else {
            reader.takeOperand();
        }
    }
    applyQuality(settings, quality);
    settings.reduction.colors = colors.value_or(settings.reduction.colors);
    settings.reduction.ditherStrength = ditherStrength.value_or(settings.reduction.ditherStrength);
    settings.stillTolerance = stillTolerance.value_or(settings.stillTolerance);
    const Arguments& positional = reader.operands();
    if (delayGiven && rateGiven) throw UsageError{"--delay and --fps cannot be given together"};
    if (positional.size() < 2) throw UsageError{"make takes OUT and at least one FRAME"};
    const std::string& out = positional[0];
    const Arguments inputs(positional.begin() + 1, positional.end());
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) throw UsageError{"only one FRAME can be - (standard input)"};
    refuseToOverwrite(out, inputs, force);

    GIFOutput output(out);
    TGIFImage image;
    std::optional<TAnimationMaker> maker;
    ProgressLine progress;
    progress.begin();
    long long read = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        std::unique_ptr<TStream> stream = aboutFile(input, [&] { return openFrame(input); });
        TPictureSequence sequence = aboutFile(input, [&] { return TPictureSequence(*stream); });
        // The first FRAME's header is read before the maker is made: a video there may give the timing.
        if (!maker) {
            if (!delayGiven && !rateGiven) settings.framesPerSecond = sequence.framesPerSecond();
            maker.emplace(image, settings);
        }
        while (const std::unique_ptr<TBitmap> picture = aboutFile(input, [&] { return sequence.next(); })) {
            maker->addPicture(*picture);
            // Files are counted when there are several: a picture each, usually; in one file, its pictures.
            if (inputs.size() > 1)
                progress.show("Reading pictures...", int(100 * i / inputs.size()));
            else
                progress.showCount("Reading pictures...", ++read);
        }
    }
    progress.end();
    progress.follow(image);
    maker->finish();
    output.save(image);
    return 0;
}

}  // namespace tarvo::gifrender
