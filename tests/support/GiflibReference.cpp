/*
 * Lets giflib decode a GIF held in memory and turns its structures into plain vectors. Both entry
 * points open the file over a MemorySource, which readFromMemory consumes from the front:
 * giflibSlurp loads the whole file, while giflibLzwCodes walks the records in order and stops at
 * the first image. Failed open and read calls become std::runtime_error, and GiflibFile closes the
 * handle on that path too.
 */
#include "tests/support/GiflibReference.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvo::testing {

namespace {

struct MemorySource {
    std::span<const std::uint8_t> remaining;
};

// At the end of the data this returns fewer bytes than wanted, down to 0. giflib takes a short
// read as an error, so a truncated file is rejected.
int readFromMemory(GifFileType* file, GifByteType* destination, int wanted) {
    auto* source = static_cast<MemorySource*>(file->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(wanted), source->remaining.size());
    std::memcpy(destination, source->remaining.data(), count);
    source->remaining = source->remaining.subspan(count);
    return static_cast<int>(count);
}

std::runtime_error giflibError(const char* step, int error) {
    const char* message = GifErrorString(error);
    return std::runtime_error(std::string("giflib ") + step + ": " + (message ? message : "unknown error"));
}

// giflib keeps the address of source in UserData, so source must outlive the reads made through
// the returned file.
GiflibFile giflibOpen(MemorySource& source) {
    int error = 0;
    GiflibFile file(DGifOpen(&source, readFromMemory, &error));
    if (!file) {
        throw giflibError("open", error);
    }
    return file;
}

}  // namespace

void GiflibCloser::operator()(GifFileType* file) const {
    int error = 0;
    // The outcome is dropped, because this runs from the destructor of unique_ptr, where an
    // exception would end the program.
    DGifCloseFile(file, &error);
}

GiflibFile giflibSlurp(std::span<const std::uint8_t> gif) {
    MemorySource source{gif};
    GiflibFile file = giflibOpen(source);
    if (DGifSlurp(file.get()) != GIF_OK) {
        throw giflibError("slurp", file->Error);
    }
    return file;
}

std::vector<int> giflibLzwCodes(std::span<const std::uint8_t> gif) {
    MemorySource source{gif};
    GiflibFile file = giflibOpen(source);
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (record != IMAGE_DESC_RECORD_TYPE) {
        if (DGifGetRecordType(file.get(), &record) != GIF_OK) {
            throw giflibError("record type", file->Error);
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int label = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(file.get(), &label, &block) != GIF_OK) {
                throw giflibError("extension", file->Error);
            }
            // Records are read in sequence, so the sub-blocks must be consumed up to the
            // terminator, where giflib sets block to null.
            while (block != nullptr) {
                if (DGifGetExtensionNext(file.get(), &block) != GIF_OK) {
                    throw giflibError("extension", file->Error);
                }
            }
        } else if (record == TERMINATE_RECORD_TYPE) {
            throw std::runtime_error("giflib found no image");
        }
    }
    // Also reads the LZW code size and sets up the decoder, so it must come before the codes.
    if (DGifGetImageDesc(file.get()) != GIF_OK) {
        throw giflibError("image descriptor", file->Error);
    }
    std::vector<int> codes;
    for (;;) {
        int code = 0;
        if (DGifGetLZCodes(file.get(), &code) != GIF_OK) {
            throw giflibError("LZW codes", file->Error);
        }
        if (code < 0) {  // giflib's sign for the end-of-information code
            return codes;
        }
        codes.push_back(code);
    }
}

std::vector<GiflibExtension> extensionsOf(int count, const ExtensionBlock* blocks) {
    std::vector<GiflibExtension> extensions;
    for (const ExtensionBlock& block : std::span(blocks, static_cast<std::size_t>(count))) {
        // A continuation block joins the extension before it. With none before it, it starts its
        // own entry, since back() needs a non-empty vector.
        if (block.Function != CONTINUE_EXT_FUNC_CODE || extensions.empty()) {
            extensions.push_back({block.Function, {}});
        }
        extensions.back().blocks.emplace_back(block.Bytes, block.Bytes + block.ByteCount);
    }
    return extensions;
}

Bytes rasterOf(const SavedImage& image) {
    const auto size =
        static_cast<std::size_t>(image.ImageDesc.Width) * static_cast<std::size_t>(image.ImageDesc.Height);
    return {image.RasterBits, image.RasterBits + size};
}

std::vector<Rgb> colorsOf(const ColorMapObject* map) {
    std::vector<Rgb> colors;
    if (map != nullptr) {
        for (const GifColorType& color : std::span(map->Colors, static_cast<std::size_t>(map->ColorCount))) {
            colors.push_back({color.Red, color.Green, color.Blue});
        }
    }
    return colors;
}

}  // namespace tarvo::testing
