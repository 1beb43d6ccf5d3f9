// Colour reduction measured: how far a reduced picture is from its original, in mean CIEDE2000, and how long
// the engine takes to reduce it. bench/reduce_quality.sh runs the peers and puts the table together.
//
//   reduce_bench ours ROUNDS PHOTO COLORS KERNEL   the engine's reduction (palette and mapping, not the PNG
//                                                  read), timed ROUNDS times: "median-ms deltaE blurred-deltaE"
//   reduce_bench compare PHOTO REDUCED             a peer's result, a PNG or the first frame of a GIF:
//                                                  "deltaE blurred-deltaE"
//
// KERNEL is none or a kernel's name as `gifrender make --dither` takes it. deltaE is the mean over all pixels
// of CIEDE2000 between original and reduced, both taken as sRGB (D65). A dithered picture is meant to be seen
// from a distance at which neighbouring pixels blend; blurred-deltaE compares the two after a Gaussian blur
// of one pixel's sigma in linear light, which is closer to what is then seen (and is where dithering gains).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "gif/GIFImage.h"
#include "gif/make/ColorReduction.h"
#include "gif/session/EngineSession.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"

namespace {

using namespace tarvo;

// Pixels as red, green, blue bytes, rows top first.
struct RGBPicture {
    // rgb holds width * height * 3 bytes with no padding between rows, so pixel (x, y) starts at
    // (y * width + x) * 3.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

RGBPicture fromBitmap(const TBitmap& bitmap) {
    RGBPicture picture{bitmap.width(), bitmap.height(), {}};
    // A 24-bit picture steps three bytes per pixel; any other format is read as four, the fourth
    // byte being skipped.
    const int step = bitmap.pixelFormat() == TPixelFormat::pf24bit ? 3 : 4;
    for (int y = 0; y < bitmap.height(); ++y) {
        // Each row is asked for by number, so row padding or order in memory does not matter;
        // within a pixel the bytes lie blue, green, red and are turned round here.
        const std::uint8_t* pixel = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, pixel += step)
            picture.rgb.insert(picture.rgb.end(), {pixel[2], pixel[1], pixel[0]});
    }
    return picture;
}

RGBPicture fromReduced(const TReducedPicture& reduced) {
    RGBPicture picture{reduced.width, reduced.height, {}};
    picture.rgb.reserve(reduced.indices.size() * 3);
    for (const std::uint8_t index : reduced.indices) {
        const TReductionColor& color = reduced.palette[index];
        picture.rgb.insert(picture.rgb.end(), {color.red, color.green, color.blue});
    }
    return picture;
}

// Takes the frame's stored pixels alone: no offset, no transparency, no screen around them. A
// frame that does not match the photo's size is turned down later by meanDeltaE.
RGBPicture firstFrameOfGIF(const std::string& path) {
    TGIFImage image;
    image.loadFromFile(path);
    const TGIFSubImage& frame = *image.frames().frame(0);
    // The frame's own colour map wins when it has entries, otherwise the file's shared one serves.
    // The cast gives both branches one type, so map refers into image and nothing is copied.
    const TGIFColorMap& map =
        frame.colorMap().count() > 0 ? static_cast<const TGIFColorMap&>(frame.colorMap()) : image.header().colorMap();
    RGBPicture picture{frame.width(), frame.height(), {}};
    const std::size_t pixels = std::size_t(frame.width()) * std::size_t(frame.height());
    for (std::size_t i = 0; i < pixels; ++i) {
        // Entries are three bytes each, so index 5 starts at byte 15.
        const std::uint8_t* entry = map.entries() + 3 * std::size_t(frame.pixels()[i]);
        picture.rgb.insert(picture.rgb.end(), entry, entry + 3);
    }
    return picture;
}

RGBPicture readReduced(const std::string& path) {
    const std::vector<std::uint8_t> bytes = bench::readFile(path);
    // The content decides, not the file name; the size test keeps memcmp inside a file shorter
    // than three bytes.
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "GIF", 3) == 0) return firstFrameOfGIF(path);
    return fromBitmap(*readPictureFile(path));
}

struct Lab {
    double l, a, b;
};

// Undoes the sRGB curve for a channel in 0 to 1: the straight part near black, the power above it.
// 0.5 becomes about 0.214.
double linearOf(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }

// Linear sRGB (D65) to CIELAB with the D65 white.
Lab labOfLinear(double r, double g, double b) {
    // Dividing by the white point makes x, y and z all about 1 for r = g = b = 1, which gives
    // white l = 100 and a = b = 0.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    auto f = [](double t) {
        constexpr double delta = 6.0 / 29.0;
        // Below delta cubed, about 0.0089, a straight line replaces the cube root. Black has t =
        // 0, so f is 4/29 and l is 116 * 4/29 - 16 = 0.
        return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// CIEDE2000 with kL = kC = kH = 1, as Sharma, Wu and Dalal write it out.
double ciede2000(const Lab& one, const Lab& two) {
    const double pow25to7 = 6103515625.0;
    const double cBar = (std::hypot(one.a, one.b) + std::hypot(two.a, two.b)) / 2;
    const double cBar7 = std::pow(cBar, 7);
    // Stretches the a axis for colours near grey: g is 0.5 at zero chroma and falls towards 0 as
    // chroma grows.
    const double g = 0.5 * (1 - std::sqrt(cBar7 / (cBar7 + pow25to7)));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * two.a;
    const double c1 = std::hypot(a1, one.b), c2 = std::hypot(a2, two.b);
    // Hue in degrees from 0 up to 360: atan2's -90 becomes 270. A pure grey has no hue and gets 0,
    // which the mean hue below relies on.
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        const double h = degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(one.b, a1), h2 = hue(two.b, a2);
    const double deltaL = two.l - one.l;
    const double deltaC = c2 - c1;
    double deltaHue = 0;
    // When either colour is grey the hue difference stays 0. Otherwise it goes the short way round
    // the circle: from 350 to 10 is -340, corrected to +20.
    if (c1 * c2 != 0) {
        deltaHue = h2 - h1;
        if (deltaHue > 180)
            deltaHue -= 360;
        else if (deltaHue < -180)
            deltaHue += 360;
    }
    // Turns the angle into a distance on the scale of deltaC, keeping its sign for the cross term
    // at the end.
    const double deltaH = 2 * std::sqrt(c1 * c2) * std::sin(radians(deltaHue / 2));
    const double lMean = (one.l + two.l) / 2;
    const double cMean = (c1 + c2) / 2;
    // With a grey on one side its hue is 0, so the plain sum is already the other colour's hue and
    // must not be halved.
    double hMean = h1 + h2;
    if (c1 * c2 != 0) {
        // Hues more than 180 apart are averaged across 0: 350 and 4 sum to 354, giving (354 + 360)
        // / 2 = 357, while 350 and 10 give 0.
        if (std::abs(h1 - h2) <= 180)
            hMean = (h1 + h2) / 2;
        else if (h1 + h2 < 360)
            hMean = (h1 + h2 + 360) / 2;
        else
            hMean = (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                     0.32 * std::cos(radians(3 * hMean + 6)) - 0.20 * std::cos(radians(4 * hMean - 63));
    // Peaks at 30 degrees for a mean hue of 275 and fades quickly on both sides, so rT matters
    // only for blues.
    const double deltaTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cMean7 = std::pow(cMean, 7);
    const double rC = 2 * std::sqrt(cMean7 / (cMean7 + pow25to7));
    const double l50 = (lMean - 50) * (lMean - 50);
    // Lightness differences count in full at a mean of 50 and less towards the ends, where sL
    // reaches about 1.75.
    const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sC = 1 + 0.045 * cMean;
    const double sH = 1 + 0.015 * cMean * t;
    const double rT = -std::sin(radians(2 * deltaTheta)) * rC;
    const double l = deltaL / sL, c = deltaC / sC, h = deltaH / sH;
    // The last term needs the signs of c and h, so deltaC and deltaH must both be taken as two
    // minus one.
    return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

// Linear light per channel, optionally blurred by a Gaussian of sigma 1 (radius 3, edges repeated).
std::vector<double> linearLight(const RGBPicture& picture, bool blurred) {
    // A channel has only 256 values, so the power function runs once for each of them and not for
    // every pixel.
    static const std::vector<double> table = [] {
        std::vector<double> values(256);
        for (int v = 0; v < 256; ++v) values[std::size_t(v)] = linearOf(v / 255.0);
        return values;
    }();
    std::vector<double> light(picture.rgb.size());
    for (std::size_t i = 0; i < light.size(); ++i) light[i] = table[picture.rgb[i]];
    if (!blurred) return light;
    constexpr int radius = 3;
    double weights[2 * radius + 1];
    double total = 0;
    for (int d = -radius; d <= radius; ++d) total += weights[d + radius] = std::exp(-d * d / 2.0);
    // Makes the weights sum to 1, so an evenly coloured area keeps its brightness; the centre
    // weight ends near 0.4.
    for (double& w : weights) w /= total;
    const int width = picture.width, height = picture.height;
    auto pass = [&](const std::vector<double>& from, bool horizontal) {
        // Writes to a new buffer because neighbours must still be read unblurred.
        std::vector<double> to(from.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int d = -radius; d <= radius; ++d) {
                        // Clamping repeats the edge: at x = 0 the offsets -3 to 0 all read column
                        // 0.
                        const int sx = horizontal ? std::clamp(x + d, 0, width - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y + d, 0, height - 1);
                        sum += weights[d + radius] *
                               from[(std::size_t(sy) * std::size_t(width) + std::size_t(sx)) * 3 + std::size_t(c)];
                    }
                    to[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = sum;
                }
        return to;
    };
    // A Gaussian splits into a row pass and a column pass, so 14 samples per value do the work of
    // 49.
    return pass(pass(light, true), false);
}

double meanDeltaE(const RGBPicture& original, const RGBPicture& reduced, bool blurred) {
    // The loop below pairs pixels by position, so unequal sizes end the program before anything is
    // compared.
    if (original.width != reduced.width || original.height != reduced.height) {
        std::fprintf(stderr, "the reduced picture is %dx%d, the original %dx%d\n", reduced.width, reduced.height,
                     original.width, original.height);
        std::exit(1);
    }
    const std::vector<double> one = linearLight(original, blurred), two = linearLight(reduced, blurred);
    double sum = 0;
    // Distances are taken pixel by pixel and then averaged, so errors in opposite directions do
    // not cancel; only the blur lets neighbours even out.
    for (std::size_t i = 0; i < one.size(); i += 3)
        sum += ciede2000(labOfLinear(one[i], one[i + 1], one[i + 2]), labOfLinear(two[i], two[i + 1], two[i + 2]));
    return sum / double(one.size() / 3);
}

// clang-format off
const std::map<std::string, TDitherKernel> kernels = {
    {"none", TDitherKernel::None},           {"fs", TDitherKernel::FloydSteinberg},
    {"jjn", TDitherKernel::JarvisJudiceNinke}, {"stucki", TDitherKernel::Stucki},
    {"burkes", TDitherKernel::Burkes},       {"sierra", TDitherKernel::Sierra},
    {"stevenson-arce", TDitherKernel::StevensonArce}, {"shiau-fan", TDitherKernel::ShiauFan}};
// clang-format on

int usage() {
    std::fprintf(stderr,
                 "usage: reduce_bench ours ROUNDS PHOTO COLORS KERNEL\n"
                 "       reduce_bench compare PHOTO REDUCED\n");
    return 2;
}

int runOurs(int rounds, const std::string& photo, int colors, const std::string& kernel) {
    const auto found = kernels.find(kernel);
    // An unknown kernel name is refused before the photo is read.
    if (found == kernels.end()) return usage();
    const std::unique_ptr<TBitmap> picture = readPictureFile(photo);
    TColorReductionOptions options;
    options.colors = colors;
    options.dither = found->second;
    TReducedPicture reduced;
    std::vector<double> milliseconds;
    // Needs at least one round, which main ensures; otherwise there would be no time to take a
    // median of and no picture to compare.
    for (int round = 0; round < rounds; ++round) {
        // The clock covers the reduction and the storing of its result; reading the photo and
        // measuring colours stay outside. The last round's picture is the one compared.
        const auto start = std::chrono::steady_clock::now();
        reduced = reducePicture(*picture, options);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const RGBPicture original = fromBitmap(*picture), result = fromReduced(reduced);
    std::printf("%.2f %.4f %.4f\n", bench::median(milliseconds), meanDeltaE(original, result, false),
                meanDeltaE(original, result, true));
    return 0;
}

int runCompare(const std::string& photo, const std::string& reducedFile) {
    // fromBitmap copies the pixels, so the bitmap may go at the end of this statement.
    const RGBPicture original = fromBitmap(*readPictureFile(photo)), result = readReduced(reducedFile);
    std::printf("%.4f %.4f\n", meanDeltaE(original, result, false), meanDeltaE(original, result, true));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Declared before either command runs, so it outlives every picture they load.
    const tarvo::TGIFEngineSession session;
    // A ROUNDS that is zero, negative or not a number becomes 1.
    if (argc == 6 && std::strcmp(argv[1], "ours") == 0)
        return runOurs(std::max(1, std::atoi(argv[2])), argv[3], std::atoi(argv[4]), argv[5]);
    if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return runCompare(argv[2], argv[3]);
    return usage();
}
