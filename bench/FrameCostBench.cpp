// The fixed cost of a frame: what composing one more frame costs when the frame has next to no area
// (1 x 1 pixel), on the logical screens of the two corpus files with hundreds of tiny frames
// (gifplayer-muybridge 472 x 298, pyenv_install_demo 640 x 421). Every frame pays a main-thread round trip
// by design (its paint runs on the main thread through synchronize); everything else it pays should follow
// its area, not the screen's.
//
// Per screen and case, two files are built in memory that differ only in their number of 1 x 1 frames
// (Few and Many, at scattered places, each with a graphic control of the case's disposal and a transparent
// index it never uses). Each round composes both with the engine as in compose_bench: "ours" as `gifrender
// compose` plays (told of each frame: two calls handed to the main thread per frame), "unobserved" without
// the per-frame notification (one call per frame), and the giflib reference. The cost of a frame is
// (time of Many - time of Few) / (Many - Few) frames, from the medians of the rounds, so that start-up,
// decoding set-up and the screen-sized buffers drop out.
//
//   gifrender    as `gifrender compose` plays: one pass, pfRepeat cleared
//   program      as the program plays: a loop count of 2, pfRepeat and pfClearOnRepeat (the defaults),
//                so that the painter composes through its buffer; the frames of both passes count
//
//   frame_cost_bench [--rounds N]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ComposeRuns.h"
#include "gif/session/EngineSession.h"
#include "tests/support/GifBuilder.h"

namespace {

using tarvo::bench::median;
using tarvo::testing::Bytes;
using tarvo::testing::GifBuilder;

constexpr int Few = 100;
constexpr int Many = 1100;

struct Screen {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
};

struct Case {
    const char* name;
    std::uint8_t disposal;
    bool program;  // two passes with the default flags, instead of one as gifrender compose plays
};

// frames 1 x 1 pixel frames of colour 1 on the screen, scattered over it.
Bytes tinyFrames(const Screen& screen, const Case& row, int frames) {
    GifBuilder gif;
    gif.header().screen(screen.width, screen.height).globalColors({{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}});
    if (row.program) gif.netscapeLoop(2);
    for (int i = 0; i < frames; ++i) {
        gif.graphicControl({.disposal = row.disposal, .delay = 10, .transparentIndex = 3});
        const auto left = static_cast<std::uint16_t>((i * 37) % screen.width);
        const auto top = static_cast<std::uint16_t>((i * 101) % screen.height);
        gif.image(left, top, 1, 1).pixels(Bytes{static_cast<std::uint8_t>(1 + i % 2)}, {.minCodeSize = 2});
    }
    return gif.trailer().bytes();
}

struct Timings {
    std::vector<double> ours, unobserved, reference;
    int oursFrames = 0;
    int referenceFrames = 0;
};

void measure(const Bytes& bytes, bool program, Timings& timings) {
    const int passes = program ? 0 : 1;
    const tarvo::bench::ComposeRun ours = tarvo::bench::composeWithEngine(bytes, false, passes);
    timings.ours.push_back(ours.seconds);
    timings.oursFrames = ours.frames;
    timings.unobserved.push_back(tarvo::bench::drawUnobserved(bytes, passes));
    const tarvo::bench::ComposeRun reference = tarvo::bench::composeWithReference(bytes, false);
    timings.reference.push_back(reference.seconds);
    timings.referenceFrames = reference.frames;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    const tarvo::TGIFEngineSession session;

    const Screen screens[] = {{"472x298 (muybridge)", 472, 298}, {"640x421 (pyenv)", 640, 421}};
    const Case cases[] = {{"gifrender, disposal 1", 1, false},
                          {"gifrender, disposal 2", 2, false},
                          {"gifrender, disposal 3", 3, false},
                          {"program, disposal 1", 1, true}};

    std::printf("fixed cost of a frame: (time of %d - time of %d frames of 1 x 1) / %d; median of %d rounds\n", Many,
                Few, Many - Few, rounds);
    std::printf("ours: as gifrender compose, told of each frame (2 main-thread calls a frame); unobserved: 1 call\n\n");
    std::printf("| %-20s | %-22s | %8s | %13s | %9s | %6s |\n", "screen", "case", "ours us", "unobserved us",
                "giflib us", "ratio");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(22, '-').c_str(), std::string(24, '-').c_str(),
                std::string(10, '-').c_str(), std::string(15, '-').c_str(), std::string(11, '-').c_str(),
                std::string(8, '-').c_str());
    double worst = 0;
    for (const Screen& screen : screens) {
        for (const Case& row : cases) {
            const Bytes few = tinyFrames(screen, row, Few);
            const Bytes many = tinyFrames(screen, row, Many);
            Timings a, b;
            measure(few, row.program, a);  // warm-up
            a = {};
            for (int round = 0; round < rounds; ++round) {
                measure(few, row.program, a);
                measure(many, row.program, b);
            }
            const double frames = double(b.oursFrames - a.oursFrames);
            const double referenceFrames = double(b.referenceFrames - a.referenceFrames);
            const double ours = (median(b.ours) - median(a.ours)) / frames * 1e6;
            const double unobserved = (median(b.unobserved) - median(a.unobserved)) / frames * 1e6;
            const double reference = (median(b.reference) - median(a.reference)) / referenceFrames * 1e6;
            worst = std::max(worst, ours);
            std::printf("| %-20s | %-22s | %8.1f | %13.1f | %9.2f | %5.2fx |\n", screen.name, row.name, ours,
                        unobserved, reference, reference / ours);
        }
    }
    std::printf("\nlargest fixed cost of a frame, as gifrender compose plays: %.1f us (goal: 30 us or less)\n", worst);
    return 0;
}
