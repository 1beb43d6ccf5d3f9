/*
 * Moves GIFs and other files in and out for the commands, and checks some of their operands.
 * Reading goes by name or, for "-", through one loop over standard input; writing a GIF is split
 * in two, the target opened at construction and filled and committed by a later save. Work on a
 * named GIF runs inside aboutFile, which puts the file's name on engine errors, while the plain
 * file writer puts the path in its own error.
 */
#include "tools/gifrender/LoadedGIF.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "tools/gifrender/Commands.h"

namespace tarvo::gifrender {

namespace {

constexpr const char* StandardStream = "-";

std::vector<std::uint8_t> readStandardInput() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got == 0) return bytes;
        if (got < 0) {
            // A signal came before any data, so nothing is lost by reading again.
            if (errno == EINTR) continue;
            throw EReadError(systemErrorText(errno));
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

void loadGIF(const std::string& fileName, LoadedGIF& loaded) {
    // Set before loading, or the warnings would be missed. The handler holds a reference to
    // loaded, which must therefore outlive its use and stay where it is.
    loaded.image.warningHandler = [&loaded](TObject&, int, const std::string& message) {
        loaded.warnings.push_back(message);
    };
    loaded.progress.follow(loaded.image);
    aboutFile(fileName, [&] {
        if (fileName != StandardStream) return loaded.image.loadFromFile(fileName);
        TMemoryStream input(readStandardInput());
        loaded.image.loadFromStream(input);
    });
}

void printWarnings(const std::string& fileName, const LoadedGIF& loaded) {
    for (const std::string& warning : loaded.warnings)
        std::cerr << "gifrender: " << fileName << ": warning: " << warning << '\n';
}

std::vector<std::uint8_t> readWholeFile(const std::string& fileName) {
    return aboutFile(fileName, [&] {
        if (fileName == StandardStream) return readStandardInput();
        TFileStream file(fileName);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
        file.readBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return bytes;
    });
}

GIFOutput::GIFOutput(const std::string& fileName) : fileName_(fileName) {
    stream_ = aboutFile(fileName, [&] {
        return fileName == StandardStream ? std::make_unique<TOutputFileStream>(STDOUT_FILENO, fileName)
                                          : std::make_unique<TOutputFileStream>(fileName);
    });
    // Binary bytes on a terminal are noise at best and stray control sequences at worst.
    if (stream_->isTerminal()) throw FileError{fileName, "refusing to write a GIF to a terminal"};
}

void GIFOutput::save(TGIFImage& image) {
    aboutFile(fileName_, [&] {
        image.saveToStream(*stream_);
        // Reached only when the whole image was written: an exception from saveToStream skips the
        // commit.
        stream_->commit();
    });
}

std::filesystem::path outputFolder(const std::string& operand, const char* command) {
    if (operand == StandardStream)
        throw UsageError{std::string(command) + " writes files into OUTDIR, which cannot be - (standard output)"};
    return operand;
}

void writeWholeFile(const std::filesystem::path& path, std::string_view head, std::span<const std::uint8_t> body) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(head.data(), static_cast<std::streamsize>(head.size()));
    file.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    // Closing flushes what is still buffered, so a full disk may show only here. A failed open
    // also leaves the stream failed, so the one check below covers every step.
    file.close();
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

std::filesystem::path numberedFile(const std::filesystem::path& folder, const char* stem, long long index,
                                   long long count, const char* extension) {
    // Taken from the count, not the last index: 10 files give two digits, frame-00 to frame-09.
    const int digits = static_cast<int>(std::to_string(count).size());
    char number[32];
    std::snprintf(number, sizeof number, "%0*lld", digits, index);
    return folder / (std::string(stem) + '-' + number + '.' + extension);
}

int parseDelayUnit(const std::string& text) {
    const long ms = parseCount(text, "--delay-unit");
    if (ms < 1 || ms > 100) throw UsageError{"--delay-unit needs 1 to 100 milliseconds"};
    return static_cast<int>(ms);
}

long parseCount(const std::string& text, const char* option) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check turns away "12ms"; empty text and numbers too big for long come back as
    // errors, and "-5" parses but is below 0.
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError{std::string(option) + " needs a whole number, not \"" + text + "\""};
    return value;
}

}  // namespace tarvo::gifrender
