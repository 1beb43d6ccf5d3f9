#include "gif/make/ErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/make/NearestColor.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {
namespace {

// A share of a pixel's error for the pixel dx to the right (mirrored on right-to-left rows) and dy rows down.
struct TDiffusionWeight {
    int dx;
    int dy;
    int weight;
};

// Each kernel as its authors give it: the pixel being mapped is at (0, 0), rows run down.
constexpr TDiffusionWeight floydSteinberg[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
// clang-format off
constexpr TDiffusionWeight jarvisJudiceNinke[] = {
    {1, 0, 7}, {2, 0, 5},
    {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
    {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};
constexpr TDiffusionWeight stucki[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
    {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};
constexpr TDiffusionWeight burkes[] = {
    {1, 0, 8}, {2, 0, 4},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}};
constexpr TDiffusionWeight sierra[] = {
    {1, 0, 5}, {2, 0, 3},
    {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
    {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}};
// Made for a hexagonal grid; on a square one the gaps between its taps alternate.
constexpr TDiffusionWeight stevensonArce[] = {
    {2, 0, 32},
    {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
    {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
    {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}};
// clang-format on
// Shiau and Fan's: Floyd-Steinberg's half to the right, the rest spread over four pixels of the row below,
// reaching three to the left. It breaks up the "worms" Floyd-Steinberg draws in smooth areas; on the
// photographs it comes closest of all the kernels here to the original seen from a distance (mean CIEDE2000
// after a blur of one pixel, bench/reduce_quality.sh).
constexpr TDiffusionWeight shiauFan[] = {{1, 0, 8}, {-3, 1, 1}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 4}};

// n / d rounded to the nearest, halves away from zero.
constexpr int roundedQuotient(int n, int d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// One kernel, whose shares are weight / divisor, with everything about it known when compiling: the divisions
// become multiplications and the shares' places fixed offsets.
template <const auto& weights, int divisor>
class Diffusion {
public:
    static void run(const TPicturePixels& picture, TNearestColor& nearest, const TDiffusionSettings& settings,
                    std::uint8_t* indices) {
        const int width = picture.width();
        // Per row of the kernel, the errors passed on so far in numerators over the divisor, red, green, blue
        // for each pixel, with a margin either side where the kernel reaches past the row's ends.
        const std::size_t lineLength = std::size_t(width + 2 * margin) * 3;
        std::vector<int> lines(lineLength * rows);
        std::array<int*, rows> lineOf;
        for (int y = 0; y < picture.height(); ++y) {
            for (std::size_t dy = 0; dy < rows; ++dy)
                lineOf[dy] = lines.data() + lineLength * ((std::size_t(y) + dy) % rows);
            const std::size_t rowStart = std::size_t(y) * std::size_t(width);
            const Row row{picture,
                          nearest,
                          settings,
                          picture.row(y),
                          indices + rowStart,
                          settings.kept ? settings.kept + rowStart : nullptr,
                          lineOf};
            if (settings.serpentine && (y & 1))
                row.template run<-1>(width);
            else
                row.template run<1>(width);
            // This row's line serves the row `rows` further down next.
            std::fill_n(lineOf[0], lineLength, 0);
        }
    }

private:
    static constexpr std::size_t rows = [] {
        int most = 0;
        for (const TDiffusionWeight& w : weights) most = std::max(most, w.dy);
        return std::size_t(most + 1);
    }();
    static constexpr int margin = [] {
        int most = 0;
        for (const TDiffusionWeight& w : weights) most = std::max(most, w.dx < 0 ? -w.dx : w.dx);
        return most;
    }();

    struct Row {
        const TPicturePixels& picture;
        TNearestColor& nearest;
        const TDiffusionSettings& settings;
        const std::uint8_t* source;
        std::uint8_t* target;
        const std::uint8_t* kept;
        const std::array<int*, rows>& lineOf;

        // Left to right for direction 1, right to left with the kernel mirrored for -1.
        template <int direction>
        void run(int width) const {
            const int step = picture.bytesPerPixel();
            for (int i = 0; i < width; ++i) {
                const int x = direction > 0 ? i : width - 1 - i;
                if (kept && kept[x]) continue;
                const std::uint8_t* pixel = source + x * step;
                if (picture.transparent(pixel)) {
                    target[x] = settings.transparentIndex;
                    continue;
                }
                const int* passed = lineOf[0] + (x + margin) * 3;
                const int red = std::clamp(pixel[2] + roundedQuotient(passed[0], divisor), 0, 255);
                const int green = std::clamp(pixel[1] + roundedQuotient(passed[1], divisor), 0, 255);
                const int blue = std::clamp(pixel[0] + roundedQuotient(passed[2], divisor), 0, 255);
                const int index = nearest.indexOf(red, green, blue);
                target[x] = static_cast<std::uint8_t>(index);
                const TReductionColor& chosen = nearest.color(index);
                int error[3] = {red - chosen.red, green - chosen.green, blue - chosen.blue};
                if ((error[0] | error[1] | error[2]) == 0) continue;
                if (settings.strength != 100)
                    for (int& e : error) e = roundedQuotient(e * settings.strength, 100);
                [&]<std::size_t... w>(std::index_sequence<w...>) {
                    (pass<direction, weights[w].dx, weights[w].dy, weights[w].weight>(x, error), ...);
                }
                (std::make_index_sequence<std::size(weights)>{});
            }
        }

        template <int direction, int dx, int dy, int weight>
        void pass(int x, const int (&error)[3]) const {
            int* to = lineOf[dy] + (x + direction * dx + margin) * 3;
            if (settings.dropSmallErrors) {
                // Whole levels only, the rest dropped.
                to[0] += error[0] * weight / divisor * divisor;
                to[1] += error[1] * weight / divisor * divisor;
                to[2] += error[2] * weight / divisor * divisor;
            } else {
                to[0] += error[0] * weight;
                to[1] += error[1] * weight;
                to[2] += error[2] * weight;
            }
        }
    };
};

}  // namespace

void checkDiffusionKernel(TDitherKernel kernel) {
    if (kernel <= TDitherKernel::None || kernel > TDitherKernel::ShiauFan) raiseGIFError(msg::InvalidReductionMethod);
}

void diffuseErrors(const TPicturePixels& picture, TNearestColor& nearest, const TDiffusionSettings& settings,
                   std::uint8_t* indices) {
    checkDiffusionKernel(settings.kernel);
    switch (settings.kernel) {
        case TDitherKernel::FloydSteinberg:
            return Diffusion<floydSteinberg, 16>::run(picture, nearest, settings, indices);
        case TDitherKernel::JarvisJudiceNinke:
            return Diffusion<jarvisJudiceNinke, 48>::run(picture, nearest, settings, indices);
        case TDitherKernel::Stucki: return Diffusion<stucki, 42>::run(picture, nearest, settings, indices);
        case TDitherKernel::Burkes: return Diffusion<burkes, 32>::run(picture, nearest, settings, indices);
        case TDitherKernel::Sierra: return Diffusion<sierra, 32>::run(picture, nearest, settings, indices);
        case TDitherKernel::StevensonArce:
            return Diffusion<stevensonArce, 200>::run(picture, nearest, settings, indices);
        default: return Diffusion<shiauFan, 16>::run(picture, nearest, settings, indices);
    }
}

void mapNearest(const TPicturePixels& picture, TNearestColor& nearest, std::uint8_t transparentIndex,
                std::uint8_t* indices) {
    const int step = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* pixel = picture.row(y);
        std::uint8_t* target = indices + std::size_t(y) * std::size_t(picture.width());
        for (int x = 0; x < picture.width(); ++x, pixel += step)
            target[x] = picture.transparent(pixel)
                            ? transparentIndex
                            : static_cast<std::uint8_t>(nearest.indexOf(pixel[2], pixel[1], pixel[0]));
    }
}

}  // namespace tarvo
