#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/GIFImage.h"
#include "tools/gifrender/ProgressLine.h"

namespace tarvo::gifrender {

// An image loaded from a file, with the warnings its loading reported, in order, and the progress line
// that its loading and all that follows (optimising, saving) report to.
struct LoadedGIF {
    ProgressLine progress;
    TGIFImage image;
    std::vector<std::string> warnings;
};

// Loads the file the way the program does (a read-only file stream); engine errors pass through.
void loadGIF(const std::string& fileName, LoadedGIF& loaded);

// The whole file in memory.
std::vector<std::uint8_t> readWholeFile(const std::string& fileName);

// Creates or replaces the file with head followed by body; EWriteError "Cannot write "<path>"" when that
// fails.
void writeWholeFile(const std::filesystem::path& path, std::string_view head, std::span<const std::uint8_t> body);

// "frame-7.ext" style names: the index zero-padded to as many digits as `count` has (the number of files
// the run can write), so that the names sort in order: 5 frames give frame-0 to frame-4, 1000 give
// frame-0000 to frame-0999.
std::filesystem::path numberedFile(const std::filesystem::path& folder, const char* stem, long long index,
                                   long long count, const char* extension);

// Parses a whole non-negative number or throws UsageError naming the option.
long parseCount(const std::string& text, const char* option);

}  // namespace tarvo::gifrender
