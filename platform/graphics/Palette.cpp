#include "platform/graphics/Palette.h"

#include <atomic>

namespace tarvo {

namespace {
// Palettes are built on worker threads too, so the count must be atomic.
std::atomic<long> palettesAlive{0};
}  // namespace

TPalette::TPalette(std::vector<TPaletteEntry> entries, std::uint16_t version)
    : version_(version), entries_(std::move(entries)) {
    palettesAlive.fetch_add(1, std::memory_order_relaxed);
}

TPalette::~TPalette() { palettesAlive.fetch_sub(1, std::memory_order_relaxed); }

std::unique_ptr<TPalette> TPalette::copy() const { return std::make_unique<TPalette>(entries_, version_); }

long TPalette::liveCount() { return palettesAlive.load(std::memory_order_relaxed); }

}  // namespace tarvo
