#pragma once

// giflib reading from bytes in memory, for the benchmarks that measure it beside the engine.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvo::bench {

// What DGifOpen's read function is given: the bytes and how far giflib has read them.
struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

inline int readFromMemory(GifFileType* file, GifByteType* buffer, int count) {
    auto* reader = static_cast<MemoryReader*>(file->UserData);
    const std::size_t available = reader->bytes->size() - reader->position;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), available);
    std::memcpy(buffer, reader->bytes->data() + reader->position, n);
    reader->position += n;
    return static_cast<int>(n);
}

// The file's bytes read whole by DGifSlurp; exits when giflib cannot read them.
inline GifFileType* slurpWithGiflib(const std::vector<std::uint8_t>& bytes) {
    MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, readFromMemory, &error);
    if (!file || DGifSlurp(file) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot read the file\n");
        std::exit(1);
    }
    return file;
}

}  // namespace tarvo::bench
