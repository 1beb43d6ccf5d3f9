#include "platform/core/LargeBlock.h"

#include <sys/mman.h>

#include "platform/core/Exceptions.h"

namespace tarvo {

LargeBlock::LargeBlock(std::size_t size) : size_(size) {
    // One huge page more than asked, so that an aligned start can be chosen inside the mapping.
    mappingSize_ = size + HugePage;
    mapping_ = ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) throw EOutOfMemory();
    const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
    data_ = reinterpret_cast<std::uint8_t*>((start + HugePage - 1) & ~(std::uintptr_t{HugePage} - 1));
    // Only advice: a system without huge pages serves the block in small ones.
    static_cast<void>(::madvise(data_, size_, MADV_HUGEPAGE));
}

LargeBlock::~LargeBlock() { ::munmap(mapping_, mappingSize_); }

}  // namespace tarvo
