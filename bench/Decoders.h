#pragma once

// One whole decode of a file held in memory, by the engine and by giflib: every frame to colour indices,
// as a load does it. Each answers the sum of frame areas it decoded.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/GiflibMemory.h"
#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace tarvo::bench {

inline double decodeWithGiflib(const std::vector<std::uint8_t>& bytes) {
    GifFileType* file = slurpWithGiflib(bytes);
    int error = 0;
    double pixels = 0;
    for (int i = 0; i < file->ImageCount; ++i)
        pixels += double(file->SavedImages[i].ImageDesc.Width) * file->SavedImages[i].ImageDesc.Height;
    DGifCloseFile(file, &error);
    return pixels;
}

// The engine's side of giflib's MemoryReader: reads the file's bytes where they are, as giflib does,
// rather than copying the whole file into a memory stream for every load.
class BorrowedBytesStream : public TStream {
public:
    explicit BorrowedBytesStream(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::int64_t read(void* buffer, std::int64_t count) override {
        const std::int64_t n = std::clamp<std::int64_t>(size() - position_, 0, count);
        if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        return n;
    }
    std::int64_t write(const void*, std::int64_t) override { return 0; }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        const std::int64_t base = origin == SeekOrigin::Beginning ? 0
                                  : origin == SeekOrigin::Current ? position_
                                                                  : size();
        if (base + offset < 0) throw EStreamError("Stream seek error");
        return position_ = base + offset;
    }
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::int64_t position_ = 0;
};

inline double decodeWithEngine(const std::vector<std::uint8_t>& bytes) {
    BorrowedBytesStream stream(bytes);
    TGIFImage image;
    image.loadFromStream(stream);
    double pixels = 0;
    for (const tarvo::TGIFSubImage& frame : image.frames()) pixels += double(frame.pixelCount());
    return pixels;
}

}  // namespace tarvo::bench
