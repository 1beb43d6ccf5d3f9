#pragma once

#include <cstddef>
#include <memory>

#include "gif/GIFImage.h"
#include "platform/core/LargeBlock.h"

namespace tarvo {

// Where the frames of one load get their pixels. The first few MiB come from malloc, so that a small file
// costs what it holds. Beyond that, frames take consecutive slices of large blocks that the system can
// back with huge pages, which spares a load of many frames thousands of page faults: on the machines we
// measure, faulting in fresh 4 KiB pages cost more than decoding into them. A block lives as long as the
// last frame holding a slice of it. Blocks double in size, so few are ever left partly used.
class PixelArena {
public:
    // `size` bytes, not zeroed.
    FramePixels take(std::size_t size);

private:
    static constexpr std::size_t MallocFirst = std::size_t{1} << 20;
    static constexpr std::size_t FirstBlock = std::size_t{4} << 20;
    static constexpr std::size_t LargestBlock = std::size_t{256} << 20;

    std::shared_ptr<const LargeBlock> block_;
    std::size_t used_ = 0;
    std::size_t taken_ = 0;
    std::size_t nextBlockSize_ = FirstBlock;
};

}  // namespace tarvo
