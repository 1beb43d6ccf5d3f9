#include "platform/core/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

constexpr std::int64_t MaxPosition = std::numeric_limits<std::int64_t>::max();

// The largest single read handed to the system; longer reads loop.
constexpr std::int64_t MaxReadChunk = std::int64_t{1} << 30;

// A read-only descriptor on an existing file, or EFOpenError "Cannot open file \"<full path>\". <reason>".
int openForReading(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;  // expandFileName may touch errno
        throw EFOpenError("Cannot open file \"" + expandFileName(fileName) + "\". " + systemErrorText(reason));
    }
    return fd;
}

}  // namespace

// ---- TStream ----

std::int64_t TStream::size() {
    const std::int64_t saved = position();
    const std::int64_t end = seek(0, SeekOrigin::End);
    seek(saved, SeekOrigin::Beginning);
    return end;
}

void TStream::readBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::writeBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && write(buffer, count) != count) throw EWriteError("Stream write error");
}

// ---- TMemoryStream ----

std::int64_t TMemoryStream::read(void* buffer, std::int64_t count) {
    // The block's own size, not the virtual size(): a subclass that reports another size must not make
    // this copy past the block.
    const auto stored = static_cast<std::int64_t>(bytes_.size());
    if (count <= 0 || position_ >= stored) return 0;
    const std::int64_t available = std::min(count, stored - position_);
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(available));
    position_ += available;
    return available;
}

std::int64_t TMemoryStream::write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    if (count > MaxPosition - position_) throw EOutOfMemory();
    const std::int64_t end = position_ + count;
    if (end > size()) {
        try {
            bytes_.resize(static_cast<std::size_t>(end));  // a gap after a seek past the end becomes zeros
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        } catch (const std::length_error&) {
            throw EOutOfMemory();
        }
    }
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size();
    if ((offset > 0 && base > MaxPosition - offset) || base + offset < 0) {
        throw EStreamError("Invalid stream position");
    }
    position_ = base + offset;
    return position_;
}

void TMemoryStream::clear() {
    bytes_.clear();
    position_ = 0;
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName) : fileName_(fileName), fd_(openForReading(fileName)) {}

TFileStream::~TFileStream() { ::close(fd_); }

// Reads at an offset until count bytes have arrived or the file ends.
std::int64_t TFileStream::readAt(std::int64_t offset, std::uint8_t* bytes, std::int64_t count) {
    std::int64_t total = 0;
    while (total < count) {
        const auto chunk = static_cast<std::size_t>(std::min(count - total, MaxReadChunk));
        const ssize_t got = ::pread(fd_, bytes + total, chunk, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EReadError(systemErrorText(errno));
        }
        if (got == 0) break;  // end of file
        total += got;
    }
    return total;
}

// The reader asks for single bytes and sub-blocks of at most 255 bytes: a buffer turns thousands of
// such requests into one system call per 64 KiB.
std::int64_t TFileStream::read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const std::int64_t buffered = bufferStart_ + bufferLength_ - position_;
        if (position_ >= bufferStart_ && buffered > 0) {
            const std::int64_t n = std::min(count - total, buffered);
            std::memcpy(bytes + total, buffer_.data() + (position_ - bufferStart_), static_cast<std::size_t>(n));
            position_ += n;
            total += n;
            continue;
        }
        if (count - total >= BufferSize) {  // a large read goes straight to its destination
            const std::int64_t got = readAt(position_, bytes + total, count - total);
            position_ += got;
            return total + got;
        }
        bufferLength_ = readAt(position_, buffer_.data(), BufferSize);
        bufferStart_ = position_;
        if (bufferLength_ == 0) break;
    }
    return total;
}

std::int64_t TFileStream::write(const void*, std::int64_t) { throw EWriteError("Stream write error"); }

std::int64_t TFileStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size();
    if (offset < -base) throw EStreamError(systemErrorText(EINVAL));
    position_ = base + offset;
    return position_;
}

std::int64_t TFileStream::size() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) throw EStreamError(systemErrorText(errno));
    return status.st_size;
}

// ---- TDescriptorStream ----

TDescriptorStream::TDescriptorStream(const std::string& fileName)
    : fd_(openForReading(fileName)), ownsDescriptor_(true) {}

TDescriptorStream::~TDescriptorStream() {
    if (ownsDescriptor_) ::close(fd_);
}

std::int64_t TDescriptorStream::readSome(std::uint8_t* bytes, std::int64_t count) {
    if (ended_) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, bytes, static_cast<std::size_t>(std::min(count, MaxReadChunk)));
        if (got >= 0) {
            ended_ = got == 0;
            return got;
        }
        if (errno != EINTR) throw EReadError(systemErrorText(errno));
    }
}

std::int64_t TDescriptorStream::read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        if (bufferAt_ < bufferEnd_) {
            const std::int64_t n = std::min(count - total, bufferEnd_ - bufferAt_);
            std::memcpy(bytes + total, buffer_.data() + bufferAt_, static_cast<std::size_t>(n));
            bufferAt_ += n;
            total += n;
            continue;
        }
        // The reader asks for header bytes one at a time and for frames whole: small reads go through the
        // buffer, large ones straight to their destination.
        const bool direct = count - total >= BufferSize;
        const std::int64_t got = direct ? readSome(bytes + total, count - total) : readSome(buffer_.data(), BufferSize);
        if (got == 0) break;
        if (direct) {
            total += got;
        } else {
            bufferAt_ = 0;
            bufferEnd_ = got;
        }
    }
    position_ += total;
    return total;
}

std::int64_t TDescriptorStream::write(const void*, std::int64_t) { throw EWriteError("Stream write error"); }

std::int64_t TDescriptorStream::seek(std::int64_t offset, SeekOrigin origin) {
    const bool here =
        origin == SeekOrigin::Current ? offset == 0 : origin == SeekOrigin::Beginning && offset == position_;
    if (!here) throw EStreamError(systemErrorText(ESPIPE));
    return position_;
}

std::int64_t TDescriptorStream::size() { throw EStreamError(systemErrorText(ESPIPE)); }

bool readArriving(TStream& stream, std::vector<std::uint8_t>& bytes, std::int64_t count) {
    constexpr std::int64_t FirstPiece = 64 * 1024;
    std::int64_t done = 0;
    std::int64_t room = std::min(count, std::max(static_cast<std::int64_t>(bytes.capacity()), FirstPiece));
    while (done < count) {
        if (done == room) room = std::min(count, 2 * room);
        try {
            bytes.reserve(static_cast<std::size_t>(room));  // exactly: resize alone may take twice what it needs
            bytes.resize(static_cast<std::size_t>(room));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        } catch (const std::length_error&) {
            throw EOutOfMemory();
        }
        const std::int64_t got = stream.read(bytes.data() + done, room - done);
        if (got <= 0) {
            bytes.resize(static_cast<std::size_t>(done));
            return false;
        }
        done += got;
    }
    bytes.resize(static_cast<std::size_t>(count));
    return true;
}

std::string expandFileName(const std::string& fileName) {
    std::filesystem::path path(fileName);
    if (!path.is_absolute()) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        if (error) return fileName;  // the working folder is gone: the name is all there is to show
        path = folder / path;
    }
    // Written out as the system names it: one separator between names, "." and ".." taken away.
    return path.lexically_normal().string();
}

}  // namespace tarvo
