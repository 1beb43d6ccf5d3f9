#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo {

// A block of memory taken straight from the system, aligned to 2 MiB and offered to it for huge pages, so
// that touching it costs one page fault per 2 MiB instead of one per 4 KiB where the system agrees. Its
// pages come zeroed on first touch; untouched ones cost address space only. EOutOfMemory when the system
// refuses it.
class LargeBlock {
public:
    static constexpr std::size_t HugePage = std::size_t{2} << 20;

    explicit LargeBlock(std::size_t size);
    ~LargeBlock();
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarvo
