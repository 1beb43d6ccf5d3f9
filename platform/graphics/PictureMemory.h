#pragma once

// Memory for pictures: zeroed buffers from the system whose first touch costs little. TBitmap keeps its
// pixels in them; a build that writes a large buffer whole (the frame bitmap's DIB) readies its memory
// through prepareForWriting.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvo {

// How a pixel buffer goes back to the system.
struct PictureMemoryRelease {
    std::size_t offset = 0;  // from the start of the allocated block to the buffer (aligned for huge pages)
    void operator()(std::uint8_t* pixels) const noexcept;
};
using PictureMemory = std::unique_ptr<std::uint8_t, PictureMemoryRelease>;

// bytes of zeroed memory; none for 0 bytes. EOutOfMemory when the system has none to give.
PictureMemory allocatePictureMemory(std::size_t bytes);

// Makes the pages of memory that is about to be written whole present in one call, instead of one fault
// each on first touch. Advice only: it changes no byte, and a system that does not know it ignores it.
void prepareForWriting(void* memory, std::size_t bytes);

}  // namespace tarvo
