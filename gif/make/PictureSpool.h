#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/SpoolStream.h"

namespace tarvo {

class TBitmap;
class TPicturePixels;

// Full-colour pictures of one size put aside in order and read back in order, three bytes a pixel (four for
// a picture with an alpha channel): in memory while they are few, then in a temporary file without a name.
class TPictureSpool {
public:
    // The picture, read through its pixels (which refuse a picture that is not 24- or 32-bit).
    void add(const TBitmap& picture, const TPicturePixels& pixels);
    int count() const { return static_cast<int>(alphas_.size()); }

    // Reads the pictures from the first again, one at a time, into `picture` (resized as needed).
    void rewind();
    void readNext(TBitmap& picture);

private:
    static constexpr std::int64_t MemoryLimit = std::int64_t(32) << 20;

    TSpoolStream spool_{MemoryLimit};
    std::vector<bool> alphas_;  // per picture, whether it was stored with its alpha channel
    std::vector<std::uint8_t> row_;
    int width_ = 0, height_ = 0;
    std::size_t next_ = 0;
};

}  // namespace tarvo
