/*
 * Keeps written bytes in a vector until a write would end past the limit, then copies them to a
 * nameless file and stays there for good. The sign of fd_ tells which store is in use, and read
 * and write branch on it. Both stores share position_ and size_, and one position serves reading
 * and writing, so a caller seeks back before reading what it wrote.
 */
#include "platform/core/SpoolStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace tarvo {
namespace {

[[noreturn]] void raiseCreateError(const std::string& folder, int reason) {
    throw EFCreateError("Cannot create a temporary file in \"" + folder + "\". " + systemErrorText(reason));
}

// A new file in the folder that no name leads to, open for reading and writing.
int unnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Some file systems cannot make a file without a name; the others' errors are the folder's own.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) raiseCreateError(folder, errno);
#endif
    // mkostemp puts the name it chose in place of the X's, so the string must be writable, and
    // unlink then removes that very name.
    std::string name = folder + "/.tarvo-spool-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named < 0) raiseCreateError(folder, errno);
    ::unlink(name.c_str());
    return named;
}

}  // namespace

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

TSpoolStream::TSpoolStream(std::int64_t memoryLimit) : memoryLimit_(memoryLimit) {}

TSpoolStream::~TSpoolStream() {
    if (fd_ >= 0) ::close(fd_);
}

void TSpoolStream::moveToDisk() {
    fd_ = unnamedFile(temporaryFolder());
    const std::uint8_t* bytes = memory_.data();
    for (std::int64_t left = size_; left > 0;) {
        const ssize_t written = ::write(fd_, bytes, static_cast<std::size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw EWriteError(systemErrorText(errno));
        }
        bytes += written;
        left -= written;
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(memory_);
}

std::int64_t TSpoolStream::write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // The end of the write decides, not its size: with a limit of 100 and position 90, 10 bytes
    // stay in memory and 11 move everything to disk. Seeking far ahead moves nothing by itself.
    if (fd_ < 0 && position_ + count > memoryLimit_) moveToDisk();
    if (fd_ < 0) {
        // With a limit of 100 and a capacity of 40, an end of 50 reserves 80; a later end of 90
        // would double to 160 and is cut to 100.
        const auto end = static_cast<std::size_t>(position_ + count);
        // Growing by doubling, but never past the limit: what is held in memory stays within it.
        if (end > memory_.capacity())
            memory_.reserve(std::min(std::max(end, 2 * memory_.capacity()), static_cast<std::size_t>(memoryLimit_)));
        // Zeros fill a gap left by seeking past the end; an overwrite further back must not shrink
        // the block.
        if (end > memory_.size()) memory_.resize(end);
        std::memcpy(memory_.data() + position_, buffer, static_cast<std::size_t>(count));
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        for (std::int64_t done = 0; done < count;) {
            const ssize_t written =
                ::pwrite(fd_, bytes + done, static_cast<std::size_t>(count - done), position_ + done);
            if (written < 0) {
                if (errno == EINTR) continue;
                throw EWriteError(systemErrorText(errno));
            }
            done += written;
        }
    }
    position_ += count;
    size_ = std::max(size_, position_);
    return count;
}

std::int64_t TSpoolStream::read(void* buffer, std::int64_t count) {
    // With size 10 and position 7, a request for 5 gives 3; from position 12 the difference is -2
    // and gives 0.
    count = std::clamp<std::int64_t>(size_ - position_, 0, std::max<std::int64_t>(count, 0));
    if (fd_ < 0) {
        std::memcpy(buffer, memory_.data() + position_, static_cast<std::size_t>(count));
    } else {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::int64_t done = 0; done < count;) {
            const ssize_t got = ::pread(fd_, bytes + done, static_cast<std::size_t>(count - done), position_ + done);
            if (got < 0 && errno == EINTR) continue;
            // count was already cut to size_, so an end of file here means lost bytes, not a
            // normal end.
            if (got <= 0) throw EReadError(got < 0 ? systemErrorText(errno) : "Stream read error");
            done += got;
        }
    }
    position_ += count;
    return count;
}

std::int64_t TSpoolStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size_;
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    return position_ = base + offset;
}

}  // namespace tarvo
