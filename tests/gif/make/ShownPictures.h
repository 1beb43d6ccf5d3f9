#pragma once

// What the viewer shows of an image, paint by paint, through the engine's own compositor (the path of
// `gifrender compose`), over two backgrounds: a pixel that shows the background is clear, and an optimised
// image must show the same over any background. Also what an optimised image is expected to show: the
// same paints, with a paint that repeats the one before merged into it and its delay added.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/render/PaintedFrames.h"
#include "platform/core/Streams.h"

namespace tarvo::testing {

inline constexpr TColor Grey = rgb(0x80, 0x80, 0x80);
inline constexpr TColor Teal = rgb(0x10, 0x90, 0x88);

// A picture composed over a background, red, green, blue per pixel, rows top first.
using Picture = std::vector<std::uint8_t>;

struct ShownPaint {
    int frame = 0;
    int delay = 0;
    Picture overGrey;
    Picture overTeal;
};

// Two passes of the image over a background (a looping image plays its second from what its first left),
// each paint reported to the sink. The image is played as it stands; a composition left by an earlier run is
// let go first, or drawing would only show it again.
template <typename Sink>
void playOver(TGIFImage& image, TColor background, Sink&& sink) {
    image.releaseCompositeBitmap();
    ComposeOptions options;
    options.background = background;
    options.passes = 2;
    composeFrames(image, options, sink);
}

inline std::vector<ShownPaint> shownPictures(TGIFImage& image) {
    std::vector<ShownPaint> paints;
    playOver(image, Grey, [&](const ComposedFrame& composed) {
        paints.push_back({composed.index, composed.played.delay, composed.rgb, {}});
    });
    std::size_t paint = 0;
    playOver(image, Teal, [&](const ComposedFrame& composed) {
        if (paint < paints.size()) paints[paint].overTeal = composed.rgb;
        ++paint;
    });
    EXPECT_EQ(paint, paints.size()) << "as many paints over either background";
    return paints;
}

// A paint as compared: its pictures over both backgrounds as fingerprints, so that long animations need
// not be held whole.
struct Paint {
    int frame = 0;
    int delay = 0;
    std::uint64_t overGrey = 0;
    std::uint64_t overTeal = 0;

    bool showsTheSameAs(const Paint& other) const { return overGrey == other.overGrey && overTeal == other.overTeal; }
};

// FNV-1a, 64 bits.
inline std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

inline std::vector<Paint> shownPaints(TGIFImage& image) {
    std::vector<Paint> paints;
    playOver(image, Grey, [&](const ComposedFrame& composed) {
        paints.push_back({composed.index, composed.played.delay, fingerprint(composed.rgb), 0});
    });
    std::size_t paint = 0;
    playOver(image, Teal, [&](const ComposedFrame& composed) {
        if (paint < paints.size()) paints[paint].overTeal = fingerprint(composed.rgb);
        ++paint;
    });
    EXPECT_EQ(paint, paints.size()) << "as many paints over either background";
    return paints;
}

inline bool waitsForUserInput(const TGIFSubImage& frame) {
    for (const tarvo::TGIFExtension& extension : frame.extensions()) {
        const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension);
        if (control && control->userInput()) return true;
    }
    return false;
}

inline bool carriesOnlyTiming(const TGIFSubImage& frame) {
    for (const tarvo::TGIFExtension& extension : frame.extensions())
        if (!dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) return false;
    return !waitsForUserInput(frame);
}

// A frame that carries nothing but its timing merges into the paint before it when it shows the same in the
// first pass, unless that one waits for user input or their delays do not add up to as long a showing
// (either below 3, which viewers stretch, or a sum beyond 65535). Later passes merge the same frames.
inline std::vector<Paint> mergedRepeats(const std::vector<Paint>& paints, const TGIFImage& image) {
    std::vector<bool> merges(std::size_t(image.frames().count()), false);
    std::vector<Paint> merged;
    bool firstPass = true;
    for (const Paint& paint : paints) {
        firstPass = firstPass && (merged.empty() || paint.frame > 0);
        if (firstPass) {
            merges[std::size_t(paint.frame)] = !merged.empty() && paint.showsTheSameAs(merged.back()) &&
                                               carriesOnlyTiming(*image.frames().frame(paint.frame)) &&
                                               !waitsForUserInput(*image.frames().frame(merged.back().frame)) &&
                                               merged.back().delay >= 3 && paint.delay >= 3 &&
                                               merged.back().delay + paint.delay <= 65535;
        }
        if (merges[std::size_t(paint.frame)])
            merged.back().delay += paint.delay;
        else
            merged.push_back(paint);
    }
    return merged;
}

// Pictures and delays paint by paint; the frame indices may differ.
inline void expectSamePaints(const std::vector<Paint>& expected, const std::vector<Paint>& got) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(got[i].showsTheSameAs(expected[i])) << "paint " << i;
        EXPECT_EQ(got[i].delay, expected[i].delay) << "paint " << i;
    }
}

inline std::vector<std::uint8_t> savedBytes(TGIFImage& image) {
    TMemoryStream stream;
    image.saveToStream(stream);
    return stream.bytes();
}

inline void loadSaved(TGIFImage& image, const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    image.loadFromStream(stream);
}

}  // namespace tarvo::testing
