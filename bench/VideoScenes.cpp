// The scenes of the video benchmark (video_bench.sh), made from the photographs the same way every run: 30
// frames of 320 x 240, as PNG files f000.png on, in a folder per scene, with still.png beside them.
//
//   video_scenes PHOTOS OUT   PHOTOS holds harvesters.png and hibiscus.regular.png; writes OUT/pan, OUT/ball
//                             and OUT/noisy
//
//   pan     a window sliding across a photograph, 4 pixels a frame: every pixel moves
//   ball    a disc of radius 16 cut from the blue of another photograph (colours the background lacks),
//           moving along an arc across a still photograph
//   noisy   the ball scene with fresh noise of -2..2 levels in every channel of every pixel of every frame,
//           as a camera or a video codec leaves it: "unchanged" then only holds within a tolerance
//
// still.png is white where a pixel has the same colour in every frame of the scene without noise (the noisy
// scene's is the ball scene's) and black elsewhere: the pixels whose shown colour should not change.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/VideoPictures.h"

namespace {

using namespace tarvo::bench;

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Frames = 30;

RGBFrame window(const RGBFrame& photo, int left, int top) {
    RGBFrame picture{Width, Height, {}};
    picture.rgb.reserve(std::size_t(Width) * Height * 3);
    for (int y = 0; y < Height; ++y)
        picture.rgb.insert(picture.rgb.end(), photo.at(left, top + y), photo.at(left, top + y) + Width * 3);
    return picture;
}

// The pan: from the left of the fields and the horizon of the harvest, 4 pixels right each frame.
std::vector<RGBFrame> panScene(const RGBFrame& harvest) {
    std::vector<RGBFrame> frames;
    for (int i = 0; i < Frames; ++i) frames.push_back(window(harvest, 100 + 4 * i, 260));
    return frames;
}

// The ball: the blue of a parrot's back, a disc of radius 16, over the tree and the harvesters at rest. It
// goes 9 pixels right a frame and up and down again along a parabola (whole numbers, so the same pixels on
// every machine).
std::vector<RGBFrame> ballScene(const RGBFrame& harvest, const RGBFrame& parrots) {
    constexpr int radius = 16, spriteX = 150, spriteY = 185;
    const RGBFrame background = window(harvest, 620, 440);
    std::vector<RGBFrame> frames;
    for (int i = 0; i < Frames; ++i) {
        RGBFrame frame = background;
        const int centerX = 24 + 9 * i;
        const int centerY = 184 - (225 - (i - 15) * (i - 15)) * 128 / 225;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dy * dy <= radius * radius) {
                    const std::uint8_t* from = parrots.at(spriteX + dx, spriteY + dy);
                    std::uint8_t* to = frame.at(centerX + dx, centerY + dy);
                    to[0] = from[0], to[1] = from[1], to[2] = from[2];
                }
        frames.push_back(std::move(frame));
    }
    return frames;
}

// SplitMix64: the same noise from the same seed on any machine, unlike the standard library's distributions.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = state += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<RGBFrame> noisyScene(std::vector<RGBFrame> frames) {
    std::uint64_t state = 20041;
    for (RGBFrame& frame : frames)
        for (std::uint8_t& sample : frame.rgb) {
            const int noisy = int(sample) + int(splitMix(state) % 5) - 2;
            sample = static_cast<std::uint8_t>(std::clamp(noisy, 0, 255));
        }
    return frames;
}

RGBFrame stillMask(const std::vector<RGBFrame>& frames) {
    RGBFrame mask{Width, Height, std::vector<std::uint8_t>(std::size_t(Width) * Height * 3, 255)};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            for (const RGBFrame& frame : frames)
                if (!std::equal(frame.at(x, y), frame.at(x, y) + 3, frames[0].at(x, y))) {
                    std::fill(mask.at(x, y), mask.at(x, y) + 3, 0);
                    break;
                }
    return mask;
}

void writeScene(const std::filesystem::path& folder, const std::vector<RGBFrame>& frames, const RGBFrame& mask) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < Frames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.png", i);
        writeRGBFrame(frames[std::size_t(i)], folder / name);
    }
    writeRGBFrame(mask, folder / "still.png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: video_scenes PHOTOS OUT\n");
        return 2;
    }
    try {
        const std::filesystem::path photos = argv[1], out = argv[2];
        const RGBFrame harvest = readRGBFrame(photos / "harvesters.png");
        const RGBFrame parrots = readRGBFrame(photos / "hibiscus.regular.png");
        const std::vector<RGBFrame> pan = panScene(harvest);
        writeScene(out / "pan", pan, stillMask(pan));
        const std::vector<RGBFrame> ball = ballScene(harvest, parrots);
        const RGBFrame ballMask = stillMask(ball);
        writeScene(out / "ball", ball, ballMask);
        writeScene(out / "noisy", noisyScene(ball), ballMask);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "video_scenes: %s\n", error.what());
        return 1;
    }
    return 0;
}
