#include "gif/make/TableLayout.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <numeric>
#include <unordered_map>

#include "gif/make/EncodedSize.h"

namespace tarvo {

namespace {

constexpr int MaxColors = 256;

// The bytes of each frame's image data for a code size, measured once. Only the code size matters: the
// strings an encoder finds do not depend on which index stands for which colour.
class FrameSizes {
public:
    explicit FrameSizes(const std::vector<OptimizedFrame>& frames) : frames_(frames), sizes_(frames.size()) {
        for (auto& sizes : sizes_) sizes.fill(-1);
    }

    std::int64_t at(std::size_t frame, int codeSize) {
        std::int64_t& size = sizes_[frame][std::size_t(codeSize)];
        if (size < 0) {
            const OptimizedFrame& made = frames_[frame];
            size = sizer_.of(made.pixels.indices.data(), made.area.width(), made.area.height(), codeSize);
        }
        return size;
    }

private:
    const std::vector<OptimizedFrame>& frames_;
    std::vector<std::array<std::int64_t, 9>> sizes_;
    EncodedSize sizer_;
};

// The colours of all frames numbered once, with what each frame uses.
struct ColorUse {
    std::vector<ScreenPixel> colors;
    std::vector<std::vector<int>> frameColors;           // per frame: the number of each of its colours
    std::vector<std::vector<std::int64_t>> frameCounts;  // per frame: the pixels of each of its colours
};

ColorUse colorUseOf(const std::vector<OptimizedFrame>& frames) {
    ColorUse use;
    std::unordered_map<ScreenPixel, int> numberOf;
    for (const OptimizedFrame& frame : frames) {
        std::vector<int>& numbers = use.frameColors.emplace_back();
        for (const ScreenPixel color : frame.pixels.colors) {
            const auto [at, added] = numberOf.try_emplace(color, static_cast<int>(use.colors.size()));
            if (added) use.colors.push_back(color);
            numbers.push_back(at->second);
        }
        std::vector<std::int64_t>& counts = use.frameCounts.emplace_back(frame.pixels.colors.size() + 1, 0);
        for (const std::uint8_t index : frame.pixels.indices) ++counts[index];
    }
    return use;
}

// The frames that share the global table: all of them when their colours fit together, otherwise those that
// fit beside the frames with the most colours.
std::vector<std::size_t> framesSharingTheGlobalTable(const ColorUse& use) {
    std::vector<std::size_t> frames(use.frameColors.size());
    std::iota(frames.begin(), frames.end(), std::size_t(0));
    if (use.colors.size() <= MaxColors) return frames;
    std::stable_sort(frames.begin(), frames.end(), [&](std::size_t a, std::size_t b) {
        return use.frameColors[a].size() > use.frameColors[b].size();
    });
    std::vector<bool> inTable(use.colors.size(), false);
    std::size_t tableSize = 0;
    std::vector<std::size_t> sharing;
    for (const std::size_t frame : frames) {
        std::size_t added = 0;
        for (const int color : use.frameColors[frame]) added += inTable[std::size_t(color)] ? 0 : 1;
        if (tableSize + added > MaxColors) continue;
        for (const int color : use.frameColors[frame]) inTable[std::size_t(color)] = true;
        tableSize += added;
        sharing.push_back(frame);
    }
    std::sort(sharing.begin(), sharing.end());
    return sharing;
}

// Where each colour stands in the global table: -1 for colours it does not hold.
using Positions = std::vector<int>;

// The transparent index of a frame whose colours stand at these places of the global table: the first entry
// it does not use.
int transparentIndexOf(const std::vector<int>& places) {
    std::bitset<MaxColors + 1> used;
    for (const int place : places) used.set(std::size_t(place));
    int index = 0;
    while (used.test(std::size_t(index))) ++index;
    return index;
}

// The largest index such a frame holds.
int largestIndexOf(const std::vector<int>& places, bool transparent) {
    int largest = transparent ? transparentIndexOf(places) : 0;
    for (const int place : places) largest = std::max(largest, place);
    return largest;
}

std::vector<int> placesOf(const Positions& positions, const std::vector<int>& frameColors) {
    std::vector<int> places;
    places.reserve(frameColors.size());
    for (const int color : frameColors) places.push_back(positions[std::size_t(color)]);
    return places;
}

// What the frames sharing the global table use of its colours.
struct SharedUse {
    std::vector<int> held;                // the colours they use, in the order first met
    std::vector<std::int64_t> pixelUses;  // per colour
    std::vector<std::int64_t> frameUses;  // per colour
};

SharedUse sharedUseOf(const ColorUse& use, const std::vector<std::size_t>& sharing) {
    SharedUse shared;
    shared.pixelUses.assign(use.colors.size(), 0);
    shared.frameUses.assign(use.colors.size(), 0);
    for (const std::size_t frame : sharing) {
        const std::vector<int>& numbers = use.frameColors[frame];
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto color = std::size_t(numbers[i]);
            if (shared.frameUses[color]++ == 0) shared.held.push_back(numbers[i]);
            shared.pixelUses[color] += use.frameCounts[frame][i];
        }
    }
    return shared;
}

Positions positionsOf(const std::vector<int>& order, std::size_t colorCount) {
    Positions positions(colorCount, -1);
    for (std::size_t i = 0; i < order.size(); ++i) positions[std::size_t(order[i])] = static_cast<int>(i);
    return positions;
}

// Frames with few colours gain most from small indices, and a frame gains only once all of its colours
// have them: frame by frame, the one that gains most per colour still missing has those colours placed
// next, until no frame gains. The gain is measured: the frame's image data at the code size it would have
// now against the code size it would have with the colours last.
std::vector<int> orderByCompletingFrames(const ColorUse& use, const SharedUse& shared,
                                         const std::vector<std::size_t>& sharing,
                                         const std::vector<OptimizedFrame>& frames, FrameSizes& sizes) {
    auto morePixels = [&](int a, int b) { return shared.pixelUses[std::size_t(a)] > shared.pixelUses[std::size_t(b)]; };
    const int lastCodeSize = codeSizeFor(static_cast<int>(std::min<std::size_t>(shared.held.size(), MaxColors - 1)));
    std::vector<int> order;
    Positions positions(use.colors.size(), -1);
    std::vector<bool> done(sharing.size(), false);
    for (;;) {
        std::size_t best = sharing.size();
        std::int64_t bestGain = 0;
        std::size_t bestMissing = 1;
        for (std::size_t k = 0; k < sharing.size(); ++k) {
            if (done[k]) continue;
            const std::size_t frame = sharing[k];
            const std::vector<int>& numbers = use.frameColors[frame];
            // Where the frame's colours would stand with the missing ones placed next.
            std::vector<int> places = placesOf(positions, numbers);
            int next = static_cast<int>(order.size());
            std::size_t missing = 0;
            for (int& place : places)
                if (place < 0) {
                    place = next++;
                    ++missing;
                }
            if (missing == 0) {
                done[k] = true;
                continue;
            }
            const int largest = largestIndexOf(places, frames[frame].pixels.transparent);
            const std::int64_t gain = sizes.at(frame, lastCodeSize) - sizes.at(frame, codeSizeFor(largest));
            // gain / missing > bestGain / bestMissing, without division.
            if (gain > 0 && gain * std::int64_t(bestMissing) > bestGain * std::int64_t(missing)) {
                best = k;
                bestGain = gain;
                bestMissing = missing;
            }
        }
        if (best == sharing.size()) break;
        std::vector<int> missing;
        for (const int color : use.frameColors[sharing[best]])
            if (positions[std::size_t(color)] < 0) missing.push_back(color);
        std::stable_sort(missing.begin(), missing.end(), morePixels);
        for (const int color : missing) {
            positions[std::size_t(color)] = static_cast<int>(order.size());
            order.push_back(color);
        }
        done[best] = true;
    }
    std::vector<int> rest;
    for (const int color : shared.held)
        if (positions[std::size_t(color)] < 0) rest.push_back(color);
    std::stable_sort(rest.begin(), rest.end(), morePixels);
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

// The global table's order: of the colours by pixels, by frames, and frame by frame as above, the one with
// which the frames sharing the table are shortest.
Positions orderGlobalTable(const ColorUse& use, const std::vector<std::size_t>& sharing,
                           const std::vector<OptimizedFrame>& frames, FrameSizes& sizes) {
    const SharedUse shared = sharedUseOf(use, sharing);
    auto costOf = [&](const Positions& positions) {
        std::int64_t bytes = 0;
        for (const std::size_t frame : sharing) {
            const int largest =
                largestIndexOf(placesOf(positions, use.frameColors[frame]), frames[frame].pixels.transparent);
            bytes += sizes.at(frame, codeSizeFor(largest));
        }
        return bytes;
    };
    std::vector<int> byPixels = shared.held;
    std::stable_sort(byPixels.begin(), byPixels.end(),
                     [&](int a, int b) { return shared.pixelUses[std::size_t(a)] > shared.pixelUses[std::size_t(b)]; });
    std::vector<int> byFrames = shared.held;
    std::stable_sort(byFrames.begin(), byFrames.end(), [&](int a, int b) {
        const auto x = std::size_t(a), y = std::size_t(b);
        return shared.frameUses[x] != shared.frameUses[y] ? shared.frameUses[x] > shared.frameUses[y]
                                                          : shared.pixelUses[x] > shared.pixelUses[y];
    });
    Positions best = positionsOf(byPixels, use.colors.size());
    std::int64_t bestCost = costOf(best);
    for (const std::vector<int>& order : {byFrames, orderByCompletingFrames(use, shared, sharing, frames, sizes)}) {
        Positions positions = positionsOf(order, use.colors.size());
        const std::int64_t cost = costOf(positions);
        if (cost < bestCost) {
            best = std::move(positions);
            bestCost = cost;
        }
    }
    return best;
}

// Each frame's indices through a translation of its own.
void translate(OptimizedFrame& frame, const std::array<std::uint8_t, MaxColors>& translation) {
    for (std::uint8_t& index : frame.pixels.indices) index = translation[index];
}

}  // namespace

TableLayout layOutTables(std::vector<OptimizedFrame>& frames) {
    const ColorUse use = colorUseOf(frames);
    FrameSizes sizes(frames);
    std::vector<std::size_t> sharing = framesSharingTheGlobalTable(use);
    Positions positions = orderGlobalTable(use, sharing, frames, sizes);

    // A frame that is shorter with a table of its own, its image data and table together, takes one; the
    // global table is then ordered again for the frames that stay with it.
    std::vector<bool> local(frames.size(), true);
    std::vector<std::size_t> staying;
    for (const std::size_t frame : sharing) {
        const CodedFrame& pixels = frames[frame].pixels;
        const int largest = largestIndexOf(placesOf(positions, use.frameColors[frame]), pixels.transparent);
        const std::int64_t shared = sizes.at(frame, codeSizeFor(largest));
        const std::int64_t own =
            sizes.at(frame, codeSizeFor(pixels.valueCount() - 1)) + colorTableBytes(pixels.valueCount());
        if (shared <= own) staying.push_back(frame);
    }
    if (staying.size() != sharing.size()) positions = orderGlobalTable(use, staying, frames, sizes);
    for (const std::size_t frame : staying) local[frame] = false;

    TableLayout layout;
    for (std::size_t color = 0; color < use.colors.size(); ++color) {
        if (positions[color] < 0) continue;
        const auto place = std::size_t(positions[color]);
        if (layout.globalColors.size() <= place) layout.globalColors.resize(place + 1);
        layout.globalColors[place] = use.colors[color];
    }
    layout.frames.resize(frames.size());
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        OptimizedFrame& made = frames[frame];
        FrameTable& table = layout.frames[frame];
        if (local[frame]) {
            table.localColors = made.pixels.colors;
            if (made.pixels.transparent) {
                // The transparent index needs an entry; its colour never shows.
                table.transparentIndex = made.pixels.transparentIndex();
                table.localColors.push_back(0);
            }
            table.imageDataBytes = sizes.at(frame, codeSizeFor(made.pixels.valueCount() - 1));
            continue;
        }
        std::array<std::uint8_t, MaxColors> translation{};
        const std::vector<int>& numbers = use.frameColors[frame];
        for (std::size_t i = 0; i < numbers.size(); ++i)
            translation[i] = static_cast<std::uint8_t>(positions[std::size_t(numbers[i])]);
        if (made.pixels.transparent) {
            table.transparentIndex = transparentIndexOf(placesOf(positions, numbers));
            translation[numbers.size()] = static_cast<std::uint8_t>(table.transparentIndex);
            // A frame that uses every colour of the table needs one entry more for its transparent index.
            if (std::size_t(table.transparentIndex) >= layout.globalColors.size()) layout.globalColors.push_back(0);
        }
        table.imageDataBytes =
            sizes.at(frame, codeSizeFor(largestIndexOf(placesOf(positions, numbers), made.pixels.transparent)));
        translate(made, translation);
    }
    return layout;
}

}  // namespace tarvo
