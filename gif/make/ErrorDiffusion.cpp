#include "gif/make/ErrorDiffusion.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "gif/Messages.h"
#include "gif/Routines.h"
#include "gif/make/NearestColor.h"
#include "gif/make/PicturePixels.h"

namespace tarvo {
namespace {

// Each kernel as its authors give it: the pixel being mapped is at (0, 0), rows run down.
constexpr TDiffusionWeight floydSteinberg[] = {
    {1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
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
// Shiau and Fan's: Floyd-Steinberg's half to the right, the rest spread over four pixels of the row below,
// reaching three to the left. It breaks up the "worms" Floyd-Steinberg draws in smooth areas; on the
// photographs it comes closest of all the kernels here to the original seen from a distance (mean CIEDE2000
// after a blur of one pixel, bench/reduce_quality.sh).
constexpr TDiffusionWeight shiauFan[] = {
    {1, 0, 8}, {-3, 1, 1}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 4}};

// In the order of TDitherKernel, after None.
constexpr TDiffusionKernel kernels[] = {
    {floydSteinberg, 16}, {jarvisJudiceNinke, 48}, {stucki, 42}, {burkes, 32},
    {sierra, 32}, {stevensonArce, 200}, {shiauFan, 16}};
static_assert(std::size(kernels) == static_cast<std::size_t>(TDitherKernel::ShiauFan));

// n / d rounded to the nearest, halves away from zero.
int roundedQuotient(int n, int d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

}  // namespace

const TDiffusionKernel& diffusionKernel(TDitherKernel kernel) {
    const int k = static_cast<int>(kernel) - static_cast<int>(TDitherKernel::FloydSteinberg);
    if (k < 0 || k >= static_cast<int>(std::size(kernels))) raiseGIFError(msg::InvalidReductionMethod);
    return kernels[k];
}

void diffuseErrors(const TPicturePixels& picture, TNearestColor& nearest, const TDiffusionKernel& kernel,
                   bool serpentine, std::uint8_t transparentIndex, std::uint8_t* indices) {
    int rows = 0, margin = 0;
    for (const TDiffusionWeight& w : kernel.weights) {
        rows = std::max(rows, w.dy + 1);
        margin = std::max(margin, std::abs(w.dx));
    }
    const int width = picture.width();
    // Per row of the kernel, the errors passed on so far in numerators over the divisor, red, green, blue
    // for each pixel, with a margin either side where the kernel reaches past the row's ends.
    const std::size_t lineLength = std::size_t(width + 2 * margin) * 3;
    std::vector<int> lines(lineLength * static_cast<std::size_t>(rows));
    std::vector<int*> lineOf(static_cast<std::size_t>(rows));
    const int step = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        for (int dy = 0; dy < rows; ++dy) lineOf[std::size_t(dy)] = lines.data() + lineLength * std::size_t((y + dy) % rows);
        const bool leftward = serpentine && (y & 1);
        const int direction = leftward ? -1 : 1;
        const std::uint8_t* source = picture.row(y);
        std::uint8_t* target = indices + std::size_t(y) * std::size_t(width);
        for (int i = 0; i < width; ++i) {
            const int x = leftward ? width - 1 - i : i;
            const std::uint8_t* pixel = source + x * step;
            if (picture.transparent(pixel)) {
                target[x] = transparentIndex;
                continue;
            }
            const int* passed = lineOf[0] + (x + margin) * 3;
            const int red = std::clamp(pixel[2] + roundedQuotient(passed[0], kernel.divisor), 0, 255);
            const int green = std::clamp(pixel[1] + roundedQuotient(passed[1], kernel.divisor), 0, 255);
            const int blue = std::clamp(pixel[0] + roundedQuotient(passed[2], kernel.divisor), 0, 255);
            const int index = nearest.indexOf(red, green, blue);
            target[x] = static_cast<std::uint8_t>(index);
            const TReductionColor& chosen = nearest.color(index);
            const int errorRed = red - chosen.red, errorGreen = green - chosen.green, errorBlue = blue - chosen.blue;
            if ((errorRed | errorGreen | errorBlue) == 0) continue;
            for (const TDiffusionWeight& w : kernel.weights) {
                int* to = lineOf[std::size_t(w.dy)] + (x + direction * w.dx + margin) * 3;
                to[0] += errorRed * w.weight;
                to[1] += errorGreen * w.weight;
                to[2] += errorBlue * w.weight;
            }
        }
        // This row's line serves the row `rows` further down next.
        std::fill_n(lineOf[0], lineLength, 0);
    }
}

void mapNearest(const TPicturePixels& picture, TNearestColor& nearest, std::uint8_t transparentIndex,
                std::uint8_t* indices) {
    const int step = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* pixel = picture.row(y);
        std::uint8_t* target = indices + std::size_t(y) * std::size_t(picture.width());
        for (int x = 0; x < picture.width(); ++x, pixel += step)
            target[x] = picture.transparent(pixel) ? transparentIndex
                                                   : static_cast<std::uint8_t>(nearest.indexOf(pixel[2], pixel[1], pixel[0]));
    }
}

}  // namespace tarvo
