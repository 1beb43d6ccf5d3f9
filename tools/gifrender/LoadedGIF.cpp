#include "tools/gifrender/LoadedGIF.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "tools/gifrender/Commands.h"

namespace tarvo::gifrender {

void loadGIF(const std::string& fileName, LoadedGIF& loaded) {
    loaded.image.warningHandler = [&loaded](TObject&, int, const std::string& message) {
        loaded.warnings.push_back(message);
    };
    loaded.progress.follow(loaded.image);
    loaded.image.loadFromFile(fileName);
}

std::vector<std::uint8_t> readWholeFile(const std::string& fileName) {
    TFileStream file(fileName);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    file.readBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void writeWholeFile(const std::filesystem::path& path, std::string_view head, std::span<const std::uint8_t> body) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(head.data(), static_cast<std::streamsize>(head.size()));
    file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    file.close();
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

std::filesystem::path numberedFile(const std::filesystem::path& folder, const char* stem, long long index,
                                   long long count, const char* extension) {
    const int digits = static_cast<int>(std::to_string(count).size());
    char number[32];
    std::snprintf(number, sizeof number, "%0*lld", digits, index);
    return folder / (std::string(stem) + '-' + number + '.' + extension);
}

long parseCount(const std::string& text, const char* option) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{std::string(option) + " needs a whole number, not \"" + text + "\""};
    return value;
}

}  // namespace tarvo::gifrender
