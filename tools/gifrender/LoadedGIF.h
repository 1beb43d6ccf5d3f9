#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/OutputFileStream.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/ProgressLine.h"

namespace tarvo::gifrender {

// An image loaded from a file, with the warnings its loading reported, in order, and the progress line
// that its loading and all that follows (optimising, saving) report to.
struct LoadedGIF {
    ProgressLine progress;
    TGIFImage image;
    std::vector<std::string> warnings;
};

// Runs work on the named file. An engine error becomes a FileError naming the file, except the file streams'
// open and create errors, which quote its full path already: each error line names its file once.
template <typename Work>
decltype(auto) aboutFile(const std::string& fileName, Work&& work) {
    try {
        return work();
    } catch (const EFOpenError&) {
        throw;
    } catch (const EFCreateError&) {
        throw;
    } catch (const Exception& error) {
        throw FileError{fileName, error.message()};
    }
}

// Loads the file the way the program does (a read-only file stream), or standard input for "-"; engine
// errors name the file.
void loadGIF(const std::string& fileName, LoadedGIF& loaded);

// "gifrender: <file>: warning: <text>" on stderr for each warning its loading reported.
void printWarnings(const std::string& fileName, const LoadedGIF& loaded);

// The whole file in memory; "-" reads standard input to its end.
std::vector<std::uint8_t> readWholeFile(const std::string& fileName);

// Where a command writes its GIF: standard output for "-", otherwise the named file (TOutputFileStream: a
// regular file replaced whole once the GIF is made, a device or pipe written straight into). Opened before
// the work, so that a place that cannot be written fails first; a terminal is refused with a FileError
// "refusing to write a GIF to a terminal".
class GIFOutput {
public:
    explicit GIFOutput(const std::string& fileName);
    // Saves the image and puts it in place; engine errors name the file.
    void save(TGIFImage& image);

private:
    std::string fileName_;
    std::unique_ptr<TOutputFileStream> stream_;
};

// The folder a command writes its files into; "-" is not one (UsageError naming the command).
std::filesystem::path outputFolder(const std::string& operand, const char* command);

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

// The milliseconds a hundredth of delay plays for in play and view: 10, as browsers play GIFs, unless
// --delay-unit gives 1 to 100 (12 plays as the program does).
inline constexpr int ToolDelayUnitMs = HundredthMs;
int parseDelayUnit(const std::string& text);

}  // namespace tarvo::gifrender
