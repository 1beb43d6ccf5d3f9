// How close an animation made of a scene's frames shows them (video_bench.sh): mean SSIM against the source
// frames, and how often pixels that stay still in the scene change on screen.
//
//   video_quality SCENE COMPOSED PAINTS DELAY   SCENE: the scene's folder (f000.png on, still.png, as
//                                               video_scenes writes them); COMPOSED and PAINTS: the pictures
//                                               `gifrender compose GIF COMPOSED` wrote and the lines it
//                                               printed; DELAY: the scene's frame delay in 1/100 s.
//                                               Prints "ssim still-changed" (the second "-" without still
//                                               pixels)
//   video_quality --self-test                   checks the measures against cases worked out by hand
//
// Source frame i is shown from i * DELAY on; what the animation shows then is the last paint begun by that
// time (paints start where the delays before them add up to: an optimiser may merge frames, a peer may
// drop repeated ones).
// SSIM is Wang, Bovik, Sheikh and Simoncelli's (2004) on BT.601 luma of the 0..255 samples, with their
// Gaussian window of 11 x 11 and sigma 1.5 placed wholly inside the picture, C1 = (0.01 * 255)^2 and
// C2 = (0.03 * 255)^2: the mean of its map over the picture, then over the frames.
// still-changed is the share of (still pixel, consecutive pair of source frames) where the colour shown
// changes; still pixels are the white ones of still.png.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/VideoPictures.h"

namespace {

using namespace tarvo::bench;

constexpr double C1 = (0.01 * 255) * (0.01 * 255);
constexpr double C2 = (0.03 * 255) * (0.03 * 255);

struct Plane {
    int width = 0;
    int height = 0;
    std::vector<double> values;
};

double lumaOf(const std::uint8_t* rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; }

Plane lumaPlane(const RGBFrame& frame) {
    Plane plane{frame.width, frame.height, {}};
    plane.values.reserve(frame.pixels());
    for (std::size_t i = 0; i < frame.pixels(); ++i) plane.values.push_back(lumaOf(&frame.rgb[i * 3]));
    return plane;
}

// The weights along one axis of a Gaussian window, summing to 1; the window is their product over both axes.
std::vector<double> gaussianTaps(int size, double sigma) {
    std::vector<double> taps;
    double total = 0;
    for (int i = 0; i < size; ++i) {
        const double d = i - (size - 1) / 2.0;
        taps.push_back(std::exp(-d * d / (2 * sigma * sigma)));
        total += taps.back();
    }
    for (double& tap : taps) tap /= total;
    return taps;
}

// The weighted means of the window at every place where it lies wholly inside the plane.
Plane windowMeans(const Plane& plane, const std::vector<double>& taps) {
    const int size = static_cast<int>(taps.size());
    const int width = plane.width - size + 1, height = plane.height - size + 1;
    if (width < 1 || height < 1) return {};
    Plane across{width, plane.height, std::vector<double>(std::size_t(width) * std::size_t(plane.height))};
    for (int y = 0; y < plane.height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int d = 0; d < size; ++d)
                sum += taps[std::size_t(d)] * plane.values[std::size_t(y) * plane.width + x + d];
            across.values[std::size_t(y) * width + x] = sum;
        }
    Plane means{width, height, std::vector<double>(std::size_t(width) * std::size_t(height))};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0;
            for (int d = 0; d < size; ++d) sum += taps[std::size_t(d)] * across.values[std::size_t(y + d) * width + x];
            means.values[std::size_t(y) * width + x] = sum;
        }
    return means;
}

Plane product(const Plane& a, const Plane& b) {
    Plane result{a.width, a.height, a.values};
    for (std::size_t i = 0; i < result.values.size(); ++i) result.values[i] *= b.values[i];
    return result;
}

// The mean of the SSIM map of two planes of one size; NaN when the window does not fit.
double meanSsim(const Plane& x, const Plane& y, const std::vector<double>& taps) {
    const Plane meanX = windowMeans(x, taps), meanY = windowMeans(y, taps);
    const Plane meanXX = windowMeans(product(x, x), taps), meanYY = windowMeans(product(y, y), taps);
    const Plane meanXY = windowMeans(product(x, y), taps);
    if (meanX.values.empty()) return std::nan("");
    double sum = 0;
    for (std::size_t i = 0; i < meanX.values.size(); ++i) {
        const double mx = meanX.values[i], my = meanY.values[i];
        const double varianceX = meanXX.values[i] - mx * mx, varianceY = meanYY.values[i] - my * my;
        const double covariance = meanXY.values[i] - mx * my;
        sum += (2 * mx * my + C1) * (2 * covariance + C2) / ((mx * mx + my * my + C1) * (varianceX + varianceY + C2));
    }
    return sum / double(meanX.values.size());
}

// For each of `frames` source frames, DELAY apart, the paint on screen when it is due.
std::vector<std::size_t> shownPaints(const std::vector<int>& paintDelays, int frames, int delay) {
    std::vector<std::size_t> shown;
    std::size_t paint = 0;
    long long start = 0;  // when `paint` began
    for (int i = 0; i < frames; ++i) {
        const long long due = static_cast<long long>(i) * delay;
        while (paint + 1 < paintDelays.size() && start + paintDelays[paint] <= due) start += paintDelays[paint++];
        shown.push_back(paint);
    }
    return shown;
}

// The share of (still pixel, consecutive pair of shown pictures) where the shown colour changes; none
// without still pixels.
std::optional<double> stillChanged(const std::vector<const RGBFrame*>& shown, const RGBFrame& mask) {
    std::size_t still = 0, changed = 0;
    for (std::size_t p = 0; p < mask.pixels(); ++p) {
        if (mask.rgb[p * 3] < 128) continue;
        ++still;
        for (std::size_t i = 0; i + 1 < shown.size(); ++i)
            if (std::memcmp(&shown[i]->rgb[p * 3], &shown[i + 1]->rgb[p * 3], 3) != 0) ++changed;
    }
    if (still == 0 || shown.size() < 2) return std::nullopt;
    return double(changed) / (double(still) * double(shown.size() - 1));
}

std::filesystem::path sourceFrame(const std::filesystem::path& scene, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.png", i);
    return scene / name;
}

int measure(const std::filesystem::path& scene, const std::filesystem::path& composed, const std::string& paints,
            int delay) {
    std::vector<RGBFrame> sources;
    for (int i = 0; std::filesystem::exists(sourceFrame(scene, i)); ++i)
        sources.push_back(readRGBFrame(sourceFrame(scene, i)));
    // compose prints "index delay disposal" a paint, and numbers its files with as many digits as it needs.
    std::vector<int> delays;
    std::ifstream lines(paints);
    for (int index, delayOfPaint, disposal; lines >> index >> delayOfPaint >> disposal;) delays.push_back(delayOfPaint);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(composed)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (sources.empty() || delays.empty() || files.size() != delays.size()) {
        std::fprintf(stderr, "video_quality: %zu source frames, %zu paints printed, %zu pictures composed\n",
                     sources.size(), delays.size(), files.size());
        return 1;
    }

    std::map<std::size_t, RGBFrame> pictures;
    std::vector<const RGBFrame*> shown;
    const std::vector<double> taps = gaussianTaps(11, 1.5);
    double ssimSum = 0;
    const std::vector<std::size_t> paintAt = shownPaints(delays, int(sources.size()), delay);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto [picture, fresh] = pictures.try_emplace(paintAt[i]);
        if (fresh) picture->second = readRGBFrame(files[paintAt[i]]);
        if (picture->second.width != sources[i].width || picture->second.height != sources[i].height) {
            std::fprintf(stderr, "video_quality: %s is %dx%d, the scene %dx%d\n", files[paintAt[i]].c_str(),
                         picture->second.width, picture->second.height, sources[i].width, sources[i].height);
            return 1;
        }
        shown.push_back(&picture->second);
        ssimSum += meanSsim(lumaPlane(sources[i]), lumaPlane(picture->second), taps);
    }
    const RGBFrame mask = readRGBFrame(scene / "still.png");
    if (mask.width != sources[0].width || mask.height != sources[0].height) {
        std::fprintf(stderr, "video_quality: still.png is %dx%d, the scene %dx%d\n", mask.width, mask.height,
                     sources[0].width, sources[0].height);
        return 1;
    }
    const std::optional<double> changed = stillChanged(shown, mask);
    std::printf("%.4f ", ssimSum / double(sources.size()));
    if (changed)
        std::printf("%.4f\n", *changed);
    else
        std::printf("-\n");
    return 0;
}

int failures = 0;

void expect(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "video_quality self-test failed: %s\n", what);
    ++failures;
}

bool near(double value, double expected, double tolerance) { return std::abs(value - expected) <= tolerance; }

Plane planeOf(int width, int height, std::vector<double> values) { return {width, height, std::move(values)}; }

int selfTest() {
    const std::vector<double> taps = gaussianTaps(11, 1.5);
    double total = 0;
    for (const double tap : taps) total += tap;
    const bool falling = taps[5] > taps[4] && near(taps[4] / taps[5], std::exp(-1 / 4.5), 1e-12);
    expect(near(total, 1, 1e-12) && taps[0] == taps[10] && falling,
           "the Gaussian taps sum to 1, fall off as exp(-d^2 / 4.5) and are symmetric");

    const std::uint8_t red[] = {255, 0, 0}, grey[] = {77, 77, 77};
    expect(near(lumaOf(red), 76.245, 1e-9) && near(lumaOf(grey), 77, 1e-9), "BT.601 luma of red and of a grey");

    // A textured plane: every sample from a hash of its place.
    Plane texture{40, 30, {}};
    for (int i = 0; i < 40 * 30; ++i) texture.values.push_back(double((i * 2654435761u) >> 24));
    Plane darker = texture;
    for (double& value : darker.values) value = value / 2 + 20;
    expect(near(meanSsim(texture, texture, taps), 1, 1e-12), "a plane against itself is 1");
    expect(meanSsim(texture, darker, taps) == meanSsim(darker, texture, taps), "SSIM is symmetric");
    expect(meanSsim(texture, darker, taps) < 0.95, "halving the contrast lowers SSIM");
    const Plane narrow = planeOf(10, 30, std::vector<double>(300));
    expect(std::isnan(meanSsim(narrow, narrow, taps)), "no SSIM where the window does not fit");

    // Flat planes: no variance, so SSIM is the luminance term (2ab + C1) / (a^2 + b^2 + C1) alone.
    const Plane flat100 = planeOf(12, 11, std::vector<double>(132, 100));
    const Plane flat110 = planeOf(12, 11, std::vector<double>(132, 110));
    expect(near(meanSsim(flat100, flat110, taps), 22006.5025 / 22106.5025, 1e-12), "flat planes of 100 and 110");

    // One window of 2 x 2 with equal weights over x = 10 20 / 30 40 and y = 12 18 / 33 41: means 25 and 26,
    // variances 125 and 133.5, covariance 127.5, so SSIM = 1306.5025 * 313.5225 / (1307.5025 * 317.0225).
    expect(near(meanSsim(planeOf(2, 2, {10, 20, 30, 40}), planeOf(2, 2, {12, 18, 33, 41}), {0.5, 0.5}),
                0.9882034010064839, 1e-12),
           "one 2 x 2 window worked out by hand");

    // Paints of 5, 10, 5 and 10: begun at 0, 5, 15 and 20. Frames due at 0, 5, ... 25.
    expect(shownPaints({5, 10, 5, 10}, 6, 5) == std::vector<std::size_t>{0, 1, 1, 2, 3, 3},
           "merged paints hold the screen for the frames they stand for");
    expect(shownPaints({0, 5, 5}, 3, 5) == std::vector<std::size_t>{1, 2, 2},
           "a paint of no delay gives way at once; the last stays");

    // Two pixels, the first still. Shown: A, B (the still pixel changes), B again, then C (it does not).
    const RGBFrame mask{2, 1, {255, 255, 255, 0, 0, 0}};
    const RGBFrame a{2, 1, {1, 2, 3, 9, 9, 9}}, b{2, 1, {1, 2, 4, 9, 9, 9}}, c{2, 1, {1, 2, 4, 0, 0, 0}};
    const std::optional<double> changed = stillChanged({&a, &b, &b, &c}, mask);
    expect(changed && near(*changed, 1.0 / 3, 1e-12), "one change of the still pixel in three pairs");
    expect(!stillChanged({&a, &b}, RGBFrame{2, 1, std::vector<std::uint8_t>(6, 0)}), "no share without still pixels");

    if (failures == 0) std::fprintf(stderr, "video_quality self-test passed\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--self-test") == 0) return selfTest();
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: video_quality SCENE COMPOSED PAINTS DELAY\n"
                     "       video_quality --self-test\n");
        return 2;
    }
    try {
        return measure(argv[1], argv[2], argv[3], std::atoi(argv[4]));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "video_quality: %s\n", error.what());
        return 1;
    }
}
