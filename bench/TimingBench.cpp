// How closely a threaded painter keeps time at speed 100. Two animations of 100 frames, built in memory,
// one with delay 2 (the painter's floor makes it 3: 36 ms) and one with delay 10 (120 ms), are played
// one pass through image.draw, the main thread running the queued calls as `gifrender play` does. Right
// after every paint (on the main thread) a steady clock is read; the interval since the previous paint is
// compared with the wait the painter computed for that frame, and the sum of the intervals with the sum
// of the nominal delays, which is where a drift would show.
//
//   wait       what the painter computed: the nominal delay less half the previous frame's overrun
//   error      measured interval - computed wait, per frame (paint 1 on; paint 0 has no interval)
//   drift      sum of measured - sum of computed waits: the overhead the waits did not cover
//   late       sum of measured - sum of nominal delays (delay x 12 ms): how far the last frame is behind
//              the schedule the file sets
//
//   timing_bench [--rounds N]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchSupport.h"
#include "gif/GIFImage.h"
#include "gif/render/PaintedFrames.h"
#include "gif/render/Painter.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Side = 64;

void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(std::uint8_t(value & 0xFF));
    out.push_back(std::uint8_t(value >> 8));
}

// Image data with LZW minimum code size 2 that never lets the code size grow: a clear code before every
// two pixels keeps the table below 8 entries, so every code is 3 bits.
std::vector<std::uint8_t> imageData(const std::vector<std::uint8_t>& indices) {
    std::vector<std::uint8_t> packed;
    std::uint32_t bits = 0;
    int count = 0;
    auto emit = [&](std::uint32_t code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            packed.push_back(std::uint8_t(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) emit(4);  // clear
        emit(indices[i]);
    }
    emit(5);  // end of information
    if (count > 0) packed.push_back(std::uint8_t(bits & 0xFF));

    std::vector<std::uint8_t> data{2};
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
        data.push_back(std::uint8_t(n));
        data.insert(data.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    data.push_back(0);
    return data;
}

// A looping GIF89a of `frames` full-screen frames, each with the same delay and a moving diagonal stripe.
std::vector<std::uint8_t> animation(int frames, int delay) {
    std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
    put16(gif, Side);
    put16(gif, Side);
    gif.insert(gif.end(), {0x81, 0, 0});  // a global table of 4 colours
    gif.insert(gif.end(), {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255});
    const std::uint8_t loop[] = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    gif.insert(gif.end(), std::begin(loop), std::end(loop));
    for (int f = 0; f < frames; ++f) {
        gif.insert(gif.end(), {0x21, 0xF9, 4, 0x04});  // disposal 1
        put16(gif, delay);
        gif.insert(gif.end(), {0, 0, 0x2C});
        put16(gif, 0);
        put16(gif, 0);
        put16(gif, Side);
        put16(gif, Side);
        gif.push_back(0);
        std::vector<std::uint8_t> indices(std::size_t(Side) * Side);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                indices[std::size_t(y) * Side + std::size_t(x)] = std::uint8_t((x + y + f) / 8 % 4);
        const std::vector<std::uint8_t> data = imageData(indices);
        gif.insert(gif.end(), data.begin(), data.end());
    }
    gif.push_back(0x3B);
    return gif;
}

struct Result {
    int intervals = 0;
    double meanError = 0;
    double maxError = 0;
    double drift = 0;
    double late = 0;
    double meanInterval = 0;
    double meanWait = 0;
};

Result play(const std::vector<std::uint8_t>& bytes, int delay) {
    tarvo::TGIFImage image;
    tarvo::TMemoryStream stream(bytes);
    image.loadFromStream(stream);
    if (image.frames().count() != 100) {
        std::fprintf(stderr, "the built animation has %d frames, not 100\n", image.frames().count());
        std::exit(1);
    }
    tarvo::ComposeOptions options;
    options.speed = 100;
    options.capturePixels = false;
    options.flags = static_cast<tarvo::TGIFPaintFlags>(image.paintFlags | tarvo::pfThreaded | tarvo::pfAnimate);

    std::vector<Clock::time_point> paintedAt;
    std::vector<int> computed;
    tarvo::composeFrames(image, options, [&](const tarvo::ComposedFrame& frame) {
        paintedAt.push_back(Clock::now());
        computed.push_back(frame.computedWaitMs);
    });

    const double nominal = std::max(delay, tarvo::DelayFloor) * tarvo::DelayUnitMs;
    Result result;
    double measuredSum = 0, computedSum = 0, errorSum = 0;
    for (std::size_t i = 1; i < paintedAt.size(); ++i) {
        const double measured = std::chrono::duration<double, std::milli>(paintedAt[i] - paintedAt[i - 1]).count();
        const double error = measured - computed[i];
        errorSum += std::fabs(error);
        result.maxError = std::max(result.maxError, std::fabs(error));
        measuredSum += measured;
        computedSum += computed[i];
        ++result.intervals;
    }
    if (result.intervals > 0) {
        result.meanError = errorSum / result.intervals;
        result.meanInterval = measuredSum / result.intervals;
        result.meanWait = computedSum / result.intervals;
    }
    result.drift = measuredSum - computedSum;
    result.late = measuredSum - nominal * result.intervals;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: timing_bench [--rounds N]\n");
            return 2;
        }
    }
    const tarvo::TGIFEngineSession session;

    std::printf("speed 100, threaded painter, 100 frames of %dx%d, one pass; times in ms\n\n", Side, Side);
    std::printf("| %5s | %7s | %5s | %9s | %9s | %10s | %9s | %9s | %9s |\n", "delay", "nominal", "round", "mean wait",
                "mean intv", "mean |err|", "max |err|", "drift", "late");
    std::printf(
        "|-------|---------|-------|-----------|-----------|------------|-----------|-----------|"
        "-----------|\n");
    bool withinGoal = true;
    for (const int delay : {2, 10}) {
        const std::vector<std::uint8_t> bytes = animation(100, delay);
        for (int round = 0; round < rounds; ++round) {
            const Result r = play(bytes, delay);
            std::printf("| %5d | %7d | %5d | %9.2f | %9.2f | %10.2f | %9.2f | %9.1f | %9.1f |\n", delay,
                        std::max(delay, tarvo::DelayFloor) * tarvo::DelayUnitMs, round + 1, r.meanWait, r.meanInterval,
                        r.meanError, r.maxError, r.drift, r.late);
            withinGoal = withinGoal && r.meanError <= 2;
        }
    }
    std::printf("\nmean error within 2 ms: %s\n", withinGoal ? "yes" : "no");
    return 0;
}
