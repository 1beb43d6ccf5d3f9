#include "platform/core/ReplacingFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

constexpr int NameAttempts = 100;

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name nobody else is likely to pick at the same moment; O_EXCL settles the rest.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(now % 1000000007ULL);
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& fileName) : fileName_(fileName), target_(fileName) {
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(fileName.c_str(), resolved)) target_ = resolved;
    }
    const bool replacing = ::stat(target_.c_str(), &status) == 0;
    if (replacing && S_ISDIR(status.st_mode)) failCreate(EISDIR);

    for (int attempt = 0; fd_ < 0 && attempt < NameAttempts; ++attempt) {
        temporary_ = folderOf(target_) + "." + baseNameOf(target_) + "." + uniqueSuffix() + ".tmp";
        // 0666 lets the umask decide for a new file, as for any file a program creates.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) failCreate(errno);
    }
    if (fd_ < 0) failCreate(EEXIST);
    // The replacement keeps the replaced file's permissions; a file of someone else's keeps what we may give.
    if (replacing) (void)::fchmod(fd_, status.st_mode & 07777);
    buffer_.reserve(BufferSize);
}

TReplacingFileStream::~TReplacingFileStream() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
}

void TReplacingFileStream::failCreate(int reason) const {
    throw EFCreateError("Cannot create file \"" + expandFileName(fileName_) + "\". " + systemErrorText(reason));
}

std::int64_t TReplacingFileStream::read(void*, std::int64_t) { throw EReadError("Stream read error"); }

// The writer hands over a few bytes at a time: a buffer turns them into one system call per 64 KiB.
std::int64_t TReplacingFileStream::write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const auto buffered = static_cast<std::int64_t>(buffer_.size());
    if (position_ != bufferStart_ + buffered || buffered + count > BufferSize) {
        flushBuffer();
        bufferStart_ = position_;
    }
    if (count >= BufferSize) {
        writeAt(position_, bytes, count);
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
    position_ += count;
    return count;
}

std::int64_t TReplacingFileStream::seek(std::int64_t offset, SeekOrigin origin) {
    const std::int64_t base = origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size();
    if (offset < -base) throw EStreamError(systemErrorText(EINVAL));
    position_ = base + offset;
    return position_;
}

std::int64_t TReplacingFileStream::size() {
    return std::max(written_, bufferStart_ + static_cast<std::int64_t>(buffer_.size()));
}

void TReplacingFileStream::flushBuffer() {
    if (buffer_.empty()) return;
    writeAt(bufferStart_, buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    bufferStart_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
}

void TReplacingFileStream::writeAt(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd_, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw EWriteError(systemErrorText(errno));
        }
        done += put;
    }
    written_ = std::max(written_, offset + count);
}

void TReplacingFileStream::commit() {
    flushBuffer();
    // On disk before the rename: a crash must not leave the named file renamed over an empty one.
    if (::fsync(fd_) != 0) throw EWriteError(systemErrorText(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int reason = errno;
        ::unlink(temporary_.c_str());
        throw EWriteError(systemErrorText(reason));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int reason = errno;
        ::unlink(temporary_.c_str());
        throw EWriteError(systemErrorText(reason));
    }
}

}  // namespace tarvo
