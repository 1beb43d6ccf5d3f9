// Composing speed: every frame of one pass composed onto the logical screen, by the engine's painter
// (image.draw with a threaded painter, no waits, the main thread running its queued calls, exactly as
// `gifrender compose` plays) and by a plain compositor over giflib's decoded frames, in the same run.
// Each side decodes the file inside the timing, as a viewer that opens and plays it does: the engine loads
// into a fresh image (and builds its frame bitmaps as the first play does), giflib slurps the file.
//
//   reference  DGifSlurp, then the plain compositor of GiflibCompositor.h: per frame its colour table as
//              32-bit words, the pixels drawn into a 32-bit screen buffer with its transparent index
//              skipped, then its disposal: 2 restores the area to the background, 3 to what it held before
//
// Both compose on grey 808080 and count the frames they composed; before the rounds, one untimed run of
// each hashes every composed frame, so that the table also says whether both composed the same pictures.
// "unobserved" is the engine's play again without the per-frame notification that composeFrames needs to
// see each frame, which hands one more call per frame to the main thread: the part of the cost that is
// ours, not the painter's. "stepped" is the same pass composed frame by frame on the calling thread by
// TGIFFrameComposer, without painter thread or hand-offs. Rounds interleave the four; medians are shown.
// Mpix = frames x screen area.
//
//   compose_bench [--rounds N] FILE...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ComposeRuns.h"
#include "gif/GIFImage.h"
#include "gif/session/EngineSession.h"

namespace {

using tarvo::bench::composeStepped;
using tarvo::bench::composeWithEngine;
using tarvo::bench::composeWithReference;
using tarvo::bench::drawUnobserved;
using tarvo::bench::loadEngine;
using tarvo::bench::median;
using Run = tarvo::bench::ComposeRun;

}  // namespace

int main(int argc, char** argv) {
    const auto [rounds, files] = tarvo::bench::parseBenchArguments(argc, argv, "compose_bench");
    const tarvo::TGIFEngineSession session;

    std::printf("one pass, no waits; median of %d rounds; Mpix = frames x screen area\n", rounds);
    std::printf(
        "ours: as gifrender compose, told of each frame; unobserved: the same play without that notice; "
        "stepped: TGIFFrameComposer\n\n");
    std::printf("| %-36s | %9s | %6s | %9s | %8s | %10s | %10s | %9s | %8s | %6s | %10s | %4s |\n", "file", "screen",
                "frames", "ours fr/s", "Mpix/s", "unobs fr/s", "step fr/s", "ref fr/s", "Mpix/s", "ratio", "unobs/ref",
                "same");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(), std::string(11, '-').c_str(),
                std::string(8, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str(),
                std::string(12, '-').c_str(), std::string(12, '-').c_str(), std::string(11, '-').c_str(),
                std::string(10, '-').c_str(), std::string(8, '-').c_str(), std::string(12, '-').c_str(),
                std::string(6, '-').c_str());
    int atLeastTwice = 0;
    for (const std::string& name : files) {
        const std::vector<std::uint8_t> bytes = tarvo::bench::readFile(name);
        int width = 0, height = 0;
        {
            tarvo::TGIFImage image;
            loadEngine(image, bytes);
            width = image.width();
            height = image.height();
        }
        // The hashing runs double as the warm-up of both sides.
        const Run ourPictures = composeWithEngine(bytes, true);
        const Run theirPictures = composeWithReference(bytes, true);
        const bool same = ourPictures.hashes == theirPictures.hashes;
        drawUnobserved(bytes);
        composeStepped(bytes);

        std::vector<double> ours, unobserved, stepped, theirs;
        int frames = 0;
        for (int round = 0; round < rounds; ++round) {
            const Run a = composeWithEngine(bytes, false);
            unobserved.push_back(drawUnobserved(bytes));
            stepped.push_back(composeStepped(bytes));
            const Run b = composeWithReference(bytes, false);
            if (a.frames != b.frames) {
                std::fprintf(stderr, "%s: the engine composed %d frames, the reference %d\n", name.c_str(), a.frames,
                             b.frames);
                return 1;
            }
            frames = a.frames;
            ours.push_back(a.seconds);
            theirs.push_back(b.seconds);
        }
        const double area = double(width) * double(height);
        const double oursPerSecond = frames / median(ours), theirsPerSecond = frames / median(theirs);
        const double unobservedPerSecond = frames / median(unobserved);
        const double steppedPerSecond = frames / median(stepped);
        const double ratio = oursPerSecond / theirsPerSecond;
        atLeastTwice += ratio >= 2 ? 1 : 0;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height);
        std::printf("| %-36s | %9s | %6d | %9.0f | %8.1f | %10.0f | %10.0f | %9.0f | %8.1f | %5.2fx | %9.2fx | %4s |\n",
                    std::filesystem::path(name).filename().c_str(), screen.c_str(), frames, oursPerSecond,
                    oursPerSecond * area / 1e6, unobservedPerSecond, steppedPerSecond, theirsPerSecond,
                    theirsPerSecond * area / 1e6, ratio, unobservedPerSecond / theirsPerSecond, same ? "yes" : "NO");
    }
    std::printf("\nat least twice the reference: %d of %zu files\n", atLeastTwice, files.size());
    return 0;
}
