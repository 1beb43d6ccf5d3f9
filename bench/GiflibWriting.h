#pragma once

// giflib writing into bytes in memory, the peer of the engine's writer in the encoding benchmarks.
//
// EGifSpew writes every frame that DGifSlurp read, and frees the file it writes when done; so each spew needs
// a fresh slurp, which these helpers keep apart from the spew itself, so that only the writing is measured.

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/GiflibMemory.h"

namespace tarvo::bench {

inline int appendToMemory(GifFileType* file, const GifByteType* buffer, int count) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(file->UserData);
    bytes->insert(bytes->end(), buffer, buffer + count);
    return count;
}

// An encoder that appends to `out`, holding everything DGifSlurp read from the bytes: ready for EGifSpew.
inline GifFileType* slurpedForSpewing(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& out) {
    GifFileType* read = slurpWithGiflib(bytes);
    int error = 0;
    GifFileType* written = EGifOpen(&out, appendToMemory, &error);
    if (!written) {
        std::fprintf(stderr, "giflib cannot open an encoder\n");
        std::exit(1);
    }
    written->SWidth = read->SWidth;
    written->SHeight = read->SHeight;
    written->SColorResolution = read->SColorResolution;
    written->SBackGroundColor = read->SBackGroundColor;
    written->AspectByte = read->AspectByte;
    // The encoder takes over what the slurp allocated; the emptied reader frees only itself.
    written->SColorMap = read->SColorMap;
    written->ImageCount = read->ImageCount;
    written->SavedImages = read->SavedImages;
    written->ExtensionBlockCount = read->ExtensionBlockCount;
    written->ExtensionBlocks = read->ExtensionBlocks;
    read->SColorMap = nullptr;
    read->ImageCount = 0;
    read->SavedImages = nullptr;
    read->ExtensionBlockCount = 0;
    read->ExtensionBlocks = nullptr;
    DGifCloseFile(read, &error);
    return written;
}

// Writes the file made by slurpedForSpewing and frees it; exits when giflib fails.
inline void spewWithGiflib(GifFileType* file) {
    if (EGifSpew(file) != GIF_OK) {
        std::fprintf(stderr, "giflib cannot write the file\n");
        std::exit(1);
    }
}

}  // namespace tarvo::bench
