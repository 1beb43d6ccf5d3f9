#include "platform/graphics/PictureMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/core/Exceptions.h"

// The sanitizers' allocators check and limit what goes through malloc: their builds keep every pixel
// buffer there and give no advice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARVO_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef TARVO_SANITIZED_ALLOCATOR
#define TARVO_SANITIZED_ALLOCATOR 0
#endif

namespace tarvo {

// The first touch of each 4 KiB page costs a fault, and on a virtual machine a fault costs far more than
// zeroing the page (some 10 us against a fraction of one): a screen-sized bitmap spent more in faults than
// in its pixels. So, outside the sanitizer builds:
//   - a buffer of 2 MiB or more is allocated with 2 MiB to spare and starts at a 2 MiB boundary inside; its
//     whole 2 MiB pages are advised as transparent huge pages before it is zeroed: fresh memory then costs
//     a few faults where it cost hundreds (a system that refuses huge pages leaves ordinary pages);
//   - a smaller buffer of 64 KiB or more has its pages made present in one call (prepareForWriting):
//     pictures are written whole.
// Memory stays malloc's, so a long-running program reuses what it freed instead of asking the system for
// fresh pages each time.
namespace {
constexpr std::size_t HugePage = std::size_t{2} << 20;
constexpr std::size_t PopulateFrom = std::size_t{64} << 10;
}  // namespace

void PictureMemoryRelease::operator()(std::uint8_t* pixels) const noexcept { std::free(pixels - offset); }

PictureMemory allocatePictureMemory(std::size_t bytes) {
    if (bytes == 0) {
        return PictureMemory();
    }
    const bool huge = !TARVO_SANITIZED_ALLOCATOR && bytes >= HugePage;
    // The spare 2 MiB of a huge buffer is never zeroed: only the buffer itself is (below).
    void* memory = huge ? std::malloc(bytes + HugePage) : std::calloc(bytes, 1);
    if (memory == nullptr) {
        throw EOutOfMemory();
    }
    std::size_t offset = 0;
#if defined(MADV_HUGEPAGE)
    if (huge) {
        const auto start = reinterpret_cast<std::uintptr_t>(memory);
        const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
        const std::uintptr_t end = (start + bytes + HugePage) / HugePage * HugePage;
        offset = static_cast<std::size_t>(aligned - start);
        // Advice only: a system without huge pages refuses it and nothing changes.
        static_cast<void>(::madvise(reinterpret_cast<void*>(aligned), end - aligned, MADV_HUGEPAGE));
    }
#endif
    auto* pixels = static_cast<std::uint8_t*>(memory) + offset;
    if (huge) {
        // Fresh huge pages fault 2 MiB at a time; reused memory costs what calloc's zeroing would.
        std::memset(pixels, 0, bytes);
    } else {
        prepareForWriting(pixels, bytes);
    }
    return PictureMemory(pixels, PictureMemoryRelease{offset});
}

void prepareForWriting(void* memory, std::size_t bytes) {
#if !TARVO_SANITIZED_ALLOCATOR && defined(MADV_POPULATE_WRITE)
    if (memory == nullptr || bytes < PopulateFrom) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > first) {
        // Refused by a kernel that does not know it (before Linux 5.14): the pages then come with faults.
        static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE));
    }
#else
    static_cast<void>(memory);
    static_cast<void>(bytes);
#endif
}

}  // namespace tarvo
