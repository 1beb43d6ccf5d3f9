#include "gif/PixelArena.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Exceptions.h"

namespace tarvo {
namespace {

// Slices share a block without guard bytes between them; an address-checking build gives every frame a
// block of its own again, so that a write past a frame's end still shows.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SlicesCheckable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SlicesCheckable = false;
#else
constexpr bool SlicesCheckable = true;
#endif
#else
constexpr bool SlicesCheckable = true;
#endif

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

FramePixels PixelArena::take(std::size_t size) {
    taken_ += size;
    if (taken_ <= MallocFirst || !SlicesCheckable) {
        auto* block = static_cast<std::uint8_t*>(std::malloc(size));
        if (!block) throw EOutOfMemory();
        return FramePixels(block, FramePixelRelease{});
    }
    const std::size_t slice = roundUp(size, 64);
    if (!block_ || used_ + slice > block_->size()) {
        const std::size_t blockSize = std::max(nextBlockSize_, roundUp(slice, LargeBlock::HugePage));
        block_ = std::make_shared<const LargeBlock>(blockSize);
        used_ = 0;
        nextBlockSize_ = std::min(2 * blockSize, LargestBlock);
    }
    std::uint8_t* pixels = block_->data() + used_;
    used_ += slice;
    return FramePixels(pixels, FramePixelRelease{block_});
}

}  // namespace tarvo
