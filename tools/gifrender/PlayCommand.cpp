// gifrender play FILE [--frames N]: plays the image at its animation speed on a threaded painter, headless,
// and prints for each frame paint "index measured wait": the milliseconds since the previous paint ("-"
// for the first) and the wait the painter's timing rule computed before it. One pass, or N frames
// over as many passes as the file allows.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "gif/GIFImage.h"
#include "gif/render/PaintedFrames.h"
#include "tools/gifrender/ArgumentReader.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

int runPlay(const Arguments& arguments) {
    long frames = 0;
    int delayUnitMs = ToolDelayUnitMs;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--frames")) {
            frames = parseCount(reader.value(), "--frames");
            if (frames < 1) throw UsageError{"--frames needs at least 1"};
        } else if (reader.is("--delay-unit")) {
            delayUnitMs = parseDelayUnit(reader.value());
        } else {
            reader.takeOperand();
        }
    }
    const Arguments& positional = reader.operands();
    if (positional.size() != 1) throw UsageError{"play takes FILE [--frames N] [--delay-unit MS]"};

    LoadedGIF loaded;
    loadGIF(positional[0], loaded);
    loaded.image.delayUnitMs = delayUnitMs;

    ComposeOptions options;
    options.speed = loaded.image.animationSpeed;
    options.capturePixels = false;
    options.passes = frames > 0 ? 0 : 1;
    options.frameLimit = static_cast<int>(std::min(frames, 1000000000L));

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> previous;
    composeFrames(loaded.image, options, [&previous](const ComposedFrame& frame) {
        const Clock::time_point now = Clock::now();
        if (previous) {
            const auto measured = std::chrono::duration_cast<std::chrono::milliseconds>(now - *previous).count();
            std::printf("%d %lld %d\n", frame.index, static_cast<long long>(measured), frame.computedWaitMs);
        } else {
            std::printf("%d - %d\n", frame.index, frame.computedWaitMs);
        }
        // Seen as it happens when the output is followed live.
        std::fflush(stdout);
        previous = now;
    });
    return 0;
}

}  // namespace tarvo::gifrender
