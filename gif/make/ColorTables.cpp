#include "gif/make/ColorTables.h"

#include <cstdint>
#include <map>
#include <vector>

#include "gif/GIFImage.h"
#include "gif/make/EncodedSize.h"

namespace tarvo {

namespace {

using Entries = std::vector<std::uint8_t>;

Entries entriesOf(const TGIFColorMap& map) { return Entries(map.entries(), map.entries() + 3 * map.count()); }

bool hasImage(const TGIFSubImage& frame) { return frame.width() > 0 && frame.height() > 0; }

// Whether a frame with an image draws with the global table.
bool usesGlobalTable(const TGIFSubImage& frame) { return hasImage(frame) && frame.colorMap().count() == 0; }

// The background index follows its colour into the new global table; a colour it no longer holds leaves it 0.
void replaceGlobalTable(TGIFImage& image, const TGIFColorMap& source) {
    TGIFHeader& header = image.header();
    TGIFGlobalColorMap& global = header.colorMap();
    const int background = header.backgroundIndex < global.count() ? header.backgroundIndex : -1;
    const Entries backgroundColor =
        background < 0 ? Entries{} : Entries(global.entries() + 3 * background, global.entries() + 3 * background + 3);
    global.assign(&source);
    header.backgroundIndex = 0;
    for (int i = 0; i < global.count() && !backgroundColor.empty(); ++i)
        if (Entries(global.entries() + 3 * i, global.entries() + 3 * i + 3) == backgroundColor) {
            header.backgroundIndex = static_cast<std::uint8_t>(i);
            break;
        }
}

void dropLocalTable(TGIFSubImage& frame) {
    frame.colorMap().clear();
    frame.setLocalPalette(nullptr);
    frame.releaseFrameBitmap();
}

}  // namespace

void optimizeColorTables(TGIFImage& image) {
    TGIFImageList& frames = image.frames();
    image.header().colorMap().optimize();
    for (TGIFSubImage& frame : frames) frame.colorMap().optimize();

    // The frames that share each local table, entry for entry.
    std::map<Entries, std::vector<TGIFSubImage*>> twins;
    bool globalInUse = false;
    for (TGIFSubImage& frame : frames) {
        if (usesGlobalTable(frame)) globalInUse = true;
        if (hasImage(frame) && frame.colorMap().count() > 0) twins[entriesOf(frame.colorMap())].push_back(&frame);
    }

    TGIFGlobalColorMap& global = image.header().colorMap();
    if (!globalInUse) {
        // A global table that no frame draws with may give way to the local table that most bytes repeat.
        std::vector<TGIFSubImage*>* best = nullptr;
        std::int64_t bestSaving = 0;
        for (auto& [entries, sharing] : twins) {
            const std::int64_t saving =
                std::int64_t(sharing.size() - 1) * colorTableBytes(sharing.front()->colorMap().count()) +
                colorTableBytes(global.count());
            if (sharing.size() > 1 && saving > bestSaving) {
                best = &sharing;
                bestSaving = saving;
            }
        }
        if (best) replaceGlobalTable(image, best->front()->colorMap());
    }
    const auto sameAsGlobal = twins.find(entriesOf(global));
    if (global.count() == 0 || sameAsGlobal == twins.end()) return;
    for (TGIFSubImage* frame : sameAsGlobal->second) dropLocalTable(*frame);
    image.setPalette(nullptr);
}

}  // namespace tarvo
