#pragma once

// One whole decode of a file held in memory, by the engine and by giflib: every frame to colour indices,
// as a load does it. Each answers the sum of frame areas it decoded.

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/GiflibMemory.h"
#include "gif/GIFImage.h"
#include "platform/core/Streams.h"

namespace tarvo::bench {

inline double decodeWithGiflib(const std::vector<std::uint8_t>& bytes) {
    MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, readFromMemory, &error);
    if (!file || DGifSlurp(file) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot read the file\n");
        std::exit(1);
    }
    double pixels = 0;
    for (int i = 0; i < file->ImageCount; ++i)
        pixels += double(file->SavedImages[i].ImageDesc.Width) * file->SavedImages[i].ImageDesc.Height;
    DGifCloseFile(file, &error);
    return pixels;
}

inline double decodeWithEngine(const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    TGIFImage image;
    image.loadFromStream(stream);
    double pixels = 0;
    for (int i = 0; i < image.frames().count(); ++i) pixels += double(image.frames().frame(i)->pixelCount());
    return pixels;
}

}  // namespace tarvo::bench
