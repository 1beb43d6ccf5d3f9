#include "platform/core/ReplacingFileStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>

#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {

constexpr int NameAttempts = 100;
// ".<target's name>.tarvo-<pid>-<serial>.tmp": the pid tells a later save whether the writer still runs.
constexpr std::string_view TemporaryMark = ".tarvo-";
constexpr std::string_view TemporaryEnd = ".tmp";

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The pid in a temporary's name, or 0 when the name is not exactly one of ours.
pid_t writerOf(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(TemporaryEnd)) return 0;
    const auto mark = name.rfind(TemporaryMark);
    if (mark == std::string_view::npos || mark < 2) return 0;  // the target's name is never empty
    const std::string_view numbers =
        name.substr(mark + TemporaryMark.size(), name.size() - TemporaryEnd.size() - mark - TemporaryMark.size());
    const auto dash = numbers.find('-');
    if (dash == std::string_view::npos) return 0;
    const std::string_view pid = numbers.substr(0, dash);
    if (!allDigits(pid) || !allDigits(numbers.substr(dash + 1)) || pid.front() == '0' || pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes what saves killed on the way left in the folder: our own temporaries whose writer is gone. A live
// writer's file, another user's, and anything not named exactly so stay. Once a process has looked at a
// folder it does not look again: only a process that dies later could leave another, and saving many files
// into one folder must not read the folder each time. Nothing here may fail a save: what cannot be read or
// removed is left.
void removeStaleTemporaries(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::tuple<std::string, dev_t, ino_t>> looked;
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return;
    {
        // The name too: a folder made again may get the number of one removed.
        const std::lock_guard<std::mutex> guard(lock);
        if (!looked.insert({expandFileName(path), status.st_dev, status.st_ino}).second) return;
    }
    DIR* entries = ::opendir(path.c_str());
    if (!entries) return;
    while (const dirent* entry = ::readdir(entries)) {
        const pid_t writer = writerOf(entry->d_name);
        if (writer <= 0 || !processIsGone(writer)) continue;
        struct stat file {};
        if (::fstatat(::dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(file.st_mode) && file.st_uid == ::geteuid()) (void)::unlinkat(::dirfd(entries), entry->d_name, 0);
    }
    ::closedir(entries);
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& target, const std::string& fileName)
    : fileName_(fileName), target_(target) {
    struct stat status {};
    const bool replacing = ::stat(target_.c_str(), &status) == 0;
    if (replacing && S_ISDIR(status.st_mode)) failCreate(EISDIR);
    removeStaleTemporaries(folderOf(target_));

    static std::atomic<unsigned> serial{0};
    const std::string stem =
        folderOf(target_) + "." + baseNameOf(target_) + std::string(TemporaryMark) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; fd_ < 0 && attempt < NameAttempts; ++attempt) {
        temporary_ = stem + std::to_string(serial++) + std::string(TemporaryEnd);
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
        const ssize_t put =
            ::pwrite(fd_, bytes + done, static_cast<std::size_t>(count - done), static_cast<off_t>(offset + done));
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
