#pragma once

// What the writer writes, in bytes: the measure of every choice the optimiser makes. Image data is measured
// with the engine's own encoder.

#include <cstdint>
#include <memory>

#include "platform/core/Streams.h"

namespace tarvo {

class LzwEncoder;

// A stream that keeps nothing but the count of bytes written to it.
class ByteCounter : public TStream {
public:
    std::int64_t read(void*, std::int64_t) override { return 0; }
    std::int64_t write(const void*, std::int64_t count) override {
        written += count;
        return count;
    }
    std::int64_t seek(std::int64_t, SeekOrigin) override { return written; }

    std::int64_t written = 0;
};

class EncodedSize {
public:
    EncodedSize();
    ~EncodedSize();
    EncodedSize(const EncodedSize&) = delete;
    EncodedSize& operator=(const EncodedSize&) = delete;

    // The bytes of the image data of width x height indices, rows top to bottom, each below
    // 2^minimumCodeSize: code size byte, sub-blocks and terminator.
    std::int64_t of(const std::uint8_t* indices, int width, int height, int minimumCodeSize);

private:
    std::unique_ptr<LzwEncoder> encoder_;
    ByteCounter counter_;
};

// The minimum code size the writer gives indices up to and including largestIndex.
int codeSizeFor(int largestIndex);

// The bytes of a colour table of so many entries as the writer writes it: padded with black to a power of
// two, at least 2 entries; none without colours.
std::int64_t colorTableBytes(int colors);

}  // namespace tarvo
