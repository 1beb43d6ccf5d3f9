#pragma once

// GIFs of a few bytes that declare far more pixels than their data can fill: the files that a loader
// must refuse before it spends memory and time on what a header claims. Shared by the reader's tests,
// gifrender's tests and the budget benchmark, so that all of them look at the same files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/GifBuilder.h"

namespace tarvo::testing {

struct HostileGif {
    std::string name;
    Bytes bytes;
    int framesKept;  // frames that a load which refuses the file has read before it stops
};

std::vector<HostileGif> hostileGifs();
// The one of that name; std::invalid_argument when there is none.
HostileGif hostileGif(std::string_view name);

// A copy of a GIF whose first image descriptor declares the given size and interlacing: a small real
// file turned into one that claims gigapixels. std::invalid_argument when no frame is found.
Bytes withFirstFrameDeclaring(const Bytes& gif, std::uint16_t width, std::uint16_t height, bool interlaced);

}  // namespace tarvo::testing
