#pragma once

// giflib as an independent reader of what the builder writes: if our encoder and a reader of ours
// shared a misunderstanding of the format, giflib would not share it.

#include <gif_lib.h>

#include <memory>
#include <span>
#include <vector>

#include "tests/support/GifBuilder.h"

namespace tarvo::testing {

struct GiflibCloser {
    void operator()(GifFileType* file) const;
};
using GiflibFile = std::unique_ptr<GifFileType, GiflibCloser>;

// The whole file read with DGifSlurp from memory; throws std::runtime_error with giflib's message
// when giflib rejects it.
GiflibFile giflibSlurp(std::span<const std::uint8_t> gif);

// The LZW codes of the file's first image as giflib's code reader sees them, clear codes included,
// up to and without the end-of-information code (which the stream must have).
std::vector<int> giflibLzwCodes(std::span<const std::uint8_t> gif);

// giflib keeps an extension as its label's block followed by continuation blocks; this is one
// extension put back together. For an application extension the first block is the identifier, for
// a graphic control or plain text extension the fixed fields.
struct GiflibExtension {
    int label = 0;
    std::vector<Bytes> blocks;
};
std::vector<GiflibExtension> extensionsOf(int count, const ExtensionBlock* blocks);

Bytes rasterOf(const SavedImage& image);
std::vector<Rgb> colorsOf(const ColorMapObject* map);  // empty when there is no table

}  // namespace tarvo::testing
